// The manager as a service: who may connect when it serves a group, the readiness report to
// the service manager, the shared socket's mode and group, and log lines for the journal.
#include "manager/LogWriter.h"
#include "manager/PeerAccess.h"
#include "manager/SystemdNotify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that posix_spawn can pass this process's environment to the manager, including the
// NOTIFY_SOCKET and JOURNAL_STREAM values the tests set just before spawning.
extern char** environ;

namespace vorn {
namespace {

// The manager's own uid is 1000 in every case. That uid and root are admitted whether or not a
// group is served. With no group served, another user is refused even when its groups include 990.
// With group 990 served, a match on either the primary gid or any supplementary gid admits the
// peer.
TEST(PeerAccessTest, AGroupAdmitsItsMembersOnly) {
    constexpr gid_t kVorn = 990;
    const struct {
        const char* what;
        PeerCredentials peer;
        std::optional<gid_t> group;
        bool allowed;
    } cases[] = {
        {"same user", {1000, 1000, {}}, std::nullopt, true},
        {"root", {0, 0, {}}, std::nullopt, true},
        {"other user, no group served", {1001, kVorn, {kVorn}}, std::nullopt, false},
        {"member by primary group", {1001, kVorn, {}}, kVorn, true},
        {"member by supplementary group", {1001, 100, {20, kVorn}}, kVorn, true},
        {"not a member", {1001, 100, {20, 24}}, kVorn, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPeerAllowed(c.peer, 1000, c.group), c.allowed) << c.what;
    }
}

TEST(PeerAccessTest, ReadsTheKernelsViewOfThePeer) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The socket pair's peer is this very process, so the kernel's answer must match the test's
    // own effective ids.
    const std::optional<PeerCredentials> peer = readPeerCredentials(fds[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->gid, ::getegid());
    // The first getgroups call only counts the groups. The second fills them, and its return value
    // trims the vector to what was actually written.
    std::vector<gid_t> own(static_cast<size_t>(::getgroups(0, nullptr)));
    own.resize(static_cast<size_t>(::getgroups(static_cast<int>(own.size()), own.data())));
    // Only containment is checked: each of the process's groups must appear in the peer's list,
    // and the peer's list may hold more.
    for (gid_t g : own) {
        EXPECT_NE(std::find(peer->groups.begin(), peer->groups.end(), g), peer->groups.end()) << g;
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

// A datagram socket standing in for the service manager's notification socket.
class NotifySocket {
public:
    // Bind errors are not checked; if binding fails, receive later just times out and returns an
    // empty string.
    explicit NotifySocket(const std::string& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most sun_path minus one bytes are copied, so the zero-initialised address always
        // keeps a terminating NUL.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // Unlinking the path lets a later NotifySocket bind the same path again. The journal test
    // builds one per loop pass at m_dir + "/notify", and the second bind would fail if the file
    // were left behind.
    ~NotifySocket() {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    // The next message, or empty when none arrives within the timeout.
    std::string receive(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        // A timeout (0) and an error (-1) both end up as the empty string.
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        char buffer[512];
        // recv on a datagram socket drops whatever exceeds the 512-byte buffer.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    std::string m_path;
    int m_fd = -1;
};

// Each test gets its own temporary directory. A manager that is still running at the end is
// stopped with SIGTERM and reaped.
class ServiceTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-service-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // m_manager stays -1 unless a spawn succeeded. Tests that reap the manager themselves
        // reset it to -1, so it is not signalled twice.
        if (m_manager > 0) {
            ::kill(m_manager, SIGTERM);
            ::waitpid(m_manager, nullptr, 0);
        }
        std::filesystem::remove_all(m_dir);
    }
    // STDERR_FILE: where the manager's stderr goes (empty: this process's stderr).
    void startManager(const std::vector<std::string>& args, const std::string& stderrFile = {}) {
        // The build-time program path is both argv[0] and the file posix_spawn runs; no PATH
        // search is made.
        std::vector<std::string> all{VORN_MANAGER_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of `all`, which live until the spawn has returned.
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file is opened without O_CREAT, so it must already exist; the journal test creates
        // it first.
        if (!stderrFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                             O_WRONLY | O_APPEND, 0);
        // A failing ASSERT here returns only from this helper, not from the calling test.
        ASSERT_EQ(posix_spawn(&m_manager, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string m_dir;
    pid_t m_manager = -1;
};

TEST_F(ServiceTest, NoNotificationOutsideAService) {
    ::unsetenv("NOTIFY_SOCKET");
    // With NOTIFY_SOCKET unset, and then with a relative path, no report is sent and the call
    // returns false.
    EXPECT_FALSE(notifyServiceManager("READY=1"));
    ::setenv("NOTIFY_SOCKET", "relative/path", 1);
    EXPECT_FALSE(notifyServiceManager("READY=1"));
    ::unsetenv("NOTIFY_SOCKET");
}

TEST_F(ServiceTest, ReportsReadyOnceTheSocketAcceptsConnections) {
    NotifySocket notify(m_dir + "/notify");
    const std::string socketPath = m_dir + "/manager.sock";
    ::setenv("NOTIFY_SOCKET", (m_dir + "/notify").c_str(), 1);
    startManager({"--socket", socketPath});
    ::unsetenv("NOTIFY_SOCKET");

    const std::string ready = notify.receive(20000);
    // rfind(..., 0) == 0 tests for a prefix, so extra fields after "READY=1\n" are allowed.
    EXPECT_EQ(ready.rfind("READY=1\n", 0), 0u) << ready;
    struct stat info {};
    ASSERT_EQ(::stat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // With no group served, the socket is for its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ::kill(m_manager, SIGTERM);
    // After SIGTERM the next datagram must be exactly STOPPING=1, nothing more.
    EXPECT_EQ(notify.receive(20000), "STOPPING=1");
}

TEST_F(ServiceTest, AGroupSocketIsSharedWithTheGroup) {
    const group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    NotifySocket notify(m_dir + "/notify");
    const std::string socketPath = m_dir + "/shared.sock";
    ::setenv("NOTIFY_SOCKET", (m_dir + "/notify").c_str(), 1);
    // The `--socket=` form is used here and the separate-argument form elsewhere, so both
    // spellings are exercised.
    startManager({"--socket=" + socketPath, "--group", own->gr_name});
    ::unsetenv("NOTIFY_SOCKET");

    ASSERT_EQ(notify.receive(20000).rfind("READY=1", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(socketPath.c_str(), &info), 0);
    // Serving a group opens the socket to that group (0660) and sets its gid to the group; the
    // test uses its own effective group.
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, ::getegid());
}

// isJournalStream compares "dev:ino" with what fstat reports for the fd, and only an exact match
// counts. An extra digit, a wrong device, a trailing character, a missing inode, an empty string
// and a null pointer are all refused.
TEST(LogWriterTest, OnlyTheStreamJournalStreamNamesIsTheJournal) {
    char path[] = "/tmp/vorn-journal-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    const std::string dev = std::to_string(info.st_dev), ino = std::to_string(info.st_ino);
    const struct {
        std::string value;
        bool journal;
    } cases[] = {
        {dev + ":" + ino, true},       {dev + ":" + ino + "1", false}, {"1:" + ino, false},
        {dev + ":" + ino + "x", false}, {dev, false},                   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isJournalStream(fd, c.value.c_str()), c.journal) << c.value;
    EXPECT_FALSE(isJournalStream(fd, nullptr));
    ::close(fd);
    ::unlink(path);
}

TEST_F(ServiceTest, LinesToTheJournalCarryPrioritiesInsteadOfStampAndName) {
    // The true pass names the log file's own dev:ino, which is also the manager's stderr. The
    // false pass uses the inode plus one, which names some other stream.
    for (const bool journal : {true, false}) {
        const std::string logPath = m_dir + "/log" + std::to_string(journal);
        // Creates the empty file that the O_APPEND open in startManager needs, and that stat
        // reads.
        std::ofstream(logPath).close();
        struct stat info {};
        ASSERT_EQ(::stat(logPath.c_str(), &info), 0);
        // Not the journal: JOURNAL_STREAM names a stream other than the manager's stderr.
        const std::string stream = std::to_string(info.st_dev) + ":" +
                                   std::to_string(journal ? info.st_ino : info.st_ino + 1);
        NotifySocket notify(m_dir + "/notify");
        const std::string socketPath = m_dir + "/journal.sock";
        ::setenv("NOTIFY_SOCKET", (m_dir + "/notify").c_str(), 1);
        ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
        startManager({"--socket", socketPath}, logPath);
        ::unsetenv("JOURNAL_STREAM");
        ::unsetenv("NOTIFY_SOCKET");
        ASSERT_EQ(notify.receive(20000).rfind("READY=1", 0), 0u);
        ::kill(m_manager, SIGTERM);
        ::waitpid(m_manager, nullptr, 0);
        // Already reaped here, so TearDown must not signal the pid again.
        m_manager = -1;

        std::stringstream text;
        text << std::ifstream(logPath).rdbuf();
        // The leading newline lets the first line match the "\n<6>" style patterns as well.
        const std::string log = "\n" + text.str();
        if (journal) {
            EXPECT_NE(log.find("\n<6>device 1 "), std::string::npos) << log;
            EXPECT_NE(log.find("\n<5>serving " + socketPath + " "), std::string::npos) << log;
            EXPECT_NE(log.find("\n<5>stopping on "), std::string::npos) << log;
            EXPECT_EQ(log.find("vorn-manager:"), std::string::npos) << log;
            for (size_t line = 0; (line = log.find('\n', line)) + 1 < log.size(); ++line)
                EXPECT_EQ(log[line + 1], '<') << log;
        } else {
            // Outside the journal, each line carries the program name with a colon after a stamp,
            // and no priority prefix.
            EXPECT_NE(log.find(" vorn-manager: serving " + socketPath + " "), std::string::npos)
                << log;
            EXPECT_EQ(log.find("<5>"), std::string::npos) << log;
        }
    }
}

} // namespace
} // namespace vorn
