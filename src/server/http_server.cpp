#include "server/http_server.h"

#include "server/server_log.h"

#include <chrono>
#include <httplib.h>
#include <stdexcept>
#include <thread>

namespace vovavev::server {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

} // namespace

HttpServer::HttpServer(Api& api, HttpOptions options) : m_api(api), m_options(std::move(options)) {
    if (!m_options.tlsCert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(m_options.tlsCert.c_str(), m_options.tlsKey.c_str());
        if (!tls->is_valid())
            throw std::runtime_error("cannot load the TLS certificate " + m_options.tlsCert + " and key " +
                                     m_options.tlsKey);
        m_server = std::move(tls);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    auto& server = *m_server;
    const int threads = m_options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    server.set_payload_max_length(m_options.maxBodyBytes);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(60, 0);
    server.set_keep_alive_timeout(15);
    server.set_keep_alive_max_count(1000);

    server.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        const ApiReply reply =
            m_api.handle(request.path, request.body, request.get_header_value("Authorization"));
        response.status = reply.status;
        response.set_content(reply.body, kJson);
    });
    const auto wrongMethod = [](const httplib::Request& request, httplib::Response& response) {
        const ApiReply reply = Api::knownPath(request.path)
                                   ? Api::error(405, "Метод не поддерживается, нужен POST")
                                   : Api::error(404, "Нет такого адреса");
        response.status = reply.status;
        response.set_content(reply.body, kJson);
    };
    server.Get(R"(/.*)", wrongMethod);
    server.Put(R"(/.*)", wrongMethod);
    server.Patch(R"(/.*)", wrongMethod);
    server.Delete(R"(/.*)", wrongMethod);
    server.Options(R"(/.*)", wrongMethod);
    // Statuses that the library decides itself (413, 400 for broken HTTP) get a JSON body as well.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return;
        const char* message = response.status == 413   ? "Слишком большой запрос"
                              : response.status == 404 ? "Нет такого адреса"
                              : response.status == 405 ? "Метод не поддерживается, нужен POST"
                                                       : "Неверный запрос";
        response.set_content(Api::error(response.status, message).body, kJson);
    });
    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
            logLine("request to " + request.path + " failed unexpectedly");
            response.status = 500;
            response.set_content(Api::error(500, "Ошибка сервера. Попробуйте позже").body, kJson);
        });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        logLine(request.method + " " + request.path + " " + std::to_string(response.status) + " from " +
                request.remote_addr);
    });
}

HttpServer::~HttpServer() {
    stop();
}

int HttpServer::bind(const std::string& host, int port) {
    if (port == 0) {
        const int chosen = m_server->bind_to_any_port(host);
        if (chosen <= 0)
            throw std::runtime_error("cannot listen on " + host);
        return chosen;
    }
    if (!m_server->bind_to_port(host, port))
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 " (taken, or not an address of this machine)");
    return port;
}

bool HttpServer::serve() {
    return m_server->listen_after_bind();
}

void HttpServer::stop() {
    if (m_server)
        m_server->stop();
}

void HttpServer::waitUntilReady() const {
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace vovavev::server
