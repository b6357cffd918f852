/*
 * Keeps a private local Unix socket forwarded to a manager's socket on a remote bench by running
 * the user's ssh as a child process. open() makes a private folder and learns the remote socket
 * path from the bench unless one was given. It then starts `ssh -N -L`, polls until the local
 * socket appears, and hands the child's pid to a supervisor thread. supervise() waits on that pid
 * and restarts the forward after a growing delay, until the destructor sets m_stopping under
 * m_mutex and signals m_wake. problem() reads the end of ssh's log and may start a background
 * probe thread, guarded by m_probeMutex, that asks the bench whether the socket exists.
 */
#include "platform/SshTunnel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// Asked on the bench once: the socket its library would use for this user,
// the user's manager's or else the system manager's (docs/protocol.md).
// Single quotes only around it, so any login shell passes it to sh as it is.
constexpr const char* kWhichSocket =
    "sh -c 'u=\"${XDG_RUNTIME_DIR:-}\"; "
    "if [ -n \"$u\" ]; then u=\"$u/vorn-manager.sock\"; else u=\"/tmp/vorn-manager-$(id -u).sock\"; fi; "
    "s=/run/vorn-manager/vorn-manager.sock; "
    "if [ ! -S \"$u\" ] && [ -S \"$s\" ]; then u=\"$s\"; fi; printf \"%s\\n\" \"$u\"'";

// Restarts of a forward that ended wait this long, doubling up to the maximum.
constexpr auto kFirstRetry = std::chrono::seconds(1);
// With runs that end quickly, the waits go 2, 4, 8, 10, 10 s, because supervise doubles before the
// first wait.
constexpr auto kMaxRetry = std::chrono::seconds(10);
// How often a forward whose channels fail asks the bench whether the manager's socket exists.
constexpr auto kProbeEvery = std::chrono::seconds(30);
// A forward that ran this long counts as having worked: the next wait starts short.
constexpr auto kWorkedFor = std::chrono::seconds(30);

// Bytes are taken as unsigned char, so space, every control byte and DEL count, while UTF-8 bytes
// above 0x7F pass; used to reject host, user and socket values.
bool hasBlankOrControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) {
        return c <= ' ' || c == 0x7F;
    });
}

// A name containing '/' is returned as it is, without an execute check. Otherwise each PATH entry
// is tried in order and the first executable wins; an empty entry means the current folder.
// Example: PATH "/opt/x::/usr/bin" tries /opt/x/ssh, ./ssh, /usr/bin/ssh. An empty result makes
// open() report that ssh was not found.
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// fork and exec without a shell. The child ends with the thread that started
// it (PR_SET_PDEATHSIG), so ssh never outlives a program that crashed.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int out,
            int err) {
    // argv points into the strings of `arguments` and is built before fork, so the child only
    // calls execv on it.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Taken before fork: if the parent died before prctl took effect, the child sees another
    // parent pid and exits at once instead of running on.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        ::_exit(127);
    }
    // /dev/null stands in for stdin and for any output stream passed as negative.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out >= 0 ? out : null, STDOUT_FILENO);
    ::dup2(err >= 0 ? err : null, STDERR_FILENO);
    // ssh keeps nothing of ours open (the library's connection, locks).
    ::close_range(3, ~0U, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Waits for the child up to the deadline; its status, or -1 (then it is killed).
int reap(pid_t pid, Clock::time_point deadline) {
    // Polls with WNOHANG every 20 ms instead of blocking, so the deadline can be enforced. EINTR
    // keeps looping; any other waitpid error gives -1 at once, without a kill.
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        // After SIGKILL a blocking wait reaps the child, so no zombie is left behind.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(20'000);
    }
}

// The whole file as text; empty when it cannot be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opened at its end, so tellg gives the size; only the last `most` bytes are read. Example: 20000
// bytes with most 8192 seeks to 11808. Empty for a missing or empty file. The text may start
// mid-line; callers use only its last line.
std::string readTail(const std::string& path, std::streamoff most) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    if (size <= 0) {
        return {};
    }
    in.seekg(std::max<std::streamoff>(0, size - most));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// CR is stripped so CRLF output works; blank lines are skipped. Example: "a\nb\r\n\n" gives "b";
