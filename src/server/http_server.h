#pragma once

#include "server/api.h"

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace vovavev::server {

class ConnectionGate;

struct HttpOptions {
    std::string tlsCert; // both empty for plain HTTP
    std::string tlsKey;
    // Connections served at once, each on a thread of its own; further ones wait for a free thread. One
    // client (an address, or an IPv6 /64) is served on at most an eighth of them (at least 4, at most 32)
    // at once, its further requests waiting their turn; 127.0.0.1 and ::1 (a reverse proxy on this
    // machine) have no such share. A connection takes a thread only once its request head has come
    // whole (for TLS, its first byte): until then it waits without one, at most readTimeoutSeconds, and
    // a client may have 64 such; a new one beyond that closes its oldest.
    int threads = 256;
    // The largest sync body; every other call takes a few kilobytes (Api::bodyLimit).
    std::size_t maxBodyBytes = 64u * 1024 * 1024;
    // The longest wait for the next bytes of a request, or for room to send the answer.
    int readTimeoutSeconds = 10;
    int writeTimeoutSeconds = 10;
    // How long a kept-alive connection may stay idle between requests.
    int keepAliveSeconds = 5;
};

// The HTTP face of the Api: POST on the ten paths, JSON in and out; other methods get 405, other paths
// 404, bodies over the path's bound 413. A body is read only after the path and (for the sync) the token
// are found good, and never past its bound. Logs one line per request (method, path, status, client),
// never a body.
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
    std::unique_ptr<ConnectionGate> m_gate;
    std::function<void()> m_closeListener;
    int m_listenSocket = -1;
};

} // namespace vovavev::server
