// Broken requests of every kind answer a 4xx with a JSON error and change nothing.
#include "server_harness.h"

#include <gtest/gtest.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

// Starts from a complete body for each endpoint and spoils one member at a time, first by leaving
// it out and then by giving it four wrong types, so a refusal can only come from that member.
TEST(BadInput, EveryEndpointRefusesMissingMembersAndWrongTypes) {
    ServerHarness server;
    const std::string token = server.readyAccount("anna2024", "anna@example.com");
    // The bodies are complete in form, though not all would succeed. All their members are
    // strings, which is what makes a number, an array, an object and a boolean wrong for any of
    // them. A new endpoint in this table must keep to that or the inner loop will not fit it.
    const std::pair<const char*, Json> endpoints[] = {
        {"/v1/login",
         {{"login", "anna2024"},
          {"password", "x"},
          {"deviceId", "d"},
          {"platform", "windows"},
          {"deviceName", "Н"}}},
        {"/v1/register/code", {{"email", "vera@example.com"}, {"login", "vera2024"}}},
        {"/v1/register/confirm", {{"login", "vera2024"}, {"code", "123456"}}},
        {"/v1/password", {{"password", "12345678"}, {"repeat", "12345678"}}},
        {"/v1/password/forgot", {{"email", "anna@example.com"}}},
        {"/v1/devices/remove", {{"sessionId", "s"}}},
        {"/v1/account/delete", {{"password", "x"}}},
    };
    for (const auto& [path, complete] : endpoints) {
        for (const auto& member : complete.items()) {
            Json missing = complete;
            missing.erase(member.key());
            // The token goes along even to paths that need none, so that on the others a 400 is
            // about the body and not a 401 about the session.
            const Reply withoutIt = server.post(path, missing, token);
            EXPECT_EQ(withoutIt.status, 400) << path << " without " << member.key();
            // The message has to contain the name of the missing member, not just say that
            // something is wrong.
            EXPECT_NE(withoutIt.error().find(member.key()), std::string::npos) << withoutIt.error();
            for (const Json& wrong : {Json(42), Json::array({"x"}), Json::object(), Json(true)}) {
                Json typed = complete;
                typed[member.key()] = wrong;
                EXPECT_EQ(server.post(path, typed, token).status, 400) << path << " " << typed.dump();
            }
        }
    }
    // Nothing above reached the account: the password is unchanged, the account and its device still there.
    EXPECT_EQ(server.signIn("anna2024", ServerHarness::kPassword, "device-b")["mustChangePassword"], false);
    // Two devices: the one that readyAccount signed in and device-b from the line above.
    EXPECT_EQ(server.post("/v1/devices", Json::object(), token).body["devices"].size(), 2u);
}

TEST(BadInput, BrokenJsonMethodsPathsHugeTextsAndDeepNesting) {
    ServerHarness server;
    // An empty body, a cut-off one, plain words, an array and a string that are valid JSON but not
    // objects, bytes that are not UTF-8, and a thousand open brackets that a parser must not
    // follow without end.
    for (const std::string& body :
         {std::string(), std::string("{"), std::string("not json"), std::string("[]"),
          std::string("\"text\""), std::string("{\"login\": \"\xff\xfe\"}"), std::string(1000, '[')}) {
        const Reply refused = server.postRaw("/v1/login", body);
        EXPECT_EQ(refused.status, 400) << body.substr(0, 20);
        EXPECT_FALSE(refused.error().empty());
    }
    const Reply unknown = server.post("/v1/nothing", Json::object());
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.error(), "Нет такого адреса");

    // A client of its own, for the methods other than POST.
    httplib::Client client("127.0.0.1", server.port());
    const auto get = client.Get("/v1/login");
    ASSERT_TRUE(get);
    // A known path with the wrong method is 405, while a path that does not exist, such as the
    // root below, is 404.
    EXPECT_EQ(get->status, 405);
    EXPECT_FALSE(Json::parse(get->body)["error"].get<std::string>().empty());
    const auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 404);
    // Even with a body of 100,000 bytes the client must get the 405 as a proper answer and not a
    // broken connection.
    const auto put = client.Put("/v1/login", std::string(100000, 'x'), "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 405);

    // Kilobytes of text where a login or an address belongs are simply not valid.
    const std::string huge(4 * 1024, 'a');
    EXPECT_EQ(
        server.post("/v1/register/code", {{"email", huge + "@example.com"}, {"login", "anna2024"}}).status,
        400);
    EXPECT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", huge}}).status, 400);
    // For signing in, a login of 4096 letters is just one that nobody has, so it gets the usual
    // 401.
    EXPECT_EQ(server
                  .post("/v1/login", {{"login", huge},
                                      {"password", huge},
                                      {"deviceId", "d"},
                                      {"platform", "windows"},
                                      {"deviceName", "Н"}})
                  .status,
              401);
    // The password is wrong here as well, but an oversized device id is a malformed request, and
    // 400 wins over 401.
    EXPECT_EQ(server
                  .post("/v1/login", {{"login", "anna2024"},
                                      {"password", "x"},
                                      {"deviceId", huge},
                                      {"platform", "windows"},
                                      {"deviceName", "Н"}})
                  .status,
              400);
    EXPECT_TRUE(server.mailer().letters().empty());
}

