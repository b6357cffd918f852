#pragma once

#include <QString>

// The LIN driver's service key under the machine root.
inline const QString DriverServiceKey =
    QStringLiteral("System\\CurrentControlSet\\Services\\vorn_usb");

// True when the driver's service key exists in the machine root. A machine registry that
// cannot be read counts as a missing driver, and why it cannot be read goes to stderr.
bool IsDriverInstalled();
