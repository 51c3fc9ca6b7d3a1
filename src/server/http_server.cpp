#include "server/http_server.h"

#include "server/server_log.h"

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <httplib.h>
#include <malloc.h>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace vovavev::server {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kTooLarge = "Слишком большой запрос";
// Bursts of new connections wait in the kernel's queue instead of being reset (the kernel caps this at
// net.core.somaxconn).
constexpr int kListenBacklog = 4096;
// After a request or an answer this large the freed memory is handed back to the system, so that a few
// large syncs do not leave the server holding their peak.
constexpr std::size_t kTrimAfterBytes = 4u * 1024 * 1024;

// Gives each connection a thread of its own, made when no thread is free, up to a bound: a slow or idle
// client then holds only its own thread, and others are served meanwhile. Threads stay for later
// connections.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t limit) : m_limit(std::max<std::size_t>(limit, 1)) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_idle < m_jobs.size() && m_threads.size() < m_limit) {
            try {
                m_threads.emplace_back([this] { work(); });
                return;
            } catch (const std::system_error&) {
                // No thread to be had just now: the connection waits for one of those there are.
            }
        }
        m_ready.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_ready.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                --m_idle;
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    const std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// What limits count against: the address, or for IPv6 its /64 network, which one subscriber usually
// holds whole.
std::string clientKey(const std::string& address) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address;
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        return text;
    }
    std::memset(&v6.s6_addr[8], 0, 8);
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

std::size_t declaredLength(const httplib::Request& request) {
    const std::string text = request.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() ? length : 0;
}

void answer(httplib::Response& response, ApiReply reply) {
    response.status = reply.status;
    response.body = std::move(reply.body);
    response.set_header("Content-Type", kJson);
}

} // namespace

HttpServer::HttpServer(Api& api, HttpOptions options) : m_api(api), m_options(std::move(options)) {
    // One malloc arena per thread would keep each connection thread's peak for good.
    mallopt(M_ARENA_MAX, 2);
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
    const auto threads = std::size_t(m_options.threads);
    server.new_task_queue = [threads] { return new ConnectionThreads(threads); };
    server.set_payload_max_length(m_options.maxBodyBytes);
    server.set_read_timeout(m_options.readTimeoutSeconds, 0);
    server.set_write_timeout(m_options.writeTimeoutSeconds, 0);
    server.set_keep_alive_timeout(m_options.keepAliveSeconds);
    server.set_keep_alive_max_count(1000);
    // Headers and body go out as separate writes; without this the body of a kept-alive answer waits for
    // the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        m_listenSocket = socket;
    });

    const auto serve = [this](const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader* content) {
        const std::string authorization = request.get_header_value("Authorization");
        std::optional<ApiReply> refusal = m_api.refusalBeforeBody(request.path, authorization);
        const std::size_t limit = Api::bodyLimit(request.path, m_options.maxBodyBytes);
        std::string body;
        bool tooLarge = false;
        if (!refusal) {
            const std::size_t declared = declaredLength(request);
            if (declared > limit)
                tooLarge = true;
            else
                body.reserve(declared);
        }
        // A refused body is still read to its end and dropped, so that the connection stays in step for
        // the next request; nothing of it is kept.
        const bool complete = !content || (*content)([&](const char* data, std::size_t size) {
            if (refusal || tooLarge)
                return true;
            if (size > limit - body.size()) {
                tooLarge = true;
                std::string().swap(body);
                return true;
            }
            body.append(data, size);
            return true;
        });
        if (refusal)
            return answer(response, std::move(*refusal));
        if (tooLarge)
            return answer(response, Api::error(413, kTooLarge));
        if (!complete)
            return answer(response, Api::error(400, "Неверный запрос: тело пришло не полностью"));
        const std::size_t received = body.size();
        ApiReply reply =
            m_api.handle(request.path, std::move(body), authorization, clientKey(request.remote_addr));
        const bool large = received + reply.body.size() > kTrimAfterBytes;
        answer(response, std::move(reply));
        if (large)
            malloc_trim(0);
    };
    server.Post(R"(/.*)",
                [serve](const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& content) { serve(request, response, &content); });
    server.Post(R"(/.*)", [serve](const httplib::Request& request, httplib::Response& response) {
        serve(request, response, nullptr);
    });
    const auto wrongMethod = [](const httplib::Request& request, httplib::Response& response) {
        answer(response, Api::knownPath(request.path) ? Api::error(405, Api::kWrongMethod)
                                                      : Api::error(404, Api::kUnknownPath));
    };
    // Bodies sent with the wrong method are read and dropped rather than kept.
    const auto wrongMethodWithBody = [wrongMethod](const httplib::Request& request,
                                                   httplib::Response& response,
                                                   const httplib::ContentReader& content) {
        content([](const char*, std::size_t) { return true; });
        wrongMethod(request, response);
    };
    server.Get(R"(/.*)", wrongMethod);
    server.Put(R"(/.*)", wrongMethodWithBody);
    server.Patch(R"(/.*)", wrongMethodWithBody);
    server.Delete(R"(/.*)", wrongMethodWithBody);
    server.Put(R"(/.*)", wrongMethod);
    server.Patch(R"(/.*)", wrongMethod);
    server.Delete(R"(/.*)", wrongMethod);
    server.Options(R"(/.*)", wrongMethod);
    // Statuses that the library decides itself (413, 400 for broken HTTP) get a JSON body as well.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return;
        const char* message = response.status == 413   ? kTooLarge
                              : response.status == 404 ? Api::kUnknownPath
                              : response.status == 405 ? Api::kWrongMethod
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
    int bound = port;
    if (port == 0) {
        bound = m_server->bind_to_any_port(host);
        if (bound <= 0)
            throw std::runtime_error("cannot listen on " + host);
    } else if (!m_server->bind_to_port(host, port)) {
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 " (taken, or not an address of this machine)");
    }
    // The library listens with a backlog of 5; listening again on the same socket only enlarges it.
    if (m_listenSocket >= 0)
        ::listen(m_listenSocket, kListenBacklog);
    return bound;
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
