// A LIN manager on another machine, reached through the user's own OpenSSH:
// `ssh -N` forwards a private local socket to the manager's socket on the
// bench, so the library talks to it as to a local one. Authentication,
// encryption and host keys stay OpenSSH's (the user's configuration and
// agent); nothing here handles a password.
//
//   auto bench = vorn::RemoteBench::parse("lab@bench-3", &error);
//   vorn::SshTunnel tunnel(*bench);
//   if (!tunnel.open(&error)) ...;              // asks, forwards, waits for the socket
//   setenv("VORN_MANAGER_SOCKET", tunnel.localSocket().c_str(), 1);
//   ...                                         // the destructor ends ssh
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vorn {

// --remote [USER@]HOST[:SOCKET]
struct RemoteBench {
    std::string user;   // empty: whatever the SSH configuration says
    std::string host;   // as given: a name, an address, [IPv6] or a Host alias
    std::string socket; // the manager's socket on the bench; empty: ask the bench
    // nullopt with *error set for what ssh must never be handed: an empty
    // or option-like ('-...') host or user, blanks or control characters,
    // a socket path that is not absolute or holds a ':'.
    static std::optional<RemoteBench> parse(const std::string& text, std::string* error);
    // What tells this bench from others: [USER@]HOST[:SOCKET] as given, an IPv6 address in
    // brackets, so two users or two managers of one machine get different names.
    std::string name() const;
};

class SshTunnel {
public:
    // The ssh program: $VORN_SSH if set, else "ssh" from PATH.
    explicit SshTunnel(RemoteBench bench);
    // Ends ssh and removes the local socket's folder.
    ~SshTunnel();
    SshTunnel(const SshTunnel&) = delete;
    SshTunnel& operator=(const SshTunnel&) = delete;

    // Finds the manager's socket on the bench (unless it was given), starts
    // the forward and waits until the local socket listens. False with one
    // readable paragraph in *error when ssh cannot do it without asking.
    // Once open, a forward that ends (network gone, bench rebooted) is
    // started again, less often the longer it keeps failing.
    bool open(std::string* error);

    const std::string& localSocket() const { return m_localSocket; }
    const std::string& remoteSocket() const { return m_remoteSocket; }
    // The forward's ssh process; -1 while it waits to be started again.
    pid_t sshPid();
    // Why the bench is out of reach on ssh's side, in one line, for the window: what the last
    // ssh said when none runs (host unreachable, authentication), or that the bench's sshd
    // does not forward to a manager's socket that exists (found by a probe on the bench, run
    // in the background at most every 30 s while channels fail). Empty otherwise (the manager
    // may still be down). Reads only the end of ssh's log; never waits for ssh.
    std::string problem();

    // How long open() waits for ssh (connect, authenticate, forward).
    static constexpr int kStartTimeoutMs = 30'000;

private:
    bool makeLocalFolder(std::string* error);
    bool askRemoteSocket(std::string* error);
    std::vector<std::string> sshArguments(const std::vector<std::string>& extra) const;
    pid_t startForward();
    bool waitUntilListening(pid_t pid, std::string* error);
    std::string sshFailure(const std::string& log) const;
    void supervise();
    void stopForward(pid_t pid);
    void probeRemoteSocket();

    RemoteBench m_bench;
    std::string m_program;
    std::string m_folder;
    std::string m_localSocket;
    std::string m_remoteSocket;
    std::string m_logPath;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    pid_t m_pid = -1;
    bool m_stopping = false;
    std::thread m_supervisor;

    std::mutex m_probeMutex;
    std::thread m_prober;
    bool m_probing = false;
    bool m_socketSeen = false; // the last probe found the manager's socket on the bench
    std::chrono::steady_clock::time_point m_lastProbe{};
};

} // namespace vorn
