#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Takes the language switch out of the arguments, in any of its forms, so that the standard
// parser never sees the forms it does not know (-l:de, /L:DE).
QStringList ExtractLanguage(const QStringList& arguments, QString& language, QString& error) {
    static const QRegularExpression languageSwitch(QStringLiteral("^[-/]l(?::(.*)|(.+))?$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        const auto match = i == 0 ? QRegularExpressionMatch() : languageSwitch.match(arg);
        if (!match.hasMatch()) {
            rest << arg;
            continue;
        }
        QString value = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        if (value.isEmpty()) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("Missing value for the language switch -l (de or en).");
                continue;
            }
            value = arguments.at(++i);
        }
        language = value.trimmed().toLower();
    }
    return rest;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine result;
    const QStringList rest = ExtractLanguage(arguments, result.Language, result.Error);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows which LIN clients are connected to which hardware channels, "
                       "refreshed once a second."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the program's version and exits."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Once the first diagram is built, saves a PNG picture of the whole "
                       "window to <file> and exits."),
        QStringLiteral("file"));
    const QCommandLineOption language(
        QStringLiteral("l"),
        QStringLiteral("User interface language: de or en (also -lde, -l:de, /L:DE)."),
        QStringLiteral("language"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(screenshot);
    parser.addOption(language);
    result.HelpText = parser.helpText();

    if (!parser.parse(rest)) {
        if (result.Error.isEmpty())
            result.Error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty() && result.Error.isEmpty())
        result.Error =
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
    result.ShowHelp = parser.isSet(help);
    result.ShowVersion = parser.isSet(version);
    result.ScreenshotFile = parser.value(screenshot);
    return result;
}
