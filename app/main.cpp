#include "app/Main.h"
#include "app/CommandLine.h"
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// Saves a picture of the whole window once the first poll has built and refreshed the diagram,
// then ends the program: 0 when the file was written, 1 otherwise.
void ScheduleScreenshot(TMainForm& window, const QString& file) {
    QTimer::singleShot(0, &window, [&window, file] {
        const QPixmap picture = window.grab();
        if (!picture.save(file, "PNG")) {
            std::fprintf(stderr, "vorn-status-display: cannot write the screenshot %s\n",
                         qPrintable(file));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::exit(0);
    });
}

// --help and --version must work without a display, so they are answered before the GUI
// application (which needs one) exists. Other errors are reported once the toolkit has taken
// its own options (-platform and friends) out of the arguments.
bool AnswerInformationRequest(int argc, char* argv[], int& exitCode) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        asked = asked || arg == "-h" || arg == "--help" || arg == "-v" || arg == "--version";
    }
    if (!asked)
        return false;
    QCoreApplication core(argc, argv);
    const TCommandLine options = ParseCommandLine(QCoreApplication::arguments());
    if (options.ShowVersion && !options.ShowHelp)
        std::printf("vorn-status-display %s\n", VORN_VERSION);
    else
        std::fputs(qPrintable(options.HelpText), stdout);
    exitCode = 0;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // The program scales what it draws itself (Transform), so the toolkit must not.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    int exitCode = 0;
    if (AnswerInformationRequest(argc, argv, exitCode))
        return exitCode;

    RegisterLocalizationResStrings();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORN Status Display"));
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));

    const TCommandLine options = ParseCommandLine(QApplication::arguments());
    if (!options.Error.isEmpty()) {
        std::fprintf(stderr, "vorn-status-display: %s\n\n%s", qPrintable(options.Error),
                     qPrintable(options.HelpText));
        return 2;
    }

    try {
        TMainForm window(options.Language);
        window.show();
        if (!options.ScreenshotFile.isEmpty())
            ScheduleScreenshot(window, options.ScreenshotFile);
        return QApplication::exec();
    } catch (const std::exception& error) {
        // A damaged embedded resource or a failing style: say what went wrong.
        std::fprintf(stderr, "vorn-status-display: %s\n", error.what());
        return 1;
    }
}