// empty when no line has text.
std::string lastLine(const std::string& text) {
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

// Folders of programs that ended without cleaning up (killed by a signal):
// "vorn-remote-<pid>-XXXXXX" whose process is gone. Only what a tunnel puts
// there is removed, and the folder only when that leaves it empty.
void removeAbandonedFolders(const std::string& base) {
    DIR* folder = ::opendir(base.c_str());
    if (!folder) {
        return;
    }
    const std::string prefix = "vorn-remote-";
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // strtol stops at the '-' before the mkdtemp suffix, so it reads just the pid.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Skips a process that exists (kill succeeds) or whose state is unclear (EPERM and the
        // like); only a pid reported as ESRCH is cleaned up.
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        // Removes only the two names a tunnel creates; rmdir fails and keeps the folder when
        // anything else is inside.
        const std::string path = base + "/" + name;
        ::unlink((path + "/manager.sock").c_str());
        ::unlink((path + "/ssh.log").c_str());
        ::rmdir(path.c_str());
    }
    ::closedir(folder);
}

// lstat, so a symbolic link named like the socket does not count; true only for the socket itself.
bool isSocket(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

// Order: an optional user before the first '@', then the host up to the first ':' or a bracketed
// address, then an optional ':SOCKET'. Example: "lab@[fe80::1]:/run/m.sock" gives user lab, host
// fe80::1, socket /run/m.sock.
std::optional<RemoteBench> RemoteBench::parse(const std::string& text, std::string* error) {
    RemoteBench bench;
    std::string rest = text;
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        bench.user = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (bench.user.empty()) {
            *error = "--remote " + text + ": the user name before '@' is empty";
            return std::nullopt;
        }
    }
    // An unbracketed IPv6 address fails here: "fe80::1" gives host "fe80" and socket ":1", which
    // is rejected for not starting with '/'.
    size_t hostEnd = rest.find(':');
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            *error = "--remote " + text + ": no ']' after the '[' of an IPv6 address";
            return std::nullopt;
        }
        // The text between the brackets; "[]" gives an empty host, which is rejected below.
        bench.host = rest.substr(1, close - 1);
        hostEnd = close + 1;
        // After ']' only the end of the text or ':' may come.
        if (hostEnd < rest.size() && rest[hostEnd] != ':') {
            *error = "--remote " + text + ": only ':SOCKET' may follow the address in brackets";
            return std::nullopt;
        }
    } else {
        bench.host = rest.substr(0, hostEnd);
    }
    // "bench:" reaches this with nothing after ':', so the socket is empty and rejected.
    if (hostEnd != std::string::npos && hostEnd < rest.size()) {
        bench.socket = rest.substr(hostEnd + 1);
        if (bench.socket.empty() || bench.socket.front() != '/' ||
            bench.socket.find(':') != std::string::npos) {
            *error = "--remote " + text +
                     ": the socket after ':' must be an absolute path without ':'";
            return std::nullopt;
        }
    }
    if (bench.host.empty()) {
        *error = "--remote " + text + ": no host name";
        return std::nullopt;
    }
    // A leading '-' would make ssh read the value as an option.
    if (bench.host.front() == '-' || (!bench.user.empty() && bench.user.front() == '-')) {
        *error = "--remote " + text + ": a host or user name may not start with '-'";
        return std::nullopt;
    }
    if (hasBlankOrControl(bench.host) || hasBlankOrControl(bench.user) ||
        hasBlankOrControl(bench.socket) || bench.host.find('/') != std::string::npos) {
        *error = "--remote " + text + ": blanks, control characters or '/' in the host or user name";
        return std::nullopt;
    }
    return bench;
}

// Brackets are put back around any host holding ':', which only a bracketed address can have, so
// the result parses back to the same bench.
std::string RemoteBench::name() const {
    std::string text = user.empty() ? "" : user + "@";
    text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return socket.empty() ? text : text + ":" + socket;
}

// An empty VORN_SSH counts as unset; when nothing is found, m_program stays empty and open()
// fails.
SshTunnel::SshTunnel(RemoteBench bench) : m_bench(std::move(bench)) {
    const char* configured = std::getenv("VORN_SSH");
    m_program = findProgram(configured && *configured ? configured : "ssh");
}

