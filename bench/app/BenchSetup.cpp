/*
 * Sets up what the benchmarks share: the offscreen platform with a throwaway settings file, the
 * manager's hardware description and a machine registry holding the driver's key, each handed over
 * through a file or an environment variable.
 */
#include "BenchSetup.h"

#include <QFile>
#include <QTemporaryDir>

void PrepareOffscreenRun() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so the folder lives until the program ends; a local one would be removed on return
    // while KEST_USER_REGISTRY still pointed into it.
    static QTemporaryDir settings;
    qputenv("KEST_USER_REGISTRY", settings.filePath(QStringLiteral("user.reg")).toLocal8Bit());
}

std::string SixteenChannelConfig() {
    std::string config;
    // The type cycles with the device number (device 1 gives type 2, device 3 type 1) and the
    // id-number grows with it (device 8 gives 2048).
    for (int device = 1; device <= 8; ++device)
        config += "[device]\ntype = " + std::to_string(1 + device % 3) +
                  "\ndevice-number = " + std::to_string(device) +
                  "\nchannels = 2\nid-number = " + std::to_string(0x100 * device) + "\n\n";
    return config;
}

bool PrepareDriverKey(const QString& directory) {
    const QString path = directory + QStringLiteral("/machine.reg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\r\n");
    file.close();
    // Set only after the file was written; when opening fails, the variable is left as it was.
    qputenv("KEST_MACHINE_REGISTRY", path.toLocal8Bit());
    return true;
}
