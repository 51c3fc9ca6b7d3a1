#include "server_harness.h"

#include "pg_cluster.h"
#include "server/open_storage.h"
#include "server/secrets.h"
#include "server/server_log.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

namespace vovavev::server::test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vovavev-server-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void RecordingMailer::send(const MailMessage& message) {
    if (failing)
        throw std::runtime_error("mail is down");
    std::lock_guard lock(m_mutex);
    m_letters.push_back(message);
}

std::vector<MailMessage> RecordingMailer::letters() const {
    std::lock_guard lock(m_mutex);
    return m_letters;
}

MailMessage RecordingMailer::lastTo(const std::string& address) const {
    std::lock_guard lock(m_mutex);
    for (auto it = m_letters.rbegin(); it != m_letters.rend(); ++it)
        if (it->to == address)
            return *it;
    ADD_FAILURE() << "no letter to " << address;
    return {};
}

std::string sixDigitsIn(const std::string& text) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(R"((^|\D)(\d{6})(\D|$))")) ? match[2].str() : "";
}

std::string passwordIn(const std::string& text) {
    std::smatch match;
    return std::regex_search(text, match, std::regex("пароль[^:]*: ([A-Za-z0-9]+)")) ? match[1].str() : "";
}

Json loginBody(const std::string& login, const std::string& password, const std::string& deviceId,
               const std::string& deviceName) {
    return {{"login", login},
            {"password", password},
            {"deviceId", deviceId},
            {"platform", "windows"},
            {"deviceName", deviceName}};
}

ServerHarness::ServerHarness(HarnessOptions options) {
    initSecrets();
    setLogEnabled(false);
    m_storeUrl = testStore();
    m_storage = openStorage(m_storeUrl, m_folder.path(), 16);
    ApiOptions apiOptions;
    apiOptions.passwordCost = options.passwordCost;
    apiOptions.clock = [this] { return m_now.load(); };
    m_api = std::make_unique<Api>(*m_storage, options.mailer ? *options.mailer : m_mailer, apiOptions);
    HttpOptions httpOptions;
    httpOptions.tlsCert = options.tlsCert;
    httpOptions.tlsKey = options.tlsKey;
    httpOptions.maxBodyBytes = options.maxBodyBytes;
    httpOptions.threads = options.threads;
    m_http = std::make_unique<HttpServer>(*m_api, httpOptions);
    m_port = m_http->bind("127.0.0.1", 0);
    m_thread = std::thread([this] { m_http->serve(); });
    m_http->waitUntilReady();
}

ServerHarness::~ServerHarness() {
    m_http->stop();
    m_thread.join();
}

namespace {

Reply postWith(httplib::Client& client, const std::string& path, const std::string& body,
               const std::string& token) {
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto result = client.Post(path, headers, body, "application/json");
    if (!result) {
        ADD_FAILURE() << "no answer from " << path;
        return {};
    }
    return {result->status, Json::parse(result->body, nullptr, false)};
}

} // namespace

Reply ServerHarness::postRaw(const std::string& path, const std::string& body, const std::string& token) {
    httplib::Client client("127.0.0.1", m_port);
    return postWith(client, path, body, token);
}

Reply ServerHarness::postFrom(const std::string& source, const std::string& path, const Json& body,
                              const std::string& token) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_socket_options([source](socket_t socket) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &address.sin_addr);
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot send from " << source;
    });
    return postWith(client, path, body.dump(), token);
}

Reply ServerHarness::post(const std::string& path, const Json& body, const std::string& token) {
    return postRaw(path, body.dump(), token);
}

std::string ServerHarness::registerAccount(const std::string& login, const std::string& email) {
    const Reply code = post("/v1/register/code", {{"email", email}, {"login", login}});
    EXPECT_EQ(code.status, 200) << code.error();
    const Reply confirmed =
        post("/v1/register/confirm", {{"login", login}, {"code", sixDigitsIn(m_mailer.lastTo(email).body)}});
    EXPECT_EQ(confirmed.status, 200) << confirmed.error();
    return confirmed.body.value("initialPassword", "");
}

Json ServerHarness::signIn(const std::string& login, const std::string& password, const std::string& deviceId,
                           const std::string& deviceName) {
    const Reply reply = post("/v1/login", loginBody(login, password, deviceId, deviceName));
    EXPECT_EQ(reply.status, 200) << reply.error();
    return reply.body;
}

std::string ServerHarness::readyAccount(const std::string& login, const std::string& email,
                                        const std::string& deviceId) {
    const std::string initial = registerAccount(login, email);
    const Json session = signIn(login, initial, deviceId);
    const Reply changed = post("/v1/password", {{"password", kPassword}, {"repeat", kPassword}},
                               session.value("accessToken", ""));
    EXPECT_EQ(changed.status, 200) << changed.error();
    return changed.body.value("accessToken", "");
}

std::string testStore() {
    return testsUsePostgres() ? PgCluster::shared().newDatabase() : std::string();
}

} // namespace vovavev::server::test