// The prober is moved out under m_probeMutex and joined outside it, because probeRemoteSocket
// takes that mutex before it ends and would wait forever on a lock held here.
SshTunnel::~SshTunnel() {
    std::thread prober;
    {
        std::lock_guard lock(m_probeMutex);
        prober = std::move(m_prober);
    }
    if (prober.joinable()) {
        prober.join(); // at most the probe's 20 s
    }
    {
        // m_stopping is set under the same lock supervise checks, so supervise returns instead of
        // restarting, whether SIGTERM's exit or m_wake wakes it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM); // the supervisor reaps it
        }
    }
    m_wake.notify_all();
    if (m_supervisor.joinable()) {
        m_supervisor.join();
    }
    // Set only when makeLocalFolder succeeded.
    if (!m_folder.empty()) {
        ::unlink(m_localSocket.c_str());
        ::unlink(m_logPath.c_str());
        ::rmdir(m_folder.c_str());
    }
}

// Used when a forward never came up: at most 5 s of waiting, then SIGKILL.
void SshTunnel::stopForward(pid_t pid) {
    ::kill(pid, SIGTERM);
    reap(pid, Clock::now() + std::chrono::seconds(5)); // SIGKILL after that
}

// The local end lives in a folder only this user can enter, in the user's
// runtime folder when there is one; ssh creates the socket itself 0600.
bool SshTunnel::makeLocalFolder(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // The runtime folder is used only when it is absolute, a directory, owned by the effective
    // user and closed to group and others; otherwise TMPDIR, else /tmp.
    const bool ownRuntime = runtime && *runtime == '/' && ::stat(runtime, &info) == 0 &&
                            S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                            (info.st_mode & 077) == 0;
    const char* temporary = std::getenv("TMPDIR");
    std::string base = ownRuntime ? runtime : (temporary && *temporary ? temporary : "/tmp");
    removeAbandonedFolders(base);
    // The pid in the name is what removeAbandonedFolders checks later; mkdtemp replaces XXXXXX and
    // creates the folder for this user only.
    std::string pattern = base + "/vorn-remote-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *error = "cannot create a private folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    m_folder = pattern;
    m_localSocket = m_folder + "/manager.sock";
    m_logPath = m_folder + "/ssh.log";
    return true;
}

// Order: the program as argv[0], the fixed options, the caller's extras, "-l user", "--", the
// host; a remote command is appended after the host by the caller. BatchMode makes ssh fail
// instead of prompting. The ServerAlive pair gives up on a silent connection after about 5 × 3 =
// 15 s, which ends the forward so supervise can restart it.
std::vector<std::string> SshTunnel::sshArguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments{m_program,
                                       "-o", "BatchMode=yes",
                                       "-o", "ConnectTimeout=10",
                                       "-o", "ServerAliveInterval=5",
                                       "-o", "ServerAliveCountMax=3"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    if (!m_bench.user.empty()) {
        arguments.insert(arguments.end(), {"-l", m_bench.user});
    }
    // Whatever the host is called, ssh never reads it as an option.
    arguments.insert(arguments.end(), {"--", m_bench.host});
    return arguments;
}

// The reason is the last non-empty line ssh logged, followed by advice on setting up keys.
std::string SshTunnel::sshFailure(const std::string& log) const {
    const std::string said = lastLine(log);
    return "cannot reach " + m_bench.host + " over ssh" + (said.empty() ? "" : ": " + said) +
           "\nssh runs without asking for anything here (BatchMode): use a key that ssh-agent "
           "holds (ssh-add) or one without a passphrase, installed on the bench "
           "(ssh-copy-id " + m_bench.host + "), and accept the bench's host key once with 'ssh " +
           m_bench.host + "'.";
}

