#include "server/http_server.h"

#include "server/server_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <httplib.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>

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

// 127.0.0.1 and ::1, where a reverse proxy on the same machine connects from.
bool isLocalProxy(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    if (address.ss_family != AF_INET6)
        return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    static const std::array<std::uint8_t, 16> mapped = {0, 0, 0,    0,    0,   0, 0, 0,
                                                        0, 0, 0xff, 0xff, 127, 0, 0, 1};
    return IN6_IS_ADDR_LOOPBACK(&v6) || std::memcmp(v6.s6_addr, mapped.data(), mapped.size()) == 0;
}

std::string clientKey(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return clientKey(std::string(text));
}

// Runs each connection the gate hands on on a thread of its own, made when no thread is free, up to a
// bound; further ones wait for a free thread. Threads stay for later connections.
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

// The library serves a connection only from its own accept loop, and its entry for one connection is
// private. This server accepts connections itself, to look at each before it takes a thread, and
// reaches that entry the one way the language leaves open: naming it in an explicit instantiation. The
// entry is virtual, so a TLS server serves its connections with TLS.
using ServeSocket = bool (httplib::Server::*)(socket_t);
ServeSocket serveSocketEntry();
template <ServeSocket Entry> struct ServeSocketEntry {
    friend ServeSocket serveSocketEntry() { return Entry; }
};
template struct ServeSocketEntry<&httplib::Server::process_and_close_socket>;

// The library's server with its listening socket in reach: closing it as the library's own stop does
// also ends the kept-alive connections after their current request.
template <class Base> class OwnListener final : public Base {
public:
    using Base::Base;

    void closeListener() {
        const socket_t listener = this->svr_sock_.exchange(INVALID_SOCKET);
        if (listener != INVALID_SOCKET) {
            ::shutdown(listener, SHUT_RDWR);
            ::close(listener);
        }
    }
};

} // namespace

