#pragma once

// A real server on a free 127.0.0.1 port inside the test process, with a clock the test moves and a
// mailer that keeps its letters.
#include "server/api.h"
#include "server/http_server.h"
#include "server/mailer.h"
#include "server/storage.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vovavev::server::test {

using Json = nlohmann::ordered_json;

// A folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class RecordingMailer final : public Mailer {
public:
    void send(const MailMessage& message) override;
    std::vector<MailMessage> letters() const;
    // The last letter to that address; fails the test when there is none.
    MailMessage lastTo(const std::string& address) const;
    std::atomic<bool> failing{false};

private:
    mutable std::mutex m_mutex;
    std::vector<MailMessage> m_letters;
};

// The first run of six digits in a text (the code of a registration letter).
std::string sixDigitsIn(const std::string& text);
// The word after "пароль: " (the password of a letter).
std::string passwordIn(const std::string& text);

// The body of a sign-in as the program sends it.
Json loginBody(const std::string& login, const std::string& password,
               const std::string& deviceId = "device-a", const std::string& deviceName = "Ноутбук");

struct Reply {
    int status = 0;
    Json body;
    std::string error() const {
        return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
    }
};

struct HarnessOptions {
    std::size_t maxBodyBytes = 64u * 1024 * 1024;
    std::string tlsCert;
    std::string tlsKey;
    Mailer* mailer = nullptr; // the recording mailer when none
    PasswordCost passwordCost = PasswordCost::minimal();
    int threads = 256;
};

class ServerHarness {
public:
    explicit ServerHarness(HarnessOptions options = {});
    ~ServerHarness();

    int port() const { return m_port; }
    const std::filesystem::path& dataDir() const { return m_folder.path(); }
    RecordingMailer& mailer() { return m_mailer; }
    Storage& storage() { return *m_storage; }
    // The PostgreSQL URL of this server's database, or empty when it runs on SQLite.
    const std::string& storeUrl() const { return m_storeUrl; }
    void advance(Millis millis) { m_now += millis; }
    Millis now() const { return m_now.load(); }

    Reply post(const std::string& path, const Json& body, const std::string& token = {});
    Reply postRaw(const std::string& path, const std::string& body, const std::string& token = {});
    // The same from another loopback address (127.0.0.2 and on), as a second client would send it.
    Reply postFrom(const std::string& source, const std::string& path, const Json& body,
                   const std::string& token = {});

    // Registration through the code letter; answers the initial password.
    std::string registerAccount(const std::string& login, const std::string& email);
    // Sign-in; answers the session object.
    Json signIn(const std::string& login, const std::string& password,
                const std::string& deviceId = "device-a", const std::string& deviceName = "Ноутбук");
    // A registered account with its own password, signed in on deviceId; answers the access token.
    std::string readyAccount(const std::string& login, const std::string& email,
                             const std::string& deviceId = "device-a");
    static constexpr const char* kPassword = "секретный пароль";

private:
    TempFolder m_folder;
    RecordingMailer m_mailer;
    std::string m_storeUrl;
    std::unique_ptr<Storage> m_storage;
    // Starts at the real time: stamps that devices make now must not lie in the server's future.
    std::atomic<Millis> m_now{std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()};
    std::unique_ptr<Api> m_api;
    std::unique_ptr<HttpServer> m_http;
    std::thread m_thread;
    int m_port = 0;
};

// The store the tests run on: empty for SQLite in the data folder, or a new database in the test cluster
// when VOVAVEV_TEST_STORE=postgresql.
std::string testStore();

} // namespace vovavev::server::test
