#pragma once

#include "server/api.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace vovavev::server {

struct HttpOptions {
    std::string tlsCert; // both empty for plain HTTP
    std::string tlsKey;
    int threads = 32;
    std::size_t maxBodyBytes = 64u * 1024 * 1024;
};

// The HTTP face of the Api: POST on the ten paths, JSON in and out; other methods get 405, other paths
// 404, bodies over the bound 413. Logs one line per request (method, path, status, time), never a body.
class HttpServer {
public:
    HttpServer(Api& api, HttpOptions options);
    ~HttpServer();

    // Binds to host:port (0 picks a free port) and returns the port, or throws with the reason.
    int bind(const std::string& host, int port);
    // Serves until stop() is called; returns false when serving failed.
    bool serve();
    void stop();
    void waitUntilReady() const;

private:
    Api& m_api;
    HttpOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
};

} // namespace vovavev::server
