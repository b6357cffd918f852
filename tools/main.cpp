// vorn-client: a LIN client and control tool for the command line.
#include "tools/ClientOptions.h"
#include "tools/ClientRunner.h"
#include "tools/LinErrorText.h"
#include "tools/StateJson.h"
#include "tools/StateReport.h"
#include "utils/ProgramVersion.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Set by requestStop on SIGTERM or SIGINT; the runner receives it by reference to learn that it
// should stop.
std::atomic<bool> g_stopRequested{false};

void requestStop(int) {
    g_stopRequested.store(true);
}

// Prints the error text of a failed request and returns false; LinErrOk returns true without
// printing.
bool report(const char* what, TLinError result) {
    if (result == LinErrOk) {
        return true;
    }
    std::fprintf(stderr, "vorn-client: %s: %s\n", what, vorn::linErrorText(result).c_str());
    return false;
}

int runControlRequests(const vorn::ClientOptions& options) {
    bool ok = true;
    for (const TLinDeviceConfig& device : options.plug) {
        // The call comes before "&& ok", so every request still runs after one has failed; ok only
        // records whether any of them failed.
        ok = report("plug", LIN_CtlPlugDevice(&device)) && ok;
    }
    for (int32_t device : options.unplug) {
        ok = report("unplug", LIN_CtlUnplugDevice(device)) && ok;
    }
    for (THwHandle hw : options.shortBus) {
        ok = report("short", LIN_CtlShortBus(hw)) && ok;
    }
    for (THwHandle hw : options.clearBus) {
        ok = report("clear", LIN_CtlClearBus(hw)) && ok;
    }
    // The state is read only after all the requests have been sent.
    if (options.showState) {
        vorn::LinState state;
        std::string why;
        if (!vorn::readLinState(&state, &why)) {
            std::fprintf(stderr, "vorn-client: %s\n", why.c_str());
            // A state that cannot be read ends the program with 1 at once, whatever the requests
            // returned.
            return 1;
        }
        const std::string text =
            options.json ? vorn::formatStateJson(state) : vorn::formatStateReport(state);
        std::fputs(text.c_str(), stdout);
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Leaves out the program name in argv[0].
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = vorn::parseClientOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "vorn-client: %s\nTry 'vorn-client --help' for more information.\n",
                     error.c_str());
        // Exit status 2 marks a bad command line, while failures later on return 1.
        return 2;
    }
    if (options->showHelp) {
        std::fputs(vorn::clientUsage().c_str(), stdout);
        return 0;
    }
    if (options->showVersion) {
        std::fputs(ProgramVersionText("vorn-client").c_str(), stdout);
        return 0;
    }
    if (!options->socketPath.empty()) {
        // The library finds the manager through this variable on every connect.
        ::setenv("VORN_MANAGER_SOCKET", options->socketPath.c_str(), 1);
    }
    // Ends ssh when the program ends.
    std::unique_ptr<vorn::SshTunnel> tunnel;
    // The tunnel's local socket replaces any socket path set above, because setenv is called with
    // overwrite set to 1.
    if (options->remote) {
        tunnel = std::make_unique<vorn::SshTunnel>(*options->remote);
        if (!tunnel->open(&error)) {
            std::fprintf(stderr, "vorn-client: %s\n", error.c_str());
            return 1;
        }
        ::setenv("VORN_MANAGER_SOCKET", tunnel->localSocket().c_str(), 1);
    }
    // Control requests run once and return; only when there are none do the signal handlers go in
    // and the runner start.
    if (options->hasControlRequests()) {
        return runControlRequests(*options);
    }
    // Until this point SIGINT and SIGTERM keep their default action, so they still end the program
    // at once during option parsing or tunnel setup.
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    vorn::ClientRunner runner(*options, g_stopRequested);
    return runner.run();
}
