// vorn-register-driver: enters the LIN driver's service key into the machine registry, as
// installing a driver does. Other keys and values in the file stay as they are; an existing
// driver key is left alone. Run by the package's installation scripts.
#include "platform/Registry.h"
#include "platform/RegistryDriverCheck.h"
#include "utils/ProgramVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Enters the LIN driver's key into the machine registry file, keeping every "
                       "other key and value."));
    parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption file(
        QStringLiteral("file"),
        QStringLiteral("The machine registry file (default: $KEST_MACHINE_REGISTRY, else "
                       "/etc/kestwerk/registry.reg)."),
        QStringLiteral("path"));
    parser.addOption(file);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty() ? QStringLiteral("unexpected argument")
                                                           : parser.errorText();
        std::fprintf(stderr,
                     "vorn-register-driver: %s\nTry 'vorn-register-driver --help' for more "
                     "information.\n",
                     qPrintable(error));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(version)) {
        std::fputs(ProgramVersionText("vorn-register-driver").c_str(), stdout);
        return 0;
    }

    const QString path =
        parser.isSet(file) ? parser.value(file) : RegistryFilePath(TRegistryRoot::LocalMachine);
    TRegistry registry(TRegistryRoot::LocalMachine, path);
    if (!registry.OpenKey(DriverServiceKey, true)) {
        std::fprintf(stderr, "vorn-register-driver: %s\n", qPrintable(registry.LastError()));
        return 1;
    }
    registry.CloseKey();
    return 0;
}
