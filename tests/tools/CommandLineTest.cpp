// The programs share one command-line convention: --help and --version on stdout with
// exit 0, usage errors as one message in the same words on stderr with exit 2, values as
// --opt=value or --opt value, names never abbreviated, numbers range-checked, conflicting
// options and options that do nothing alone refused. One table runs against all three
// programs; each program's own options have a table of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The test's own environment, which RunProgram copies without the display variables.
extern char** environ;

namespace {

// exitCode stays -1 when the program could not be spawned; a program ended by a signal gets 128
// plus the signal number.
struct TRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Whole file as one string, empty when the file cannot be opened.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a program without a display or a forced platform, so the result does not depend on
// the session the tests run in.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // Copies every environment entry except DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM;
    // rfind(prefix, 0) == 0 tests whether the entry starts with the prefix.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    // argv[0] is the program path itself, which posix_spawn runs as given, with no PATH search.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // The char pointers point into all and env, which stay alive until this function returns,
    // after the child has been spawned.
    std::vector<char*> argv, envp;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // mkdtemp fills in the XXXXXX in place and makes a fresh folder for each run, so runs in
    // parallel never share output files. When it fails, the returned TRun has exit code -1, which
    // no case expects.
    char dir[] = "/tmp/vorn-cmdline-XXXXXX";
    if (!::mkdtemp(dir))
        return {};
    const std::string outPath = std::string(dir) + "/out", errPath = std::string(dir) + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout and stderr go to files, not pipes, and are read only after waitpid, so the child
    // never blocks on output that nobody reads.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    TRun run;
    // When spawning fails, exitCode stays -1 and Check reports it against whatever stderr holds.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // For example, a program killed by SIGSEGV (11) reports 139, as a shell would.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The files are read before they are unlinked; rmdir succeeds once both are gone.
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    ::rmdir(dir);
    return run;
}

// One table row: the arguments, the expected exit code, and a text fragment that must appear in
// the output.
struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int ExitCode;
    const char* Expected; // in stdout for exit code 0, else in stderr
};

// Path is where the test runs the program; Name is what its messages must begin with.
struct TProgram {
    const char* Name;
    const char* Path;
};

// The paths are macros that expand to string literals, like VORN_VERSION in the tables below.
const TProgram kClient{"vorn-client", VORN_CLIENT_PROGRAM};
const TProgram kManager{"vorn-manager", VORN_MANAGER_PROGRAM};
const TProgram kMonitor{"vorn-status-display", VORN_MONITOR_PROGRAM};
const TProgram kLinNode{"vorn-lin-node", VORN_LIN_NODE_PROGRAM};

