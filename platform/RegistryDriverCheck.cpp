#include "platform/RegistryDriverCheck.h"

#include "platform/Registry.h"

bool IsDriverInstalled() {
    TRegistry registry(TRegistryRoot::LocalMachine);
    if (!registry.OpenKeyReadOnly(DriverServiceKey))
        return false;
    registry.CloseKey();
    return true;
}
