/*
 * Runs a private OpenSSH server for a test. prepare() checks that the three OpenSSH programs
 * exist, makes host, user and stranger keys with ssh-keygen, picks a loopback port, and writes
 * sshd_config, two client configs and two wrapper scripts into the folder. start() prepares until
 * that succeeds once, forks sshd in the foreground, and polls the port until it accepts, sshd
 * exits, or about 10 s pass. stop() ends the server with SIGTERM and reaps it, and the destructor
 * calls it. Each failure leaves its reason in m_whyNot.
 */
#include "PrivateSshServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorn::test {
namespace {

// Fixed install paths: prepare() goes on only when all three are executable, and the wrapper
// scripts exec kSsh by this path.
constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSsh = "/usr/bin/ssh";
constexpr const char* kKeygen = "/usr/bin/ssh-keygen";

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Mode 0700 makes the script executable by its owner alone, so the returned path can be run
// directly as the ssh program.
void writeScript(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0700);
}

} // namespace

PrivateSshServer::PrivateSshServer(std::string folder, std::vector<std::string> sessionEnvironment)
    : m_folder(std::move(folder)), m_environment(std::move(sessionEnvironment)) {}

PrivateSshServer::~PrivateSshServer() {
    stop();
}

// argv[0] must be an absolute path, because execv does no PATH search. The child appends its
// stdout and stderr to setup.log. The result is true only for a normal exit with status 0, so a
// failed fork, a failed exec (exit 127) or death by a signal all give false.
bool PrivateSshServer::run(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        const std::string log = m_folder + "/setup.log";
        std::freopen(log.c_str(), "a", stdout);
        std::freopen(log.c_str(), "a", stderr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool PrivateSshServer::prepare() {
    // The first program that is missing stops setup with a reason that names it; the later steps
    // assume all three exist.
    for (const char* program : {kSshd, kSsh, kKeygen}) {
        if (::access(program, X_OK) != 0) {
            m_whyNot = std::string(program) + " is not installed (openssh-server, openssh-client)";
            return false;
        }
    }
    // sshd running as root insists on its privilege separation folder,
    // which only its service unit creates.
    if (::geteuid() == 0 && ::access("/run/sshd", F_OK) != 0 && ::mkdir("/run/sshd", 0755) != 0) {
        m_whyNot = "sshd needs /run/sshd and it cannot be created";
        return false;
    }
    const std::string& d = m_folder;
    // -N "" makes keys without a passphrase. Because || short-circuits, the first ssh-keygen that
    // fails stops the rest, and the reason quotes setup.log's first line.
    if (!run({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", d + "/host_key"}) ||
        !run({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", d + "/user_key"}) ||
        !run({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", d + "/stranger_key"})) {
        m_whyNot = "ssh-keygen failed: " + firstLine(d + "/setup.log");
        return false;
    }
    // authorized_keys gets only the user key, so the stranger key is refused by the server.
    std::ifstream key(d + "/user_key.pub");
    std::ofstream(d + "/authorized_keys") << key.rdbuf();
    // The host key is listed under the name vorn-test-bench, which both client configs give as
    // HostKeyAlias, so strict host key checking matches it whatever port is in use.
    std::ofstream(d + "/known_hosts") << "vorn-test-bench " << firstLine(d + "/host_key.pub") << "\n";
    m_port = freeLoopbackPort();
    std::ostringstream server;
    // The caller's lines come first: sshd keeps a keyword's first value, so they win over the
    // defaults written below.
    for (const std::string& line : m_serverOptions) {
        server << line << "\n";
    }
    server << "ListenAddress 127.0.0.1:" << m_port << "\n"
           << "HostKey " << d << "/host_key\n"
           << "AuthorizedKeysFile " << d << "/authorized_keys\n"
           << "PidFile none\nStrictModes no\nUsePAM no\n"
           << "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
           << "PermitRootLogin prohibit-password\nAllowStreamLocalForwarding yes\n"
           << "LogLevel ERROR\n";
    // Each NAME=VALUE pair becomes a SetEnv line, which sshd applies to every session.
    for (const std::string& variable : m_environment) {
        server << "SetEnv " << variable << "\n";
    }
    std::ofstream(d + "/sshd_config") << server.str();
    // The two client configs differ only in the identity file. IdentitiesOnly and "IdentityAgent
    // none" keep the user's agent and other keys out, and the private known_hosts with /dev/null
    // as the global file keeps the user's host list out.
    for (const auto& [name, identity] : {std::pair{"ssh_config", "user_key"},
                                         std::pair{"ssh_config_stranger", "stranger_key"}}) {
        std::ofstream(d + "/" + name)
            << "Host localhost\n  HostName 127.0.0.1\n  Port " << m_port
            << "\n  IdentityFile " << d << "/" << identity
            << "\n  IdentitiesOnly yes\n  IdentityAgent none\n  HostKeyAlias vorn-test-bench\n"
            << "  UserKnownHostsFile " << d << "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
            << "  StrictHostKeyChecking yes\n  LogLevel ERROR\n";
    }
    // -F makes ssh read only this config and not the user's; "$@" passes every argument through
    // unchanged.
    writeScript(sshProgram(), "#!/bin/sh\nexec " + std::string(kSsh) + " -F " + d + "/ssh_config \"$@\"\n");
    writeScript(unauthorizedSshProgram(),
                "#!/bin/sh\nexec " + std::string(kSsh) + " -F " + d + "/ssh_config_stranger \"$@\"\n");
    return true;
}

bool PrivateSshServer::start() {
    // m_prepared takes prepare()'s result, so a failed prepare is tried again on the next start(),
    // and a successful one is never repeated.
    if (!m_prepared && !(m_prepared = prepare())) {
        return false;
    }
    const std::string config = m_folder + "/sshd_config";
    const std::string log = m_folder + "/sshd.log";
    m_pid = ::fork();
    if (m_pid == 0) {
        // Ends with the test, and holds none of its descriptors.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close_range(3, ~0U, 0);
        // With -D sshd stays in the foreground, so m_pid is sshd itself; -e sends its log to
        // stderr, which is appended to sshd.log.
        std::freopen(log.c_str(), "a", stderr);
        ::execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 500 polls 20 ms apart, about 10 s. It succeeds once the port accepts; if sshd has
    // already exited, it is reaped here and its first log line becomes the reason.
    for (int i = 0; i < 500; ++i) {
        if (accepts(m_port)) {
            return true;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Already reaped, so stop() must not signal or wait on this pid again.
            m_pid = -1;
            m_whyNot = "sshd did not start: " + firstLine(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Timed out while sshd still runs: it is ended before the failure is reported.
    stop();
    m_whyNot = "sshd did not accept connections within 10 s";
    return false;
}

// Setting m_pid to -1 afterwards makes a second call, such as the destructor's after an explicit
// stop(), do nothing.
void PrivateSshServer::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

} // namespace vorn::test