// Only the sync takes a large body, and only once its token opens a session; the others take a few
// kilobytes. What is refused is read and dropped, so the same connection goes on serving.
TEST(BadInput, EachCallHasItsOwnBodyBoundAndTheSyncChecksItsTokenFirst) {
    HarnessOptions options;
    // Chosen to lie between the sizes used below: the 100 KB padding fits into a sync, the 300 KB
    // text does not.
    options.maxBodyBytes = 256 * 1024;
    ServerHarness server(options);
    const std::string token = server.readyAccount("anna2024", "anna@example.com");
    const std::string padding(100 * 1024, ' ');
    // Spaces after the closing brace are still valid JSON, so this body is large but harmless and
    // must be accepted with 200.
    const std::string emptySync = "{\"changes\": []" + padding + "}";
    // The body that cost a gigabyte: many small arrays, nothing that needs a password.
    std::string arrays = "[";
    // 20,000 times three bytes and the four around them make 60,004: too much for the small bound,
    // but well within that of the sync.
    for (int i = 0; i < 20000; ++i)
        arrays += "[],";
    arrays += "[]]";

    httplib::Client client("127.0.0.1", server.port());
    // All cases share one connection, in order. If a refused body were left unread, its rest would
    // be taken for the start of the next request and the following case would fail.
    client.set_keep_alive(true);
    client.set_read_timeout(10, 0);
    struct Case {
        const char* path;
        std::string body;
        std::string token;
        int status;
    };
    // The same arrays give 413 at sign-in, 401 at the sync without a known token and 404 at an
    // unknown path, which shows what is checked first. "not json at all" with a spoiled token gets
    // 401 and not 400, so the token is judged before the body is parsed. The last case is a plain
    // sync that must still work after all the refusals.
    const Case cases[] = {
        {"/v1/sync", emptySync, token, 200},
        {"/v1/login", arrays, "", 413},
        {"/v1/register/code", "{\"email\": \"a@example.com\", \"login\": \"anna2025\"}" + padding, "", 413},
        {"/v1/password/forgot", std::string(17 * 1024, 'x'), "", 413},
        {"/v1/sync", arrays, "", 401},
        {"/v1/sync", arrays, "0123456789abcdef", 401},
        {"/v1/sync", "not json at all" + padding, token + "x", 401},
        {"/v1/sync", "{\"changes\": [\"" + std::string(300 * 1024, 'x') + "\"]}", token, 413},
        {"/v1/nothing", arrays, token, 404},
        {"/v1/sync", "{\"changes\": []}", token, 200},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (!c.token.empty())
            headers.emplace("Authorization", "Bearer " + c.token);
        const auto answer = client.Post(c.path, headers, c.body, "application/json");
        ASSERT_TRUE(answer) << c.path << " " << c.body.substr(0, 30) << ": "
                            << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, c.status) << c.path << " " << c.body.substr(0, 30);
        // Parsing without exceptions turns a reply that is not JSON into a value that is no
        // object, so it fails this check and does not throw.
        EXPECT_TRUE(Json::parse(answer->body, nullptr, false).is_object()) << answer->body.substr(0, 100);
    }
}

} // namespace
