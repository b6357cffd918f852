// Test support: vorn-lin-node on the far side of a pseudo-terminal, driven
// through its standard input; what it reports is collected from its output.
//
//   LinNodeProcess node(dir + "/ttyLIN", {"--respond", "0x21=A55A"});
//   ASSERT_TRUE(node.start());                // waits for "ready"
//   node.command("fault checksum");
//   EXPECT_TRUE(node.waitForOutput("header 0x21 answered"));
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::test {

class LinNodeProcess {
public:
    LinNodeProcess(std::string link, std::vector<std::string> arguments = {});
    ~LinNodeProcess();
    LinNodeProcess(const LinNodeProcess&) = delete;
    LinNodeProcess& operator=(const LinNodeProcess&) = delete;

    bool start();
    void command(const std::string& line);
    // Waits until the output holds `text` after what earlier waits consumed.
    bool waitForOutput(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::string output() const;
    const std::string& link() const { return m_link; }
    pid_t pid() const { return m_pid; }
    static std::string program();

private:
    std::string m_link;
    std::vector<std::string> m_arguments;
    std::string m_logPath;
    pid_t m_pid = -1;
    int m_input = -1;
    size_t m_consumed = 0;
};

} // namespace vorn::test