// The shell command's stdout goes to a pipe and ssh's stderr to the log. O_CLOEXEC keeps these
// descriptors out of the ssh processes other threads start; dup2 in the child clears it for
// stdout.
bool SshTunnel::askRemoteSocket(std::string* error) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *error = std::string("cannot start ssh: ") + std::strerror(errno);
        return false;
    }
    const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> arguments = sshArguments({"-T"});
    arguments.push_back(kWhichSocket);
    const pid_t pid = spawn(m_program, arguments, out[1], log);
    ::close(out[1]);
    // When the log cannot be opened, spawn sends stderr to /dev/null.
    if (log >= 0) {
        ::close(log);
    }
    // One deadline covers reading and reaping together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string answer;
    char buffer[512];
    // Reads until EOF, a poll timeout or error, or 4096 bytes.
    while (pid > 0 && answer.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // reap kills ssh if it is still running at the deadline.
    const int status = pid > 0 ? reap(pid, deadline) : -1;
    // 255 is ssh's own failure (connect, authentication), explained by its log; other non-zero
    // exits fall to the next message.
    if (pid < 0 || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        *error = sshFailure(readFile(m_logPath));
        return false;
    }
    // Only the last line counts, so earlier output lines are ignored.
    m_remoteSocket = lastLine(answer);
    // The path goes into "-L local:remote", so it must be absolute, without ':', blanks or control
    // characters.
    if (WEXITSTATUS(status) != 0 || m_remoteSocket.empty() || m_remoteSocket.front() != '/' ||
        m_remoteSocket.find(':') != std::string::npos || hasBlankOrControl(m_remoteSocket)) {
        *error = m_bench.host + " did not say where its manager's socket is; give it as --remote " +
                 m_bench.host + ":/path/to/vorn-manager.sock";
        return false;
    }
    return true;
}

// The log is truncated on each start, so problem() sees only this run. ExitOnForwardFailure makes
// ssh exit when it cannot bind the local socket; the bind mask gives the socket mode 0600. Returns
// -1 only when fork fails: a failed exec shows up as exit 127.
pid_t SshTunnel::startForward() {
    ::unlink(m_localSocket.c_str());
    const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawn(m_program,
                            sshArguments({"-N",
                                          // Failed channels are logged at this level;
                                          // problem() looks for them in the log.
                                          "-o", "LogLevel=INFO",
                                          "-o", "ExitOnForwardFailure=yes",
                                          "-o", "StreamLocalBindMask=0177",
                                          "-o", "StreamLocalBindUnlink=yes",
                                          "-L", m_localSocket + ":" + m_remoteSocket}),
                            -1, log);
    if (log >= 0) {
        ::close(log);
    }
    return pid;
}

// Polls every 20 ms: a reaped ssh means failure, an existing socket means ssh listens. After 30 s
// (30000 / 1000 in the message) the forward is stopped.
bool SshTunnel::waitUntilListening(pid_t pid, std::string* error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            *error = sshFailure(readFile(m_logPath));
            return false;
        }
        if (isSocket(m_localSocket)) {
            return true;
        }
        ::usleep(20'000);
    }
    stopForward(pid);
    *error = "ssh to " + m_bench.host + " did not set up the forward within " +
             std::to_string(kStartTimeoutMs / 1000) + " s";
    return false;
}

bool SshTunnel::open(std::string* error) {
    if (m_program.empty()) {
        *error = "ssh not found (install openssh-client, or name the program in VORN_SSH)";
        return false;
    }
    // The folder comes first because askRemoteSocket writes its log into it.
    if (!makeLocalFolder(error)) {
        return false;
    }
    m_remoteSocket = m_bench.socket;
    if (m_remoteSocket.empty() && !askRemoteSocket(error)) {
        return false;
    }
    const pid_t pid = startForward();
    if (pid < 0) {
        *error = std::string("cannot start ssh: ") + std::strerror(errno);
        return false;
    }
    if (!waitUntilListening(pid, error)) {
        return false;
    }
    {
        // m_pid is published under m_mutex before the supervisor starts, so supervise reads this
        // pid. A failed open starts no supervisor; the destructor still removes the folder.
        std::lock_guard lock(m_mutex);
        m_pid = pid;
    }
    m_supervisor = std::thread(&SshTunnel::supervise, this);
    return true;
}

// supervise changes m_pid from its own thread, hence the lock.
pid_t SshTunnel::sshPid() {
    std::lock_guard lock(m_mutex);
    return m_pid;
}

