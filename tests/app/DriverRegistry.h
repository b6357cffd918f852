// Test support: a machine registry of the test's own that holds the driver's key, so the
// monitor finds its driver without touching the machine's file.
#pragma once

#include <QFile>
#include <QTemporaryDir>

namespace vorn::test {

inline const char* const DriverKeyFile =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\r\n";

// Writes dir/machine.reg with the driver's key and names it in KEST_MACHINE_REGISTRY;
// false when the file cannot be written.
inline bool UseDriverRegistry(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("machine.reg"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(DriverKeyFile) < 0)
        return false;
    file.close();
    qputenv("KEST_MACHINE_REGISTRY", path.toLocal8Bit());
    return true;
}

} // namespace vorn::test
