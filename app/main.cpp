#include "app/Main.h"
#include "app/CommandLine.h"
#include "app/DiagramPicture.h"
#include "app/FontAliases.h"
#include "app/SnapshotPoll.h"
#include "linapi/VornApi.h"
#include "localization/LocalizationResStrings.h"
#include "platform/SshTunnel.h"
#include "utils/OptionScanner.h"
#include "utils/ProgramVersion.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace {

constexpr const char* kProgram = "vorn-status-display";
// The desktop entry's name without ".desktop": a Wayland compositor matches window and entry
// by it. On X11 the entry's StartupWMClass matches the window's instance name, the program's.
constexpr const char* kDesktopFileName = "example.kestwerk.VornStatusDisplay";

// The window's calls give up on a manager that has not answered within half a poll period (it
// may still carry them out); from its first request on, the poll sets the timeout from the round
// trip it measured (app/SnapshotPoll). LIN applications keep the library's generous default.
constexpr uint32_t kCommandTimeoutMs = 500;

// Saves a picture of the whole window (SVG when the name ends in ".svg", else PNG) once the
// first poll has built and refreshed the diagram, then ends the program: 0 when the file was
// written, 1 otherwise.
void ScheduleScreenshot(TMainForm& window, const QString& file) {
    const auto save = [&window, file] {
        if (!SaveWidgetPicture(window, file)) {
            std::fprintf(stderr, "%s: cannot write the screenshot %s\n", kProgram,
                         qPrintable(file));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::exit(0);
    };
    // The first poll's answer comes from the request thread; the window draws it first (its
    // connection was made before this one). Without the driver there is no poll.
    if (window.DeviceFound())
        QObject::connect(&window.SnapshotPoll(), &TSnapshotPoll::Polled, &window, save,
                         Qt::SingleShotConnection);
    else
        QTimer::singleShot(0, &window, save);
}

// The whole command line is checked before the window system connection exists, so --help,
// --version and usage errors work without a display. The help text names the program, which
// needs an application object; a non-GUI one serves.
TCommandLine ReadCommandLine(int argc, char* argv[]) {
    QCoreApplication core(argc, argv);
    return ParseCommandLine(QCoreApplication::arguments());
}

QtMessageHandler g_defaultMessageHandler = nullptr;

// Without a display, or with a platform plugin that does not exist, the toolkit ends the
// program with a fatal message, which aborts. Say why and exit instead.
void ReportStartFailure(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_defaultMessageHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s: cannot connect to the window system.\n%s\n", kProgram,
                 qPrintable(text));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        std::fprintf(stderr,
                     "No display: neither DISPLAY nor WAYLAND_DISPLAY is set. Without one, "
                     "'%s -platform offscreen --screenshot FILE.png' saves a picture.\n",
                     kProgram);
    std::fflush(stderr);
    std::_Exit(1);
}

std::unique_ptr<QApplication> StartApplication(int& argc, char* argv[]) {
    g_defaultMessageHandler = qInstallMessageHandler(ReportStartFailure);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_defaultMessageHandler);
    return app;
}

// The program's icon in every size drawn, for title bars, task bars and window switchers.
QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/app-icon/vorn-status-display-%1.png").arg(size));
    return icon;
}

// Started from the desktop, nobody reads standard error: why the bench cannot be reached goes
// in a dialog as well (not when only a screenshot was asked for).
void ShowStartFailure(int& argc, char* argv[], const QString& text, const TCommandLine& options) {
    if (!options.ScreenshotFile.isEmpty())
        return;
    const std::unique_ptr<QApplication> app = StartApplication(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("VORN Status Display"), text,
                    QMessageBox::Close);
    box.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    // The program scales what it draws itself (Transform), so the toolkit must not.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    const TCommandLine options = ReadCommandLine(argc, argv);
    if (!options.Error.isEmpty()) {
        std::fputs(vorn::usageErrorText(kProgram, options.Error.toStdString()).c_str(), stderr);
        return vorn::kUsageErrorExit;
    }
    if (options.ShowHelp) {
        std::fputs(qPrintable(options.HelpText), stdout);
        return 0;
    }
    if (options.ShowVersion) {
        std::fputs(ProgramVersionText(kProgram).c_str(), stdout);
        return 0;
    }
    if (!options.SocketPath.isEmpty()) // the library reads it on every connect
        qputenv("VORN_MANAGER_SOCKET", options.SocketPath.toLocal8Bit());
    // Lives as long as the window; ends ssh with the program.
    std::unique_ptr<vorn::SshTunnel> tunnel;
    std::optional<vorn::RemoteBench> bench;
    if (!options.Remote.isEmpty()) {
        std::string error;
        bench = vorn::RemoteBench::parse(options.Remote.toStdString(), &error);
        tunnel = std::make_unique<vorn::SshTunnel>(*bench);
        if (!tunnel->open(&error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            ShowStartFailure(argc, argv, QString::fromStdString(error), options);
            return 1;
        }
        qputenv("VORN_MANAGER_SOCKET", QByteArray::fromStdString(tunnel->localSocket()));
    }

    LIN_SetCallTimeout(kCommandTimeoutMs);
    RegisterLocalizationResStrings();

    const QString fontProblem = LoadFontAliases();
    if (!fontProblem.isEmpty())
        std::fprintf(stderr, "%s: %s; using the system's fonts\n", kProgram,
                     qPrintable(fontProblem));

    const std::unique_ptr<QApplication> app = StartApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORN Status Display"));
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    QApplication::setWindowIcon(ApplicationIcon());

    try {
        TMainForm window(options.Language);
        if (bench) {
            window.ShowBench(QString::fromStdString(bench->name()));
            window.SetLinkProblemSource(
                [&tunnel] { return QString::fromStdString(tunnel->problem()); });
        }
        window.show();
        if (!options.ScreenshotFile.isEmpty())
            ScheduleScreenshot(window, options.ScreenshotFile);
        return QApplication::exec();
    } catch (const std::exception& error) {
        // A damaged embedded resource or a failing style: say what went wrong.
        std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
        return 1;
    }
}
