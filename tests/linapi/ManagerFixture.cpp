/*
 * Runs a real manager program and client programs as child processes in a private temporary
 * folder, and points the LIN API library in this test process at the manager's socket through an
 * environment variable. spawn forks each child with its output appended to a log file, an optional
 * descriptor limit and optional confinement. reap polls waitpid against a deadline, so the stop
 * calls can escalate from SIGTERM to SIGKILL. The manager's pid in m_manager and the client pids
 * in m_clients are the shared state, cleared by the calls that stop or reap those processes. The
 * destructor stops every client, then the manager, restores the variable and deletes the folder.
 */
#include "ManagerFixture.h"
#include "EndWithTheTest.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <cstddef>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Applies to each reap after SIGTERM and again after SIGKILL, so one stop can take up to twice
// this.
constexpr auto kExitTimeout = 20s;

// Between fork and exec (raw system calls only): what the service's unit sets up.
void confineAsService() {
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // Root's exec would grant the bounding set again: empty it first (fails harmlessly
    // without CAP_SETPCAP, where there is nothing to drop).
    for (unsigned long cap = 0; cap <= 63; ++cap) {
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    // Version 3 with pid 0 targets the calling process; the two zeroed data words clear the
    // effective, permitted and inheritable sets for all 64 capabilities.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    ::syscall(SYS_capset, &header, none);
    // Loads the system-call number, returns EPERM for io_uring_setup alone (the false branch skips
    // one instruction) and allows every other call; PR_SET_NO_NEW_PRIVS above lets an unprivileged
    // process install it.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0);
}

// A missing or unreadable file gives empty text.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// The constructor copies this into m_managerProgram, so setManagerProgram overrides it for one
// fixture only.
std::string ManagerFixture::managerProgram() {
    return VORN_MANAGER_PROGRAM;
}
std::string ManagerFixture::clientProgram() {
    return VORN_CLIENT_PROGRAM;
}

// startManager passes --config only once m_configPath is set, so a fixture built with empty text
// runs without it until this is called.
void ManagerFixture::setConfig(const std::string& configText) {
    m_configPath = m_directory + "/hardware.conf";
    std::ofstream(m_configPath) << configText;
}

ManagerFixture::ManagerFixture(std::string configText) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; if mkdtemp fails, a pid-named folder under /tmp is used,
    // and create_directories accepts it even if it already exists.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-lin-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        pattern = "/tmp/vorn-lin-" + std::to_string(getpid());
        std::filesystem::create_directories(pattern);
    }
    m_directory = pattern;
    m_socketPath = m_directory + "/manager.sock";
    if (!configText.empty()) {
        setConfig(configText);
    }
    // Kept so the destructor can put the variable back exactly as it was.
    if (const char* previous = std::getenv("VORN_MANAGER_SOCKET")) {
        m_hadSocketVariable = true;
        m_previousSocketVariable = previous;
    }
    setenv("VORN_MANAGER_SOCKET", m_socketPath.c_str(), 1);
}

ManagerFixture::~ManagerFixture() {
    // Iterates over a copy because stopClient erases from m_clients.
    for (pid_t pid : std::vector<pid_t>(m_clients)) {
        stopClient(pid);
    }
    stopManager();
    if (m_hadSocketVariable) {
        setenv("VORN_MANAGER_SOCKET", m_previousSocketVariable.c_str(), 1);
    } else {
        unsetenv("VORN_MANAGER_SOCKET");
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_directory, ignored);
}

