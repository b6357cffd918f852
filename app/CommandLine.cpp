#include "app/CommandLine.h"
#include "platform/SshTunnel.h"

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

// The options QGuiApplication and QApplication take out of the command line themselves.
// Declared (hidden) here so that they are not reported as unknown.
void AddToolkitOptions(QCommandLineParser& parser) {
    static const char* const withValue[] = {"platform",        "platformpluginpath",
                                            "platformtheme",   "plugin",
                                            "qwindowgeometry", "qwindowtitle",
                                            "qwindowicon",     "geometry",
                                            "title",           "icon",
                                            "display",         "name",
                                            "session",         "style",
                                            "stylesheet",      "qmljsdebugger"};
    static const char* const withoutValue[] = {"reverse", "widgetcount", "nograb",
                                               "dograb",  "sync",        "testability"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : withoutValue) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

const char* const kHelpFooter =
    "\nThe toolkit's standard options are accepted as well, for example -platform offscreen,\n"
    "-geometry 800x600+0+0, -style Fusion, -display :1.\n"
    "Options take their value as --opt VALUE or --opt=VALUE. Exit status: 0 when the window\n"
    "is closed, 1 when it cannot be shown, 2 on a usage error.\n";

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine result;
    const QStringList rest = ExtractLanguage(arguments, result.Language, result.Error);

    QCommandLineParser parser;
    // Like the toolkit itself: -platform is one option, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Shows which LIN clients are connected to which hardware channels, "
                       "refreshed once a second."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the program's version and exits."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Once the first diagram is built, saves a picture of the whole "
                       "window to <file> (SVG for a .svg name, else PNG) and exits."),
        QStringLiteral("file"));
    const QCommandLineOption socket(
        QStringLiteral("socket"),
        QStringLiteral("The manager's socket (default: $VORN_MANAGER_SOCKET, else "
                       "$XDG_RUNTIME_DIR/vorn-manager.sock, else the system manager's)."),
        QStringLiteral("path"));
    const QCommandLineOption remote(
        QStringLiteral("remote"),
        QStringLiteral("Shows the manager of another machine, reached through ssh with your own "
                       "keys and agent (nothing is asked): <socket> there, else the one that "
                       "manager uses for <user>. The window's title and tab name the host."),
        QStringLiteral("[user@]host[:socket]"));
    const QCommandLineOption language(
        QStringLiteral("l"),
        QStringLiteral("User interface language: de or en (also -lde, -l:de, /L:DE)."),
        QStringLiteral("language"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(screenshot);
    parser.addOption(socket);
    parser.addOption(remote);
    parser.addOption(language);
    AddToolkitOptions(parser);
    result.HelpText = parser.helpText() + QString::fromLatin1(kHelpFooter);

    if (!parser.parse(rest)) {
        if (result.Error.isEmpty())
            result.Error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty() && result.Error.isEmpty())
        result.Error =
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
    for (const QCommandLineOption* single : {&screenshot, &socket, &remote}) {
        if (parser.values(*single).size() > 1 && result.Error.isEmpty())
            result.Error = QStringLiteral("--%1 given more than once").arg(single->names().first());
    }
    if (parser.isSet(socket) && parser.value(socket).isEmpty() && result.Error.isEmpty())
        result.Error = QStringLiteral("--socket needs a non-empty path");
    result.ShowHelp = parser.isSet(help);
    result.ShowVersion = parser.isSet(version);
    result.ScreenshotFile = parser.value(screenshot);
    result.SocketPath = parser.value(socket);
    if (parser.isSet(remote) && result.Error.isEmpty()) {
        std::string why;
        if (parser.isSet(socket))
            result.Error = QStringLiteral("--remote and --socket exclude each other");
        else if (!vorn::RemoteBench::parse(parser.value(remote).toStdString(), &why))
            result.Error = QString::fromStdString(why);
        else
            result.Remote = parser.value(remote);
    }
    return result;
}