// Exit 0 expects the fragment on stdout. Any other exit expects it on stderr, with stdout empty.
// Exit 2 also checks the format: stderr starts with "NAME: " and everything after its first line
// is exactly the --help pointer, so the message is one line. For vorn-client --bogus the whole of
// stderr is: vorn-client: unknown option "--bogus", newline, Try 'vorn-client --help' for more
// information., newline.
void Check(const TProgram& program, const TCase& c) {
    const TRun run = RunProgram(program.Path, c.Args);
    EXPECT_EQ(run.exitCode, c.ExitCode) << run.err;
    if (c.ExitCode == 0) {
        EXPECT_NE(run.out.find(c.Expected), std::string::npos) << run.out;
    } else {
        EXPECT_NE(run.err.find(c.Expected), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    if (c.ExitCode == 2) {
        // One line that names the program, then the pointer to --help.
        const std::string expected = std::string(program.Name) + ": " + c.Expected;
        // rfind(x, 0) == 0 checks that stderr begins with the program's name and a colon.
        EXPECT_EQ(run.err.rfind(program.Name + std::string(": "), 0), 0u) << run.err;
        // find('\n') + 1 skips the first line; with no newline at all, npos + 1 wraps to 0, the
        // whole text is compared, and the check fails.
        EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
                  std::string("Try '") + program.Name + " --help' for more information.\n")
            << run.err;
    }
}

// The wording every program uses for the same mistake.
const TCase kSharedCases[] = {
    {"Help", {"--help"}, 0, "Usage: "},
    {"ShortHelp", {"-h"}, 0, "Usage: "},
    {"Version", {"--version"}, 0, " " VORN_VERSION},
    {"UnknownOption", {"--bogus"}, 2, "unknown option \"--bogus\""},
    {"UnknownOptionWithValue", {"--bogus=1"}, 2, "unknown option \"--bogus\""},
    {"UnknownShortOption", {"-x"}, 2, "unknown option \"-x\""},
    {"Abbreviation", {"--hel"}, 2, "unknown option \"--hel\" (did you mean --help?)"},
    {"AmbiguousAbbreviation", {"--s"}, 2, "unknown option \"--s\""},
    {"ValueForAFlag", {"--help=1"}, 2, "--help takes no value"},
    {"MissingValue", {"--socket"}, 2, "--socket needs a value"},
    {"EmptyValue", {"--socket="}, 2, "invalid value \"\" for --socket"},
    {"StrayArgument", {"extra"}, 2, "unexpected argument \"extra\""},
    {"ArgumentAfterOptionsEnd", {"--", "--help"}, 2, "unexpected argument \"--help\""},
};

// The parameter pairs a program with a shared case. Combine runs every shared case against the
// client, the manager and the status display; the LIN node is checked only by its own table.
class SharedCommandLine : public testing::TestWithParam<std::tuple<TProgram, TCase>> {};

TEST_P(SharedCommandLine, SpeaksWithOneVoice) {
    Check(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// gtest names may hold only letters, digits and underscores, so the dashes are dropped from the
// program name: vorn-client with UnknownOption gives vornclient_UnknownOption.
INSTANTIATE_TEST_SUITE_P(Cases, SharedCommandLine,
                         testing::Combine(testing::Values(kClient, kManager, kMonitor),
                                          testing::ValuesIn(kSharedCases)),
                         [](const auto& info) {
                             std::string program = std::get<0>(info.param).Name;
                             std::erase(program, '-');
                             return program + "_" + std::get<1>(info.param).Name;
                         });

// One fixture per program, so each table gets a suite of its own and the same case name can appear
// in several tables.
class ClientCommandLine : public testing::TestWithParam<TCase> {};
class ManagerCommandLine : public testing::TestWithParam<TCase> {};
class MonitorCommandLine : public testing::TestWithParam<TCase> {};
class LinNodeCommandLine : public testing::TestWithParam<TCase> {};

TEST_P(ClientCommandLine, FollowsTheConvention) {
    Check(kClient, GetParam());
}
TEST_P(ManagerCommandLine, FollowsTheConvention) {
    Check(kManager, GetParam());
}
TEST_P(MonitorCommandLine, FollowsTheConvention) {
    Check(kMonitor, GetParam());
}
TEST_P(LinNodeCommandLine, FollowsTheConvention) {
    Check(kLinNode, GetParam());
}

// The case's Name becomes the test name, so names must be unique within a table and made of
// letters, digits and underscores only.
std::string CaseName(const testing::TestParamInfo<TCase>& info) {
    return info.param.Name;
}

// Client rows: numbers that are not finite, out of range, or followed by text are refused, and so
// are options that need another option or exclude one. The last two rows pass every check and fail
// at run time with exit 1, using a socket path that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientCommandLine,
    testing::Values(
        TCase{"SendRateNan", {"--send-rate", "nan"}, 2, "invalid value \"nan\" for --send-rate"},
        TCase{"SendRateInf", {"--send-rate=inf"}, 2, "invalid value \"inf\" for --send-rate"},
        TCase{"SendRateTiny", {"--send-rate", "1e-300"}, 2, "for --send-rate"},
        TCase{"SendRateBelowMinimum", {"--send-rate=1e-7"}, 2, "for --send-rate"},
        TCase{"SendRateTooHigh", {"--send-rate", "20000"}, 2, "for --send-rate"},
        TCase{"SendRateNegative", {"--send-rate", "-1"}, 2, "for --send-rate"},
        TCase{"DurationNan", {"--duration", "nan"}, 2, "invalid value \"nan\" for --duration"},
        TCase{"DurationInf", {"--duration=inf"}, 2, "for --duration"},
        TCase{"DurationTiny", {"--duration", "1e-7"}, 2, "for --duration"},
        TCase{"DurationZero", {"--duration", "0"}, 2, "for --duration"},
        TCase{"DurationTrailingText", {"--duration", "5s"}, 2, "for --duration"},
        TCase{"FrameIdTooLarge", {"--frame-id=64"}, 2, "for --frame-id"},
        TCase{"BitrateOutOfRange", {"--bitrate", "70000"}, 2, "for --bitrate"},
        TCase{"BitrateTooLow", {"--bitrate", "999"}, 2, "for --bitrate"},
        TCase{"HandleZero", {"--connect", "0"}, 2, "for --connect"},
        TCase{"HandleNotANumber", {"--connect=one"}, 2, "for --connect"},
        TCase{"StatusFramesValue", {"--status-frames", "yes"}, 2, "for --status-frames"},
        TCase{"PlugMalformed", {"--plug", "1:2"}, 2, "for --plug"},
        TCase{"StrayArgument", {"--state", "extra"}, 2, "unexpected argument \"extra\""},
        TCase{"MasterAndSlave",
              {"--connect", "1", "--master", "--slave"},
              2,
              "--master and --slave exclude each other"},
        TCase{"MasterWithoutBitrate",
              {"--connect", "1", "--master", "--bitrate", "0"},
              2,
              "needs a bit rate"},
        // Options that would silently do nothing are refused with the reason.
        TCase{"SendRateWithoutConnect",
              {"--send-rate", "10"},
              2,
              "--send-rate needs --connect (it acts on the connected channels)"},
        TCase{"MasterWithoutConnect", {"--master"}, 2, "--master needs --connect"},
        TCase{"StatusFramesWithoutConnect", {"--status-frames=on"}, 2, "needs --connect"},
        TCase{"BitrateWithoutMode",
              {"--connect", "1", "--bitrate", "10400"},
              2,
              "--bitrate needs --master or --slave"},
        TCase{"FrameIdWithoutSendRate",
              {"--connect", "1", "--master", "--frame-id", "5"},
              2,
              "--frame-id needs --send-rate"},
        TCase{"ControlRequestWithClientOptions",
              {"--state", "--connect", "1", "--master"},
              2,
              "--connect belongs to a client"},
        TCase{"ClientOptionBeforeControlRequest",
              {"--print-frames", "--unplug=3"},
              2,
              "--print-frames belongs to a client"},
        // Recording and replay.
        TCase{"TargetTimeWithoutRecord",
              {"--connect", "1", "--target-time"},
              2,
              "--target-time goes with --record"},
        TCase{"ReplayMapWithoutReplay",
              {"--connect", "1", "--replay-map", "lin1=1"},
              2,
              "--replay-map goes with --replay"},
        TCase{"ReplayMapMalformed",
              {"--connect", "1", "--replay", "x.log", "--replay-map", "lin1=3,lin2"},
              2,
              "invalid value \"lin1=3,lin2\" for --replay-map"},
        TCase{"ReplayMapHandleZero",
              {"--connect", "1", "--replay", "x.log", "--replay-map", "lin1=0"},
              2,
              "for --replay-map"},
        TCase{"ReplayMapTwice",
              {"--connect", "1", "--replay", "x.log", "--replay-map", "lin1=3,lin1=4"},
              2,
              "for --replay-map"},
        // Schedules, filters and description files.
        TCase{"FilterBackwards", {"--connect", "1", "--filter", "9-3"}, 2,
              "invalid value \"9-3\" for --filter"},
        TCase{"FilterBeyondIds", {"--connect", "1", "--filter", "0-64"}, 2, "for --filter"},
        TCase{"FilterWithoutConnect", {"--filter", "1-2"}, 2, "--filter needs --connect"},
        TCase{"ScheduleWithoutMaster", {"--connect", "1", "--schedule", "s.txt"}, 2,
              "--schedule needs --master (only a master runs a schedule)"},
        TCase{"ScheduleWithSendRate",
              {"--connect", "1", "--master", "--schedule", "s.txt", "--send-rate", "5"}, 2,
              "--schedule and --send-rate exclude each other"},
        TCase{"ScheduleAndTable",
              {"--connect", "1", "--master", "--schedule", "s.txt", "--ldf", "a.ldf",
               "--schedule-table", "T"},
              2, "--schedule and --schedule-table exclude each other"},
        TCase{"TableWithoutLdf", {"--connect", "1", "--master", "--schedule-table", "T"}, 2,
              "--schedule-table needs --ldf (it names something in that file)"},
        TCase{"LdfAlone", {"--connect", "1", "--ldf", "a.ldf"}, 2,
              "--ldf needs --schedule-table, --node or --print-frames"},
        TCase{"MissingScheduleFile",
              {"--socket", "/nonexistent/vorn.sock", "--connect", "1", "--master", "--schedule",
               "/nonexistent/s.txt"},
              1, "cannot read /nonexistent/s.txt"},
        TCase{"NoManager",
              {"--socket", "/nonexistent/vorn.sock", "--state"},
              1,
              "the manager is not running"}),
    CaseName);

// Manager rows: a count of 0 is refused with its range, 1 to 1000000, in the message, and a group
// that does not exist is a usage error (exit 2), not a run-time failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerCommandLine,
    testing::Values(TCase{"MissingConfig", {"--config"}, 2, "--config needs a value"},
                    TCase{"ConnectionLimitNotACount",
                          {"--max-process-connections", "0"},
                          2,
                          "invalid value \"0\" for --max-process-connections (expected a number "
                          "from 1 to 1000000)"},
                    TCase{"UnknownGroup",
                          {"--group=vorn-no-such-group", "--socket", "/tmp/unused.sock"},
                          2,
                          "there is no group \"vorn-no-such-group\""}),
    CaseName);

// Monitor rows: NoDisplay depends on RunProgram removing DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM, so with no -platform option the program finds no window system and exits 1.
// "/L:FR" is the joined form of -l, and the message names its value, FR.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorCommandLine,
    testing::Values(
        TCase{"Help", {"--help"}, 0, "--screenshot FILE"},
        // The toolkit's own options are taken, not reported, and need no display here.
        TCase{"VersionWithToolkitOptions",
              {"--version", "-platform", "offscreen", "-geometry", "640x480+0+0", "-style",
               "Fusion", "-reverse"},
              0,
              "vorn-status-display " VORN_VERSION},
        TCase{"MissingLanguage", {"-l"}, 2, "-l needs a value"},
        TCase{"UnknownLanguage", {"-l", "xx"}, 2, "invalid value \"xx\" for -l (expected de or en)"},
        TCase{"UnknownLanguageJoined", {"/L:FR"}, 2, "invalid value \"FR\" for -l"},
        // A value that looks like the language switch is still the value of its option.
        TCase{"ScreenshotNamedLikeTheSwitch",
              {"--version", "--screenshot", "/lib.png"},
              0,
              "vorn-status-display " VORN_VERSION},
        TCase{"ToolkitOptionJoined", {"-platform=offscreen"}, 2, "unknown option \"-platform\""},
        TCase{"ToolkitOptionMissingValue", {"-style"}, 2, "-style needs a value"},
        TCase{"ScreenshotTwice",
              {"--screenshot=a.png", "--screenshot", "b.png"},
              2,
              "--screenshot given more than once"},
        // The picture cannot be written: a failure, reported, not a silent success.
        TCase{"UnwritableScreenshot",
              {"-platform", "offscreen", "--screenshot", "/nonexistent/vorn/window.png"},
              1,
              "cannot write the screenshot"},
        TCase{"NoDisplay", {}, 1, "cannot connect to the window system"},
        TCase{"UnknownPlatform", {"-platform", "bogus"}, 1, "cannot connect to the window system"}),
    CaseName);

// The test node: the shared words, and its numbers checked instead of thrown on.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinNodeCommandLine,
    testing::Values(
        TCase{"Help", {"--help"}, 0, "Usage: vorn-lin-node --link PATH"},
        TCase{"Version", {"-v"}, 0, "vorn-lin-node " VORN_VERSION},
        TCase{"UnknownOption", {"--bogus=1"}, 2, "unknown option \"--bogus\""},
        TCase{"NoLink", {}, 2, "--link is required"},
        TCase{"MissingLink", {"--link"}, 2, "--link needs a value"},
        TCase{"ResponseIdTooHigh",
              {"--link=/tmp/unused", "--respond", "0x40=00"},
              2,
              "invalid value \"0x40=00\" for --respond"},
        TCase{"ClassicNotANumber",
              {"--link=/tmp/unused", "--classic", "x"},
              2,
              "invalid value \"x\" for --classic"},
        TCase{"ClassicIdTooHigh",
              {"--link=/tmp/unused", "--classic=64"},
              2,
              "invalid value \"64\" for --classic"},
        TCase{"LateNegative",
              {"--link=/tmp/unused", "--late-ms", "-5"},
              2,
              "invalid value \"-5\" for --late-ms"}),
    CaseName);

} // namespace