pid_t ManagerFixture::spawn(const std::string& program, const std::vector<std::string>& args,
                            const std::string& logPath, unsigned descriptorLimit,
                            bool confine) {
    // The argv pointers point into all, which stays alive until execv; execv needs the closing
    // nullptr.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Opened before fork so the child inherits it; O_CLOEXEC closes this copy at exec, while the
    // dup2 copies stay open.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Taken before fork, because getpid in the child returns the child's own pid.
    const pid_t test = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        vorn::test::EndWithTheTest(test);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        if (descriptorLimit > 0) {
            const rlimit limit{descriptorLimit, descriptorLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (confine) {
            confineAsService();
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (log >= 0) {
        ::close(log);
    }
    // -1 when fork failed; an exec failure shows up later as exit status 127.
    return pid;
}

// Returns the waitpid status once the process has ended, -1 when waitpid fails, or -2 at the
// deadline; a zero timeout checks once.
int ManagerFixture::reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -2;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// The condition is evaluated at least once, even with a zero timeout.
bool ManagerFixture::waitUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool ManagerFixture::startManager(const std::vector<std::string>& extraArgs) {
    if (m_manager > 0) {
        return true;
    }
    std::vector<std::string> args{"--socket", m_socketPath};
    if (!m_configPath.empty()) {
        args.insert(args.end(), {"--config", m_configPath});
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    m_manager = spawn(m_managerProgram, args, m_directory + "/manager.log", m_managerDescriptorLimit,
                      m_confineManager);
    if (m_manager < 0) {
        return false;
    }
    // Ends the wait both when the manager answers and when it has exited; setting m_manager to -1
    // tells the two apart.
    const bool answering = waitUntil([this] {
        if (reap(m_manager, 0ms) != -2) {
            m_manager = -1; // exited
            return true;
        }
        TLinVersion version{};
        return LIN_GetVersion(&version) == LinErrOk;
    });
    // A manager that is still running but silent is killed, so the next startManager spawns a
    // fresh one.
    if (!answering || m_manager < 0) {
        if (m_manager > 0) {
            killManager();
        }
        return false;
    }
    return true;
}

bool ManagerFixture::stopManager() {
    if (m_manager <= 0) {
        return false;
    }
    ::kill(m_manager, SIGTERM);
    // A stopped process cannot act on SIGTERM; without SIGCONT, reap would wait out the whole
    // deadline.
    resumeManager();
    int status = reap(m_manager, kExitTimeout);
    // After a forced kill the result is false, whatever status the second reap returns.
    if (status == -2) {
        ::kill(m_manager, SIGKILL);
        status = reap(m_manager, kExitTimeout);
        m_manager = -1;
        return false;
    }
    m_manager = -1;
    // status >= 0 excludes a waitpid failure, which reap reports as -1.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ManagerFixture::killManager() {
    if (m_manager <= 0) {
        return;
    }
    ::kill(m_manager, SIGKILL);
    reap(m_manager, kExitTimeout);
    m_manager = -1;
}

void ManagerFixture::pauseManager() {
    if (m_manager > 0) {
        ::kill(m_manager, SIGSTOP);
        m_managerPaused = true;
    }
}

void ManagerFixture::resumeManager() {
    if (m_manager > 0 && m_managerPaused) {
        ::kill(m_manager, SIGCONT);
    }
    m_managerPaused = false;
}

bool ManagerFixture::managerRunning() {
    // Any result other than -2 means the process has been reaped or is no child of ours.
    if (m_manager > 0 && reap(m_manager, 0ms) != -2) {
        m_manager = -1;
    }
    return m_manager > 0;
}

pid_t ManagerFixture::startClient(const std::vector<std::string>& args) {
    // The log is named after the pid, known only after the fork: write to a
    // temporary name, then rename (the child keeps its open descriptor).
    const std::string pending = m_directory + "/client-starting.log";
    const pid_t pid = spawn(m_clientProgram, args, pending);
    if (pid > 0) {
        // Only after this rename can the next startClient reuse the pending name without mixing
        // logs.
        std::filesystem::rename(pending, m_directory + "/client-" + std::to_string(pid) + ".log");
        m_clients.push_back(pid);
    }
    return pid;
}

int ManagerFixture::waitForClientExit(pid_t pid, std::chrono::milliseconds timeout) {
    const int status = reap(pid, timeout);
    // On timeout the pid stays in m_clients, so the destructor still stops it.
    if (status == -2) {
        return -1;
    }
    std::erase(m_clients, pid);
    return status;
}

int ManagerFixture::stopClient(pid_t pid) {
    if (std::find(m_clients.begin(), m_clients.end(), pid) == m_clients.end()) {
        return -1;
    }
    ::kill(pid, SIGTERM);
    int status = reap(pid, kExitTimeout);
    if (status == -2) {
        ::kill(pid, SIGKILL);
        reap(pid, kExitTimeout);
        status = -1;
    }
    std::erase(m_clients, pid);
    return status;
}

void ManagerFixture::killClient(pid_t pid) {
    if (std::find(m_clients.begin(), m_clients.end(), pid) == m_clients.end()) {
        return;
    }
    ::kill(pid, SIGKILL);
    reap(pid, kExitTimeout);
    std::erase(m_clients, pid);
}

std::string ManagerFixture::clientLog(pid_t pid) const {
    return readFile(m_directory + "/client-" + std::to_string(pid) + ".log");
}

std::string ManagerFixture::managerLog() const {
    return readFile(m_directory + "/manager.log");
}

TLinError ManagerFixture::plugDevice(int deviceNumber, int type, int channels,
                                     const std::string& name, int idNumber) {
    TLinDeviceConfig device{};
    device.DeviceNumber = deviceNumber;
    device.Type = type;
    device.ChannelCount = channels;
    device.IdNumber = idNumber;
    // Copying at most size-1 bytes keeps the last byte zero from device{}, so longer names are cut
    // off but always terminated.
    std::strncpy(device.Name, name.c_str(), sizeof device.Name - 1);
    return LIN_CtlPlugDevice(&device);
}

TLinError ManagerFixture::unplugDevice(int deviceNumber) {
    return LIN_CtlUnplugDevice(deviceNumber);
}

TLinError ManagerFixture::shortBus(THwHandle hw) {
    return LIN_CtlShortBus(hw);
}

TLinError ManagerFixture::clearBus(THwHandle hw) {
    return LIN_CtlClearBus(hw);
}

std::optional<TClientHandle> findClientNamed(const std::string& name) {
    // Tries handles 1 to 255 in order and returns the lowest one whose name matches; the zeroed
    // buffer keeps text terminated.
    for (unsigned h = 1; h <= 255; ++h) {
        char text[49] = {};
        if (LIN_GetClientParam(static_cast<TClientHandle>(h), ClientParamName, text,
                               sizeof text) == LinErrOk &&
            name == text) {
            return static_cast<TClientHandle>(h);
        }
    }
    return std::nullopt;
}

} // namespace vorn::test
