// vorn-register-driver: enters the LIN driver's service key into the machine registry, as
// installing a driver does, or takes it out again, as removing the driver does. Other keys and
// values in the file stay as they are; an existing driver key is left alone when entering.
// Run by the package's maintainer scripts.
#include "platform/Registry.h"
#include "platform/RegistryDriverCheck.h"
#include "utils/OptionScanner.h"
#include "utils/ProgramVersion.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgram = "vorn-register-driver";

const char* const kUsage =
    "Usage: vorn-register-driver [--file PATH] [--check | --remove]\n"
    "\n"
    "Enters the LIN driver's key into the machine registry file, keeping every other key and\n"
    "value.\n"
    "\n"
    "  --file PATH     the machine registry file (default: $KEST_MACHINE_REGISTRY, else\n"
    "                  /etc/kestwerk/registry.reg)\n"
    "  --check         only tell by the exit status whether the key is there (0) or not (1)\n"
    "  --remove        take the driver's key out of the file\n"
    "  -h, --help      show this help and exit\n"
    "  -v, --version   show the program's version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be read or written, 2 on a usage error.\n";

enum TAction { aRegister, aCheck, aRemove };

// Prints the registry's last error after the program name and returns 1, the status the usage text
// gives for a file that cannot be read or written.
int Fail(const TRegistry& registry) {
    std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(registry.LastError()));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    enum { kHelp, kVersion, kFile, kCheck, kRemove };
    static const vorn::OptionRule options[] = {
        {kHelp, "help", 'h', false}, {kVersion, "version", 'v', false}, {kFile, "file", 0, true},
        {kCheck, "check", 0, false}, {kRemove, "remove", 0, false},
    };
    bool help = false, version = false;
    TAction action = aRegister;
    // The machine root's registry path is the default; a --file option replaces it.
    QString path = RegistryFilePath(TRegistryRoot::LocalMachine);
    const auto apply = [&](int id, const std::string& value, std::string* error) {
        switch (id) {
        case kHelp:
            help = true;
            return true;
        case kVersion:
            version = true;
            return true;
        case kFile:
            // An empty --file value is refused as a usage error rather than taken as a path.
            if (value.empty()) {
                *error = vorn::usage::invalidValue("--file", value, "a path");
                return false;
            }
            path = QString::fromLocal8Bit(value.c_str());
            return true;
        default:
            // Only kCheck and kRemove reach this case. The first one sets the action; any second
            // one, even a repeat of the same option, finds action no longer aRegister and is
            // refused.
            if (action != aRegister) {
                *error = vorn::usage::excludeEachOther("--check", "--remove");
                return false;
            }
            action = id == kCheck ? aCheck : aRemove;
            return true;
        }
    };
    std::string error;
    if (!vorn::scanOptions(options, std::vector<std::string>(argv + 1, argv + argc), apply,
                           &error)) {
        std::fputs(vorn::usageErrorText(kProgram, error).c_str(), stderr);
        return vorn::kUsageErrorExit;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::fputs(ProgramVersionText(kProgram).c_str(), stdout);
        return 0;
    }

    // The registry is opened only after the options have passed and neither help nor version was
    // asked for.
    TRegistry registry(TRegistryRoot::LocalMachine, path);
    switch (action) {
    case aCheck:
        if (registry.KeyExists(DriverServiceKey))
            return 0;
        if (!registry.LastError().isEmpty()) // unreadable: say why, and count it as absent
            Fail(registry);
        return 1;
    case aRemove:
        // DeleteKey's result alone picks between 0 and Fail's 1.
        return registry.DeleteKey(DriverServiceKey) ? 0 : Fail(registry);
    case aRegister:
        // The key is opened and closed again at once with no values written, and only OpenKey's
        // success decides the status.
        if (!registry.OpenKey(DriverServiceKey, true))
            return Fail(registry);
        registry.CloseKey();
        return 0;
    }
    // Each of the three actions returns inside the switch, so this is reached only by a value
    // outside them.
    return 1;
}
