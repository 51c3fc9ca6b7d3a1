#pragma once

#include "server_harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vovavev::server::test {

// The real program on a free loopback port, stopped as a service manager stops it.
class RunningServer {
public:
    explicit RunningServer(const std::filesystem::path& data, std::vector<std::string> extraArguments = {});
    ~RunningServer();
    Reply post(const std::string& path, const Json& body, const std::string& token = {});
    // Ends the process at once (SIGKILL), as a crash or a power cut would; the destructor then only reaps it.
    void killNow();
    int port = 0;

private:
    bool answers();
    int m_pid = -1;
    bool m_reaped = false;
};

} // namespace vovavev::server::test
