// Test support: an OpenSSH server of the test's own on a loopback port, with
// host and user keys made for it, and an ssh program (a wrapper script named
// by sshProgram(), for VORN_SSH) that reaches it as "localhost" without
// touching the user's own configuration, keys or known hosts.
//
//   vorn::test::PrivateSshServer sshd(folder, {"XDG_RUNTIME_DIR=/bench/run"});
//   if (!sshd.start()) GTEST_SKIP() << sshd.whyNot();
//   setenv("VORN_SSH", sshd.sshProgram().c_str(), 1);
//   sshd.stop();   // the listener only: sessions already open stay
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::test {

class PrivateSshServer {
public:
    // folder: an empty private folder for keys, configuration and logs.
    // sessionEnvironment: NAME=VALUE pairs every session on the server gets.
    PrivateSshServer(std::string folder, std::vector<std::string> sessionEnvironment = {});
    ~PrivateSshServer();
    PrivateSshServer(const PrivateSshServer&) = delete;
    PrivateSshServer& operator=(const PrivateSshServer&) = delete;

    // sshd_config lines that take precedence over the defaults (sshd takes a keyword's first
    // value), e.g. "AllowTcpForwarding no". Before the first start().
    void setServerOptions(std::vector<std::string> lines) { m_serverOptions = std::move(lines); }

    // Sets everything up on the first call; starts the server and waits until
    // it accepts connections. False with whyNot() when sshd cannot run here.
    bool start();
    void stop();
    const std::string& whyNot() const { return m_whyNot; }

    // Reaches the server as "localhost" with the authorized key.
    std::string sshProgram() const { return m_folder + "/ssh"; }
    // The same, with a key the server does not know: ssh would have to ask.
    std::string unauthorizedSshProgram() const { return m_folder + "/ssh-stranger"; }

private:
    bool prepare();
    bool run(const std::vector<std::string>& argv);

    std::string m_folder;
    std::vector<std::string> m_environment;
    std::vector<std::string> m_serverOptions;
    std::string m_whyNot;
    bool m_prepared = false;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace vorn::test
