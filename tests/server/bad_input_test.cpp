// Broken requests of every kind answer a 4xx with a JSON error and change nothing.
#include "server_harness.h"

#include <gtest/gtest.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

TEST(BadInput, EveryEndpointRefusesMissingMembersAndWrongTypes) {
    ServerHarness server;
    const std::string token = server.readyAccount("anna2024", "anna@example.com");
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
            const Reply withoutIt = server.post(path, missing, token);
            EXPECT_EQ(withoutIt.status, 400) << path << " without " << member.key();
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
    EXPECT_EQ(server.post("/v1/devices", Json::object(), token).body["devices"].size(), 2u);
}

TEST(BadInput, BrokenJsonMethodsPathsHugeTextsAndDeepNesting) {
    ServerHarness server;
    for (const std::string& body :
         {std::string(), std::string("{"), std::string("not json"), std::string("[]"),
          std::string("\"text\""), std::string("{\"login\": \"\xff\xfe\"}"), std::string(100000, '[')}) {
        const Reply refused = server.postRaw("/v1/login", body);
        EXPECT_EQ(refused.status, 400) << body.substr(0, 20);
        EXPECT_FALSE(refused.error().empty());
    }
    const Reply unknown = server.post("/v1/nothing", Json::object());
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.error(), "Нет такого адреса");

    httplib::Client client("127.0.0.1", server.port());
    const auto get = client.Get("/v1/login");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_FALSE(Json::parse(get->body)["error"].get<std::string>().empty());
    const auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 404);

    // Megabytes of text where a login or an address belongs are simply not valid.
    const std::string huge(1024 * 1024, 'a');
    EXPECT_EQ(
        server.post("/v1/register/code", {{"email", huge + "@example.com"}, {"login", "anna2024"}}).status,
        400);
    EXPECT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", huge}}).status, 400);
    EXPECT_EQ(server
                  .post("/v1/login", {{"login", huge},
                                      {"password", huge},
                                      {"deviceId", "d"},
                                      {"platform", "windows"},
                                      {"deviceName", "Н"}})
                  .status,
              401);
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

TEST(BadInput, BodiesOverTheBoundGet413) {
    HarnessOptions options;
    options.maxBodyBytes = 64 * 1024;
    ServerHarness server(options);
    const Reply tooBig =
        server.postRaw("/v1/sync", "{\"changes\": [\"" + std::string(100 * 1024, 'x') + "\"]}");
    EXPECT_EQ(tooBig.status, 413);
    EXPECT_FALSE(tooBig.error().empty());
    EXPECT_EQ(server.postRaw("/v1/login", "{}").status, 400);
}

} // namespace
