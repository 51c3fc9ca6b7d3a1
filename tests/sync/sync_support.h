#pragma once

// Waiting for the client's futures, and a small scripted HTTP server on 127.0.0.1 for answers the real
// server never gives.
#include "data/api_client.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QFuture>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace vovavev::test {

// Long enough for a slow machine, short enough that a hang fails the test instead of the run.
inline constexpr int futureTimeoutMs = 60000;

template <typename T> bool settleFuture(const QFuture<T>& future) {
    const bool done = waitUntil([&] { return future.isFinished(); }, futureTimeoutMs);
    EXPECT_TRUE(done) << "the future did not finish";
    return done;
}

// The result; the test fails when the future failed.
template <typename T> T resultOf(QFuture<T> future) {
    if (!settleFuture(future)) {
        if constexpr (std::is_void_v<T>)
            return;
        else
            return T{};
    }
    try {
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            return future.result();
    } catch (const ApiException& failure) {
        ADD_FAILURE() << "failed with " << failure.what();
    } catch (const std::exception& failure) {
        ADD_FAILURE() << "failed with " << failure.what();
    }
    if constexpr (!std::is_void_v<T>)
        return T{};
}

// The message of the ApiException the future failed with; empty (and a failed test) otherwise.
template <typename T> QString apiFailureOf(QFuture<T> future) {
    if (!settleFuture(future))
        return {};
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (const ApiException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        ADD_FAILURE() << "failed with another error: " << failure.what();
        return {};
    }
    ADD_FAILURE() << "succeeded";
    return {};
}

// An HTTP server on a free 127.0.0.1 port that answers every POST with the handler the test sets, and
// keeps the last request.
class ScriptedServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ScriptedServer(Handler handler) : m_handler(std::move(handler)) {
        m_server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                m_last = request;
                ++m_count;
            }
            m_handler(request, response);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    httplib::Request last() const {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    int count() const {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    Handler m_handler;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    httplib::Request m_last;
    int m_count = 0;
};

// The state of an empty account with these settings: every list that a backup must have, empty.
// A scripted server's sign-in: every login is user "u-1" with the token "tk". True when it answered.
inline bool answerLogin(const httplib::Request& request, httplib::Response& response) {
    if (request.path != "/v1/login")
        return false;
    response.set_content(R"({"accessToken":"tk","userId":"u-1","mustChangePassword":false})",
                         "application/json");
    return true;
}

// A server of an older version: the call of the exchange that follows the changes is not there. True when
// it answered.
inline bool answerAsOldServer(const httplib::Request& request, httplib::Response& response) {
    if (request.path != "/v1/sync/changes")
        return false;
    response.status = 404;
    return true;
}

inline std::string
emptyAccountAnswer(const std::string& settings = R"({"theme":"system","showKopecks":true})") {
    return R"({"settings":)" + settings +
           R"(,"banks":[],"accounts":[],"categories":[],"transactions":[],"budgets":[],"recurringRules":[],)"
           R"("recurringApplications":[],"actualBalances":[]})";
}

inline ApiClientOptions clientOptions(const QUrl& url) {
    ApiClientOptions options;
    options.baseUrl = url;
    return options;
}

} // namespace vovavev::test
