// The three programs share one command-line convention: --help and --version on stdout with
// exit 0, usage errors as one message on stderr with exit 2, values as --opt=value or
// --opt value, numbers range-checked, conflicting options refused. Each program has a table.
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

extern char** environ;

namespace {

struct TRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a program without a display or a forced platform, so the result does not depend on
// the session the tests run in.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    char dir[] = "/tmp/vorn-cmdline-XXXXXX";
    if (!::mkdtemp(dir))
        return {};
    const std::string outPath = std::string(dir) + "/out", errPath = std::string(dir) + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    TRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    ::rmdir(dir);
    return run;
}

struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int ExitCode;
    const char* Expected; // in stdout for exit code 0, else in stderr
};

class CommandLine : public testing::TestWithParam<TCase> {
protected:
    void Check(const std::string& program) {
        const TCase& c = GetParam();
        const TRun run = RunProgram(program, c.Args);
        EXPECT_EQ(run.exitCode, c.ExitCode) << run.err;
        if (c.ExitCode == 0) {
            EXPECT_NE(run.out.find(c.Expected), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.err.find(c.Expected), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
        if (c.ExitCode == 2) {
            EXPECT_NE(run.err.find("--help' for more information"), std::string::npos) << run.err;
        }
    }
};

std::string CaseName(const testing::TestParamInfo<TCase>& info) {
    return info.param.Name;
}

class ClientCommandLine : public CommandLine {};
class ManagerCommandLine : public CommandLine {};
class MonitorCommandLine : public CommandLine {};

TEST_P(ClientCommandLine, FollowsTheConvention) {
    Check(VORN_CLIENT_PROGRAM);
}
TEST_P(ManagerCommandLine, FollowsTheConvention) {
    Check(VORN_MANAGER_PROGRAM);
}
TEST_P(MonitorCommandLine, FollowsTheConvention) {
    Check(VORN_MONITOR_PROGRAM);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientCommandLine,
    testing::Values(
        TCase{"Help", {"--help"}, 0, "Usage: vorn-client"},
        TCase{"Version", {"--version"}, 0, "vorn-client " VORN_VERSION},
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
        TCase{"MissingValue", {"--name"}, 2, "--name needs a value"},
        TCase{"EmptySocket", {"--socket="}, 2, "for --socket"},
        TCase{"UnknownOption", {"--frobnicate=1"}, 2, "unknown option \"--frobnicate\""},
        TCase{"UnknownShortOption", {"-x"}, 2, "unknown option \"-x\""},
        TCase{"StrayArgument", {"--state", "extra"}, 2, "unexpected argument \"extra\""},
        TCase{"MasterAndSlave", {"--master", "--slave"}, 2, "exclude each other"},
        TCase{"MasterWithoutBitrate", {"--master", "--bitrate", "0"}, 2, "needs a bit rate"},
        TCase{"ControlRequestWithClientOptions",
              {"--state", "--connect", "1", "--master"},
              2,
              "--connect belongs to a client"},
        TCase{"ClientOptionBeforeControlRequest",
              {"--print-frames", "--unplug=3"},
              2,
              "--print-frames belongs to a client"},
        TCase{"NoManager",
              {"--socket", "/nonexistent/vorn.sock", "--state"},
              1,
              "the manager is not running"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerCommandLine,
    testing::Values(TCase{"Help", {"-h"}, 0, "Usage: vorn-manager"},
                    TCase{"Version", {"--version"}, 0, "vorn-manager " VORN_VERSION},
                    TCase{"UnknownOption", {"--frobnicate"}, 2, "unknown option \"--frobnicate\""},
                    TCase{"MissingValue", {"--config"}, 2, "--config needs a value"},
                    TCase{"EmptyValue", {"--socket="}, 2, "--socket needs a non-empty value"},
                    TCase{"StrayArgument", {"extra"}, 2, "unexpected argument \"extra\""},
                    TCase{"ConnectionLimitNotACount",
                          {"--max-process-connections", "0"},
                          2,
                          "--max-process-connections needs a number from 1 to 1000000"},
                    TCase{"UnknownGroup",
                          {"--group=vorn-no-such-group", "--socket", "/tmp/unused.sock"},
                          2,
                          "there is no group \"vorn-no-such-group\""}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorCommandLine,
    testing::Values(
        TCase{"Help", {"--help"}, 0, "--screenshot <file>"},
        TCase{"Version", {"--version"}, 0, "vorn-status-display " VORN_VERSION},
        // The toolkit's own options are taken, not reported, and need no display here.
        TCase{"VersionWithToolkitOptions",
              {"--version", "-platform", "offscreen", "-geometry", "640x480+0+0", "-style",
               "Fusion", "-reverse"},
              0,
              "vorn-status-display " VORN_VERSION},
        TCase{"UnknownOption", {"--frobnicate"}, 2, "Unknown option 'frobnicate'"},
        TCase{"MissingLanguage", {"-l"}, 2, "Missing value for the language switch"},
        TCase{"StrayArgument", {"extra"}, 2, "Unexpected argument: extra"},
        TCase{"EmptySocket", {"--socket="}, 2, "--socket needs a non-empty path"},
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

} // namespace
