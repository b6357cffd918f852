/*
 * Starts the node program as a child process, with its standard input fed from a pipe and its
 * standard output and error written to a log file named after the link. start() must run first.
 * After that, command() writes lines into the pipe, and waitForOutput() rereads the log, matching
 * only past what earlier waits consumed.
 */
#include "LinNodeProcess.h"
#include "EndWithTheTest.h"

#include "ManagerFixture.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::test {

LinNodeProcess::LinNodeProcess(std::string link, std::vector<std::string> arguments)
    : m_link(std::move(link)), m_arguments(std::move(arguments)), m_logPath(m_link + ".log") {}

// Closing the input pipe first gives the child end of file on standard input before SIGTERM
// arrives; waitpid then reaps it.
LinNodeProcess::~LinNodeProcess() {
    if (m_input >= 0) {
        ::close(m_input);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string LinNodeProcess::program() {
    return VORN_LIN_NODE_PROGRAM;
}

bool LinNodeProcess::start() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> args = {program(), "--link", m_link};
    args.insert(args.end(), m_arguments.begin(), m_arguments.end());
    const pid_t test = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        vorn::test::EndWithTheTest(test);
        ::dup2(pipeFds[0], STDIN_FILENO);
        const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        // argv points into args, which stays alive until execv, and it ends with the null pointer
        // that execv requires.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    m_input = pipeFds[1];
    // Fails when fork failed or when the child never prints ready within the default timeout.
    return m_pid > 0 && waitForOutput("ready");
}

void LinNodeProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(m_input, text.data(), text.size());
}

std::string LinNodeProcess::output() const {
    std::ifstream file(m_logPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool LinNodeProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return ManagerFixture::waitUntil(
        [&] {
            const std::string all = output();
            // Searching from m_consumed and moving it past each match means that two waits for the
            // same text need that text printed twice.
            const size_t at = all.find(text, m_consumed);
            if (at == std::string::npos) {
                return false;
            }
            m_consumed = at + text.size();
            return true;
        },
        timeout);
}

} // namespace vorn::test
