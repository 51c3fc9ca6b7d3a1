#include "server/api.h"
#include "server/sqlite_storage.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

using namespace vovavev::server;
using Json = nlohmann::json;

namespace {

// Keeps the last letter, so that the harness can register its own account.
class LastLetter final : public Mailer {
public:
    void send(const MailMessage& message) override { last = message.body; }
    std::string last;
};

// One throw-away store for the whole run, in a fresh folder under the temporary directory, and an
// account signed in on it so that the calls behind a token are reached.
struct Server {
    std::filesystem::path folder;
    LastLetter mailer;
    Millis now = 1714558830000;
    std::unique_ptr<SqliteStorage> storage;
    std::unique_ptr<Api> api;
    std::string token;
    int accounts = 0;

    Server() {
        initSecrets();
        std::string pattern = (std::filesystem::temp_directory_path() / "vovavev-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        storage = std::make_unique<SqliteStorage>(folder / "server.sqlite");
        ApiOptions options;
        options.passwordCost = PasswordCost::minimal();
        options.clock = [this] { return now; };
        options.codeKey = "fuzz";
        api = std::make_unique<Api>(*storage, mailer, options);
    }
    ~Server() {
        api.reset();
        storage.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    ApiReply post(const std::string& path, const Json& body, const std::string& bearer = {}) {
        return api->handle(path, body.dump(), bearer.empty() ? std::string() : "Bearer " + bearer);
    }

    // A fresh account when the input before deleted it, signed it out or ran into a limit.
    void signIn() {
        if (!token.empty() && api->handle("/v1/devices", "{}", "Bearer " + token).status == 200)
            return;
        now += 24ll * 60 * 60 * 1000; // past every hourly limit
        const std::string login = "fuzzer" + std::to_string(++accounts);
        const std::string email = login + "@example.org";
        post("/v1/register/code", {{"email", email}, {"login", login}});
        std::smatch code;
        std::regex_search(mailer.last, code, std::regex(R"((^|\D)(\d{6})(\D|$))"));
        const Json confirmed =
            Json::parse(post("/v1/register/confirm", {{"login", login}, {"code", code[2].str()}}).body);
        const Json session =
            Json::parse(post("/v1/login", {{"login", login},
                                           {"password", confirmed.value("initialPassword", "")},
                                           {"deviceId", "fuzz-device"},
                                           {"platform", "linux"},
                                           {"deviceName", "fuzz"}})
                            .body);
        const std::string password = "fuzzing password";
        const Json changed = Json::parse(post("/v1/password", {{"password", password}, {"repeat", password}},
                                              session.value("accessToken", ""))
                                             .body);
        token = changed.value("accessToken", "");
        if (token.empty())
            std::abort(); // the harness itself no longer reaches the calls behind a token
    }
};

void check(bool condition, const char* what, const std::string& input) {
    if (condition)
        return;
    std::fprintf(stderr, "%s\n  input: %s\n", what,
                 QByteArray::fromStdString(input).toPercentEncoding(" ").constData());
    std::abort();
}

} // namespace

// One request to any endpoint. The first byte picks the path (past the ten of Api::paths, the path is the
// input's first line), the second the authorization: none, the harness's session, or the input's next line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    if (size < 2)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const auto takeLine = [&rest] {
        const size_t end = rest.find('\n');
        std::string line = rest.substr(0, end);
        rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
        return line;
    };
    static const std::vector<std::string_view> paths = Api::paths();
    const std::string path = data[0] < paths.size() ? std::string(paths[data[0]]) : takeLine();
    std::string authorization;
    if (data[1] % 3 == 1) {
        server.signIn();
        authorization = "Bearer " + server.token;
    } else if (data[1] % 3 == 2) {
        authorization = takeLine();
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    server.now += 1000;

    server.api->refusalBeforeBody(path, authorization);
    const ApiReply reply = server.api->handle(path, rest, authorization, "203.0.113.7");
    check(reply.status >= 200 && reply.status < 600, "status out of range", input);
    check(reply.status != 500, "server error", input);
    const Json body = Json::parse(reply.body, nullptr, false);
    check(body.is_object(), "answer is not a JSON object", input);
    check(reply.status < 400 || (body.contains("error") && body["error"].is_string()), "refusal without text",
          input);
    return 0;
}