struct GateOptions {
    std::size_t threads = 256;
    std::size_t busyPerClient = 32;
    std::size_t waitingPerClient = 64;
    std::chrono::milliseconds headTimeout{10'000};
    timeval readTimeout{};
    timeval writeTimeout{};
    // Plain HTTP: a connection waits for its whole request head. TLS: only for its first byte.
    bool wholeHead = true;
};

// Accepts the connections and keeps each without a thread until its request head has come; then hands
// it to a thread, at most busyPerClient at once for one client (its further ones wait their turn), but
// any number for 127.0.0.1 and ::1, where a reverse proxy on the same machine connects from. A
// client may hold waitingPerClient connections that have not sent a whole head; a new one beyond that
// closes the oldest of them, so that its real requests still get in. Every connection waits at most
// headTimeout for its head, and when the process runs out of descriptors the oldest such is closed.
class ConnectionGate {
public:
    ConnectionGate(GateOptions options, std::function<void(socket_t)> serve)
        : m_options(options), m_serve(std::move(serve)),
          m_threads(std::make_unique<ConnectionThreads>(options.threads)) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_epoll < 0 || m_wake < 0)
            throw std::system_error(errno, std::generic_category(), "cannot watch connections");
    }

    ~ConnectionGate() {
        ::close(m_epoll);
        ::close(m_wake);
    }

    // Accepts on the listening socket until stop(); false when accepting failed. Connections that have
    // not come whole by then are closed; the ones in hand stay with their threads until finish().
    bool run(int listener) {
        ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
        watch(listener, kListenerId, EPOLLIN);
        watch(m_wake, kWakeId, EPOLLIN);
        m_running = true;
        bool accepting = true;
        std::array<epoll_event, 64> events{};
        while (accepting && !m_stopping) {
            const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), nextTimeout());
            if (count < 0 && errno != EINTR) {
                accepting = false;
                break;
            }
            bool starved = false;
            {
                std::lock_guard lock(m_mutex);
                for (int i = 0; i < count; ++i) {
                    const std::uint64_t id = events[std::size_t(i)].data.u64;
                    if (id == kListenerId) {
                        const Accepted accepted = acceptAll(listener);
                        accepting = accepted != Accepted::failed;
                        starved = accepted == Accepted::starved;
                    } else if (id != kWakeId) {
                        look(id, events[std::size_t(i)].events);
                    }
                }
                expire(Clock::now());
            }
            if (starved)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        while (!m_waiting.empty())
            drop(m_waiting.begin()->first);
        return accepting;
    }

    // Waits for the connections in hand to end.
    void finish() { m_threads->shutdown(); }

    // Safe in a signal handler.
    void stop() {
        m_stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    bool running() const { return m_running; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t kListenerId = 0;
    static constexpr std::uint64_t kWakeId = 1;
    // More than any request head of this server; a longer head is the library's to refuse.
    static constexpr std::size_t kHeadPeekBytes = 16 * 1024;

    struct Waiting {
        socket_t socket = INVALID_SOCKET;
        std::string client;
        Clock::time_point deadline;
        bool whole = false; // its head has come; it waits for a thread of its client's share
    };
    struct Client {
        bool localProxy = false; // no share of its own: it speaks for every client behind it
        std::size_t busy = 0;
        std::size_t waiting = 0;
        std::set<std::uint64_t> incomplete; // in the order they came
        std::deque<std::uint64_t> whole;
    };
    enum class Accepted { drained, starved, failed };
    enum class Head { whole, partial, closed };

    void watch(int socket, std::uint64_t id, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = id;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot watch connections");
    }

    Accepted acceptAll(int listener) {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const socket_t socket =
                ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
            if (socket < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return Accepted::drained;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    return dropOldest() ? Accepted::drained : Accepted::starved;
                return m_stopping ? Accepted::drained : Accepted::failed;
            }
            // As the library's own accept loop does.
            ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &m_options.readTimeout, sizeof(timeval));
            ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &m_options.writeTimeout, sizeof(timeval));
            const std::string client = clientKey(address);
            if (const auto known = m_clients.find(client);
                known != m_clients.end() && known->second.waiting >= m_options.waitingPerClient) {
                if (known->second.incomplete.empty()) {
                    ::close(socket);
                    continue;
                }
                drop(*known->second.incomplete.begin());
            }
            const std::uint64_t id = m_nextId++;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            event.data.u64 = id;
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event) != 0) {
                ::close(socket);
                continue;
            }
            m_waiting.emplace(id, Waiting{socket, client, Clock::now() + m_options.headTimeout});
            Client& entry = m_clients[client];
            entry.localProxy = isLocalProxy(address);
            ++entry.waiting;
            entry.incomplete.insert(id);
        }
    }

    Head head(socket_t socket) {
        auto& buffer = m_peek;
        const ssize_t size = ::recv(socket, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
        if (size == 0 || (size < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return Head::closed;
        if (size < 0)
            return Head::partial;
        const std::string_view seen(buffer.data(), std::size_t(size));
        if (!m_options.wholeHead || seen.size() == buffer.size() ||
            seen.find("\r\n\r\n") != std::string_view::npos || seen.find("\n\n") != std::string_view::npos)
            return Head::whole;
        return Head::partial;
    }

    void look(std::uint64_t id, std::uint32_t events) {
        const auto found = m_waiting.find(id);
        if (found == m_waiting.end() || found->second.whole)
            return;
        Waiting& waiting = found->second;
        const Head seen = head(waiting.socket);
        if (seen == Head::closed ||
            (seen == Head::partial && (events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)))) {
            drop(id);
            return;
        }
        if (seen == Head::partial)
            return;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, waiting.socket, nullptr);
        waiting.whole = true;
        Client& client = m_clients[waiting.client];
        client.incomplete.erase(id);
        if (client.localProxy || client.busy < m_options.busyPerClient)
            hand(id);
        else
            client.whole.push_back(id);
    }

    void hand(std::uint64_t id) {
        auto node = m_waiting.extract(id);
        Waiting& waiting = node.mapped();
        Client& client = m_clients[waiting.client];
        --client.waiting;
        ++client.busy;
        m_threads->enqueue([this, socket = waiting.socket, key = std::move(waiting.client)] {
            m_serve(socket);
            served(key);
        });
    }

    void served(const std::string& key) {
        std::lock_guard lock(m_mutex);
        const auto found = m_clients.find(key);
        Client& client = found->second;
        --client.busy;
        if (!client.whole.empty() && !m_stopping) {
            const std::uint64_t next = client.whole.front();
            client.whole.pop_front();
            hand(next);
        } else if (client.busy == 0 && client.waiting == 0) {
            m_clients.erase(found);
        }
    }

    void drop(std::uint64_t id) {
        auto node = m_waiting.extract(id);
        const Waiting& waiting = node.mapped();
        const auto found = m_clients.find(waiting.client);
        Client& client = found->second;
        if (waiting.whole)
            std::erase(client.whole, id);
        else
            client.incomplete.erase(id);
        --client.waiting;
        if (client.busy == 0 && client.waiting == 0)
            m_clients.erase(found);
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, waiting.socket, nullptr);
        ::close(waiting.socket);
    }

    // The connection that has waited longest for its head, closed to make room; false when there is none.
    bool dropOldest() {
        for (const auto& [id, waiting] : m_waiting)
            if (!waiting.whole) {
                drop(id);
                return true;
            }
        return false;
    }

    void expire(Clock::time_point now) {
        for (auto at = m_waiting.begin(); at != m_waiting.end() && at->second.deadline <= now;) {
            const std::uint64_t id = at->first;
            const bool whole = at->second.whole;
            ++at;
            if (!whole)
                drop(id);
        }
    }

    // Milliseconds until the next connection's wait for its head ends; -1 when none waits.
    int nextTimeout() {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, waiting] : m_waiting)
            if (!waiting.whole) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(waiting.deadline - Clock::now());
                return int(std::clamp<std::chrono::milliseconds::rep>(left.count() + 1, 0, 60'000));
            }
        return -1;
    }

    const GateOptions m_options;
    const std::function<void(socket_t)> m_serve;
    const std::unique_ptr<httplib::TaskQueue> m_threads;
    int m_epoll = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    // By the order they came in, which is also the order their waits end.
    std::map<std::uint64_t, Waiting> m_waiting;
    std::unordered_map<std::string, Client> m_clients;
    std::uint64_t m_nextId = 2;
    std::array<char, kHeadPeekBytes> m_peek{};
};

