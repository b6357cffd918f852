// Test support: a real vorn-manager on a private socket in a temporary folder,
// and vorn-client processes around it.
//
//   vorn::test::ManagerFixture lin;            // temp folder, VORN_MANAGER_SOCKET set
//   ASSERT_TRUE(lin.startManager());           // default hardware: 2 devices x 2 channels
//   pid_t c = lin.startClient({"--name", "A", "--connect", "1", "--master",
//                              "--send-rate", "20"});
//   lin.unplugDevice(2);                       // its channels vanish
//   lin.shortBus(1);                           // bus state 6 until clearBus(1)
//   ...                                        // destructor stops everything, removes the folder
//
// The constructor sets VORN_MANAGER_SOCKET for the whole process (the LIN API
// library reads it on every connect) and the destructor restores it. Construct
// one fixture at a time. Nothing here uses GoogleTest; failures are reported
// through return values and the logs in directory().
#pragma once

#include "linapi/VornApi.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::test {

class ManagerFixture {
public:
    // configText: the manager's hardware config file (see docs/configuration.md);
    // empty starts it with the built-in default hardware.
    explicit ManagerFixture(std::string configText = {});
    ~ManagerFixture();
    ManagerFixture(const ManagerFixture&) = delete;
    ManagerFixture& operator=(const ManagerFixture&) = delete;

    // Replaces the hardware config file for the next startManager(), for
    // configs that name files in directory().
    void setConfig(const std::string& configText);

    // Starts vorn-manager and waits until it answers LIN_GetVersion. False when
    // it exits or stays silent; managerLog() tells why. extraArgs go to the
    // manager's command line.
    bool startManager(const std::vector<std::string>& extraArgs = {});
    // The manager started next runs this program instead of the built vorn-manager (a
    // benchmark comparing an earlier build).
    void setManagerProgram(std::string path) { m_managerProgram = std::move(path); }
    // Clients started next run this program instead of the built vorn-client.
    void setClientProgram(std::string path) { m_clientProgram = std::move(path); }
    // The manager started next gets this descriptor limit, soft and hard (0: inherited).
    void limitManagerDescriptors(unsigned limit) { m_managerDescriptorLimit = limit; }
    // The manager started next runs as the packaged service does: no capabilities (none
    // kept, none gained by exec, even as root), no new privileges, and io_uring refused
    // with EPERM by a system-call filter, as the service's filter refuses it.
    void confineManagerAsService() { m_confineManager = true; }
    // SIGTERM, then waits for it to exit (SIGKILL after a generous deadline).
    // True when it stopped on its own with exit code 0.
    bool stopManager();
    // SIGKILL: a crash, leaving its socket file behind.
    void killManager();
    bool managerRunning();
    // SIGSTOP and SIGCONT: a manager that hangs (in a debugger, swapped out)
    // and comes back.
    void pauseManager();
    void resumeManager();

    // Starts vorn-client with the given arguments; output goes to
    // clientLog(pid). Returns its pid, or -1.
    pid_t startClient(const std::vector<std::string>& args);
    // SIGTERM and wait; the exit status as from waitpid, or -1 when it had to
    // be killed.
    int stopClient(pid_t pid);
    void killClient(pid_t pid);
    // Waits for a client to exit by itself; its waitpid status, or -1 on timeout.
    int waitForClientExit(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::string clientLog(pid_t pid) const;

    // Control requests, answered by the running manager.
    TLinError plugDevice(int deviceNumber, int type, int channels, const std::string& name = {},
                         int idNumber = 0);
    TLinError unplugDevice(int deviceNumber);
    TLinError shortBus(THwHandle hw);
    TLinError clearBus(THwHandle hw);

    const std::string& directory() const { return m_directory; }
    pid_t managerPid() const { return m_manager; }
    const std::string& socketPath() const { return m_socketPath; }
    std::string managerLog() const;

    // Polls condition every few milliseconds until it holds or the timeout
    // passes; generous defaults keep tests steady on a loaded machine.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));

    static std::string managerProgram();
    static std::string clientProgram();

private:
    pid_t spawn(const std::string& program, const std::vector<std::string>& args,
                const std::string& logPath, unsigned descriptorLimit = 0, bool confine = false);
    int reap(pid_t pid, std::chrono::milliseconds timeout);

    std::string m_directory;
    std::string m_socketPath;
    std::string m_configPath;
    std::string m_previousSocketVariable;
    bool m_hadSocketVariable = false;
    pid_t m_manager = -1;
    unsigned m_managerDescriptorLimit = 0;
    bool m_confineManager = false;
    std::string m_managerProgram = managerProgram();
    std::string m_clientProgram = clientProgram();
    bool m_managerPaused = false;
    std::vector<pid_t> m_clients;
};

// The handle of the registered client with that name, asked of the manager
// the process talks to.
std::optional<TClientHandle> findClientNamed(const std::string& name);

// A run with the manager's shared snapshot (true) or without it (false: as on a kernel
// without memfd seals, the library then fetches copies): its arguments and the case's name.
inline std::vector<std::string> snapshotArguments(bool shared) {
    return shared ? std::vector<std::string>{} : std::vector<std::string>{"--no-snapshot"};
}
template <typename ParamInfo>
std::string snapshotCaseName(const ParamInfo& info) {
    return info.param ? "Shared" : "NotShared";
}

} // namespace vorn::test
