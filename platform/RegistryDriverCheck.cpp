#include "platform/RegistryDriverCheck.h"

#include "platform/Registry.h"

#include <cstdio>

bool IsDriverInstalled() {
    TRegistry registry(TRegistryRoot::LocalMachine);
    if (registry.KeyExists(DriverServiceKey))
        return true;
    // The window only says the driver is missing; the cause of an unreadable file goes here.
    if (!registry.LastError().isEmpty())
        std::fprintf(stderr, "vorn-status-display: machine registry: %s\n",
                     qPrintable(registry.LastError()));
    return false;
}