namespace {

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
        auto tls = std::make_unique<OwnListener<httplib::SSLServer>>(m_options.tlsCert.c_str(),
                                                                     m_options.tlsKey.c_str());
        if (!tls->is_valid())
            throw std::runtime_error("cannot load the TLS certificate " + m_options.tlsCert + " and key " +
                                     m_options.tlsKey);
        m_closeListener = [server = tls.get()] { server->closeListener(); };
        m_server = std::move(tls);
    } else {
        auto plain = std::make_unique<OwnListener<httplib::Server>>();
        m_closeListener = [server = plain.get()] { server->closeListener(); };
        m_server = std::move(plain);
    }
    auto& server = *m_server;
    GateOptions gate;
    gate.threads = std::size_t(std::max(m_options.threads, 1));
    gate.busyPerClient = std::clamp<std::size_t>(gate.threads / 8, 4, 32);
    gate.headTimeout = std::chrono::seconds(m_options.readTimeoutSeconds);
    gate.readTimeout = timeval{m_options.readTimeoutSeconds, 0};
    gate.writeTimeout = timeval{m_options.writeTimeoutSeconds, 0};
    gate.wholeHead = m_options.tlsCert.empty();
    m_gate = std::make_unique<ConnectionGate>(
        gate, [entry = serveSocketEntry(), &server](socket_t socket) { (server.*entry)(socket); });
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
    m_closeListener();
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
    if (m_listenSocket < 0)
        return false;
    const bool accepted = m_gate->run(m_listenSocket);
    m_closeListener();
    m_gate->finish();
    return accepted;
}

void HttpServer::stop() {
    m_gate->stop();
}

void HttpServer::waitUntilReady() const {
    while (!m_gate->running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace vovavev::server
