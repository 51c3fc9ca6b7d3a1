#include "running_server.h"

#include "free_port.h"

#include <arpa/inet.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vovavev::server::test {

RunningServer::RunningServer(const std::filesystem::path& data, std::vector<std::string> extraArguments) {
    port = freeLoopbackPort();
    std::vector<std::string> arguments = {VOVAVEV_SERVER_EXE, "--listen", "127.0.0.1:" + std::to_string(port),
                                          "--data", data.string()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::freopen("/dev/null", "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !answers(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

RunningServer::~RunningServer() {
    if (m_reaped)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

void RunningServer::killNow() {
    if (m_reaped)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
}

Reply RunningServer::post(const std::string& path, const Json& body, const std::string& token) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto answer = client.Post(path, headers, body.dump(), "application/json");
    return answer ? Reply{answer->status, Json::parse(answer->body, nullptr, false)} : Reply{};
}

bool RunningServer::answers() {
    return post("/v1/devices", Json::object()).status == 401;
}

} // namespace vovavev::server::test