std::string SshTunnel::problem() {
    const bool running = sshPid() > 0;
    const std::string log = readTail(m_logPath, 8192);
    if (!running) {
        const std::string said = lastLine(log);
        return "ssh to " + m_bench.host + " ended" + (said.empty() ? "" : ": " + said);
    }
    // ssh runs; each connection through the forward asks the bench's sshd for a channel to the
    // manager's socket. sshd refuses one it may not forward with the same words as one to a
    // socket that does not exist, so a probe on the bench tells them apart.
    if (log.find("open failed") == std::string::npos) {
        return {};
    }
    std::lock_guard lock(m_probeMutex);
    const auto now = Clock::now();
    // At most one probe per 30 s and never two at once; a default m_lastProbe means no probe has
    // run yet.
    if (!m_probing && (m_lastProbe == Clock::time_point{} || now - m_lastProbe >= kProbeEvery)) {
        m_probing = true;
        m_lastProbe = now;
        // The finished thread is joined first, because assigning to a joinable std::thread
        // terminates the program.
        if (m_prober.joinable()) {
            m_prober.join(); // ended: m_probing was false
        }
        m_prober = std::thread(&SshTunnel::probeRemoteSocket, this);
    }
    // Empty until a probe has seen the socket, so the first calls while channels fail return
    // nothing.
    if (!m_socketSeen) {
        return {};
    }
    return "the manager's socket " + m_remoteSocket + " exists on " + m_bench.host +
           ", but ssh cannot reach the manager through it: the bench's sshd_config must allow "
           "the forward (AllowStreamLocalForwarding, and AllowTcpForwarding, which covers it "
           "too), the user must be allowed to connect to the socket, and the manager that made "
           "it must still run";
}

// Whether the manager's socket is there, asked in a session of its own: exit status 0 or 1.
void SshTunnel::probeRemoteSocket() {
    // Wrapped in single quotes for the bench's shell, each ' becoming '\''; example: a'b becomes
    // 'a'\''b'.
    std::string quoted = "'";
    for (const char c : m_remoteSocket) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    std::vector<std::string> arguments = sshArguments({"-T"});
    arguments.push_back("test -S " + quoted);
    const pid_t pid = spawn(m_program, arguments, -1, -1);
    // Up to 20 s. Exit 0 means the socket exists, 1 that it does not; ssh's 255, a timeout or a
    // signal leave m_socketSeen as it was.
    const int status = pid > 0 ? reap(pid, Clock::now() + std::chrono::seconds(20)) : -1;
    std::lock_guard lock(m_probeMutex);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        m_socketSeen = WEXITSTATUS(status) == 0;
    }
    // Cleared under the lock, so problem() may start the next probe.
    m_probing = false;
}

// Waits for the forward to end and starts it again, until the tunnel closes.
// Meanwhile the library finds nothing on the local socket and answers 1002.
void SshTunnel::supervise() {
    auto retry = kFirstRetry;
    auto started = Clock::now();
    while (true) {
        pid_t pid;
        {
            std::lock_guard lock(m_mutex);
            pid = m_pid;
        }
        int status = 0;
        // Blocks on the current child, retrying on EINTR; a pid of -1 (startForward failed) skips
        // the wait, so a failed spawn also goes through the retry delay.
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::unique_lock lock(m_mutex);
        // The destructor's SIGTERM ends the wait with m_stopping already set.
        if (m_stopping) {
            return;
        }
        // -1 lets sshPid() and problem() see that no ssh runs.
        m_pid = -1;
        ::unlink(m_localSocket.c_str());
        // A run measured from its start (from supervise's start the first time) of at least 30 s
        // resets the delay to 1 s; otherwise it doubles, capped at 10 s.
        retry = Clock::now() - started >= kWorkedFor ? kFirstRetry : std::min(retry * 2, kMaxRetry);
        // The predicate returns true when the destructor stopped the tunnel during the wait.
        if (m_wake.wait_for(lock, retry, [this] { return m_stopping; })) {
            return;
        }
        started = Clock::now();
        // Started while m_mutex is held, so the destructor either sees this pid and kills it or
        // already set m_stopping.
        m_pid = startForward();
    }
}

} // namespace vorn
