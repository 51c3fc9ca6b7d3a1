// The sync exchange: merge rules, the answer's shape, requests refused whole, settings, two devices at once.
#include "core/record_kinds.h"
#include "server_harness.h"

#include <gtest/gtest.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

Json record(const std::string& id, const std::string& updatedAt, const std::string& name,
            const Json& deletedAt = nullptr) {
    return {{"id", id},
            {"name", name},
            {"createdAt", "2024-05-01T08:00:00.000Z"},
            {"updatedAt", updatedAt},
            {"deletedAt", deletedAt}};
}

// The keys a list requires beyond those of a bank, filled in where the test does not care.
Json shaped(const std::string& kind, Json body) {
    const Json extra =
        kind == "categories"
            ? Json{{"kind", "expense"}, {"color", "red"}, {"iconKey", "cart"}, {"sortOrder", 0}}
        : kind == "tasks" ? Json{{"title", "Задача"}, {"schedule", "once"}, {"startOn", "2024-05-07"}}
                          : Json::object();
    if (body.is_object())
        for (const auto& [key, value] : extra.items())
            if (!body.contains(key))
                body[key] = value;
    return body;
}

Json change(const std::string& kind, const Json& raw) {
    const Json body = shaped(kind, raw);
    const auto member = [&](const char* key) { return body.is_object() ? body.value(key, Json()) : Json(); };
    return {{"kind", kind},
            {"id", member("id")},
            {"createdAt", member("createdAt")},
            {"updatedAt", member("updatedAt")},
            {"deletedAt", member("deletedAt")},
            {"body", body}};
}

Json sync(ServerHarness& server, const std::string& token, const Json& changes,
          const Json& settings = nullptr) {
    Json body = {{"changes", changes}};
    if (!settings.is_null())
        body["settings"] = settings;
    const Reply reply = server.post("/v1/sync", body, token);
    EXPECT_EQ(reply.status, 200) << reply.error();
    return reply.body;
}

// The stored record of that id in that list, or null.
Json find(const Json& state, const std::string& kind, const std::string& id) {
    for (const auto& row : state[kind])
        if (row["id"] == id)
            return row;
    return nullptr;
}

class Sync : public ::testing::Test {
protected:
    ServerHarness server;
    std::string token = server.readyAccount("anna2024", "anna@example.com");
};

TEST_F(Sync, AnEmptyAccountAnswersDefaultSettingsAndTwelveEmptyLists) {
    const Json state = sync(server, token, Json::array());
    ASSERT_EQ(state.size(), 15u);
    EXPECT_EQ(state["refused"], Json::array());
    EXPECT_EQ(state.begin().key(), "serverTime");
    EXPECT_EQ(state["serverTime"], formatInstant(server.now() * 1000));
    EXPECT_EQ(state["settings"]["theme"], "system");
    EXPECT_EQ(state["settings"]["showKopecks"], true);
    std::size_t index = 0;
    for (auto it = std::next(state.begin(), 2); it != std::prev(state.end()); ++it, ++index) {
        EXPECT_EQ(it.key(), vovavev::kRecordKinds[index]);
        EXPECT_TRUE(it.value().is_array() && it.value().empty()) << it.key();
    }
}

TEST_F(Sync, NewerRowsWinOlderAndEqualOnesLoseAndDeletionsStay) {
    Json first = Json::array();
    first.push_back(change("banks", record("b1", "2024-05-07T10:00:00.000Z", "Первый")));
    first.push_back(change("banks", record("b2", "2024-05-07T10:00:00.000Z", "Второй")));
    first.push_back(change("banks", record("b3", "2024-05-07T10:00:00.000Z", "Третий")));
    first.push_back(
        change("categories", record("b1", "2024-05-07T10:00:00.000Z", "Та же id, другой список")));
    sync(server, token, first);

    const std::string other = server.signIn("anna2024", ServerHarness::kPassword, "device-b")["accessToken"];
    Json second = Json::array();
    // Newer by a microsecond, written with an offset: compared as instants, not as texts.
    second.push_back(change("banks", record("b1", "2024-05-07T13:00:00.000001+03:00", "Новее")));
    second.push_back(change("banks", record("b2", "2024-05-07T09:59:59.999Z", "Старше")));
    second.push_back(change("banks", record("b3", "2024-05-07T10:00:00Z", "Столь же новый")));
    second.push_back(
        change("banks", record("b4", "2024-05-08T00:00:00.000Z", "Удалённый", "2024-05-08T00:00:00.000Z")));
    const Json state = sync(server, other, second);

    EXPECT_EQ(find(state, "banks", "b1")["name"], "Новее");
    EXPECT_EQ(find(state, "banks", "b2")["name"], "Второй");
    EXPECT_EQ(find(state, "banks", "b3")["name"], "Третий");
    EXPECT_EQ(find(state, "categories", "b1")["name"], "Та же id, другой список");
    EXPECT_EQ(find(state, "banks", "b4")["deletedAt"], "2024-05-08T00:00:00.000Z");

    // An older live copy of a deleted row does not bring it back; a deletion that is newer wins.
    Json third = Json::array();
    third.push_back(change("banks", record("b4", "2024-05-07T00:00:00.000Z", "Живой снова")));
    third.push_back(
        change("banks", record("b2", "2024-05-09T00:00:00.000Z", "Второй", "2024-05-09T00:00:00.000Z")));
    const Json after = sync(server, token, third);
    EXPECT_EQ(find(after, "banks", "b4")["name"], "Удалённый");
    EXPECT_EQ(find(after, "banks", "b2")["deletedAt"], "2024-05-09T00:00:00.000Z");
    EXPECT_EQ(after["banks"].size(), 4u);
}

TEST_F(Sync, RecordsComeBackAsTheyWereSentAndAccountsStayApart) {
    const Json body = {{"id", "t1"},
                       {"type", "expense"},
                       {"accountId", "a1"},
                       {"amountMinor", 123456789012345},
                       {"happenedOn", "2024-05-07"},
                       {"happenedMinute", 615},
                       {"description", "Кофе \"у дома\""},
                       {"isCorrection", false},
                       {"voidedAt", nullptr},
                       {"createdAt", 1715076000000},
                       {"updatedAt", "2024-05-07T10:00:00.123456Z"},
                       {"deletedAt", nullptr}};
    const Json state = sync(server, token, Json::array({change("transactions", body)}));
    EXPECT_EQ(find(state, "transactions", "t1").dump(), body.dump());

    const std::string stranger = server.readyAccount("boris2024", "boris@example.com");
    EXPECT_TRUE(sync(server, stranger, Json::array())["transactions"].empty());
}

TEST_F(Sync, ARequestWithOneBadChangeIsRefusedWholeAndChangesNothing) {
    const Json good = change("banks", record("b1", "2024-05-07T10:00:00.000Z", "Хороший"));
    Json wrongKind = good;
    wrongKind["kind"] = "users";
    Json emptyId = good;
    emptyId["id"] = "";
    emptyId["body"]["id"] = "";
    Json bodyNotObject = good;
    bodyNotObject["body"] = Json::array();
    Json otherId = good;
    otherId["body"]["id"] = "b2";
    Json badStamp = good;
    badStamp["body"]["updatedAt"] = "2024-02-30T10:00:00Z";
    Json noCreated = good;
    noCreated["body"].erase("createdAt");
    Json badDeleted = good;
    badDeleted["body"]["deletedAt"] = "вчера";
    Json badOuterStamp = good;
    badOuterStamp["updatedAt"] = true;
    Json numericKind = good;
    numericKind["kind"] = 3;

    for (const Json& bad : {wrongKind, emptyId, bodyNotObject, otherId, badStamp, noCreated, badDeleted,
                            badOuterStamp, numericKind, Json("строка")}) {
        const Json changes =
            Json::array({change("banks", record("b0", "2024-05-07T10:00:00.000Z", "Первый")), bad});
        const Reply refused = server.post("/v1/sync", {{"changes", changes}}, token);
        EXPECT_EQ(refused.status, 400) << bad.dump();
        EXPECT_NE(refused.error().find("запись 2"), std::string::npos) << refused.error();
    }
    for (const Json& body :
         {Json::object(), Json{{"changes", Json::object()}}, Json{{"changes", "[]"}},
          Json{{"changes", Json::array()},
               {"settings",
                {{"theme", "blue"}, {"showKopecks", true}, {"updatedAt", "2024-05-07T10:00:00Z"}}}},
          Json{{"changes", Json::array()}, {"settings", {{"theme", "dark"}, {"showKopecks", true}}}}})
        EXPECT_EQ(server.post("/v1/sync", body, token).status, 400) << body.dump();

    const Json state = sync(server, token, Json::array());
    EXPECT_TRUE(state["banks"].empty());
    EXPECT_EQ(state["settings"]["theme"], "system");
}

// Every row must read as a record of its list does in a backup: one the program cannot read would lock
// every device of the account out. It is refused alone; a program that speaks only this call goes on.
TEST_F(Sync, ARowThatBreaksTheRecordRulesIsRefusedAloneNamingItsListIdAndKey) {
    const Json transaction = {{"id", "t1"},
                              {"type", "expense"},
                              {"accountId", "a1"},
                              {"amountMinor", 100},
                              {"happenedOn", "2024-05-07"},
                              {"createdAt", "2024-05-07T10:00:00.000Z"},
                              {"updatedAt", "2024-05-07T10:00:00.000Z"}};
    struct Case {
        std::string kind;
        Json body;
        std::string key;
    };
    Json textAmount = transaction;
    textAmount["amountMinor"] = "100";
    Json fraction = transaction;
    fraction["amountMinor"] = 1.5;
    Json noAccount = transaction;
    noAccount.erase("accountId");
    Json flagAsNumber = transaction;
    flagAsNumber["isCorrection"] = 1;
    const Json bareAccount = {
        {"id", "a1"}, {"createdAt", "2024-05-07T10:00:00.000Z"}, {"updatedAt", "2024-05-07T10:00:00.000Z"}};
    Json emptyCurrency = bareAccount;
    emptyCurrency.update({{"name", "Карта"},
                          {"type", "card"},
                          {"openingMinor", 0},
                          {"color", "blue"},
                          {"sortOrder", 0},
                          {"currencyCode", ""}});
    const Case cases[] = {
        {"transactions", textAmount, "amountMinor"},
        {"transactions", fraction, "amountMinor"},
        {"transactions", noAccount, "accountId"},
        {"transactions", flagAsNumber, "isCorrection"},
        {"accounts", bareAccount, "name"},
        {"accounts", emptyCurrency, "currencyCode"},
        {"tasks",
         {{"id", "k1"}, {"title", 5}, {"createdAt", "2024-05-07"}, {"updatedAt", "2024-05-07"}},
         "title"},
    };
    const Json account = {{"id", "a1"},
                          {"name", "Карта"},
                          {"type", "card"},
                          {"openingMinor", 0},
                          {"color", "blue"},
                          {"sortOrder", 0},
                          {"currencyCode", "RUB"},
                          {"createdAt", "2024-05-07T10:00:00.000Z"},
                          {"updatedAt", "2024-05-07T10:00:00.000Z"}};
    int round = 0;
    for (const Case& bad : cases) {
        // Each round sends a newer version of the good rows, which is stored beside the refusal.
        Json good = transaction;
        good["description"] = "версия " + std::to_string(++round);
        good["updatedAt"] = formatInstant((server.now() - 60'000 + round) * 1000);
        const Json changes = Json::array(
            {change("accounts", account), change("transactions", good), change(bad.kind, bad.body)});
        const Json state = sync(server, token, changes);
        const std::string id = bad.body["id"];
        ASSERT_EQ(state["refused"].size(), 1u) << bad.body.dump();
        const Json& refusal = state["refused"][0];
        EXPECT_EQ(refusal["kind"], bad.kind);
        EXPECT_EQ(refusal["id"], id);
        for (const std::string& named : {bad.kind, id, bad.key})
            EXPECT_NE(refusal["error"].get<std::string>().find("«" + named + "»"), std::string::npos)
                << refusal["error"];
        EXPECT_EQ(find(state, "transactions", "t1")["description"], good["description"]);
        EXPECT_EQ(find(state, "accounts", "a1")["name"], "Карта");
        if (bad.kind != "transactions" && bad.kind != "accounts") {
            EXPECT_TRUE(find(state, bad.kind, id).is_null());
        }
    }
}

TEST_F(Sync, AStampFromTheFutureIsStoredAsTheServersNowSoLaterEditsStillWin) {
    const std::string now = formatInstant(server.now() * 1000);
    const std::string soon = formatInstant((server.now() + 60'000) * 1000); // within the tolerance
    Json state =
        sync(server, token,
             Json::array({change("banks", record("b1", "9999-12-31T23:59:59.999Z", "Заморожен")),
                          change("banks", record("b2", soon, "Чуть впереди"))}),
             Json{{"theme", "dark"}, {"showKopecks", true}, {"updatedAt", "9999-12-31T23:59:59.999Z"}});
    EXPECT_EQ(find(state, "banks", "b1")["updatedAt"], now);
    EXPECT_EQ(find(state, "banks", "b2")["updatedAt"], soon);
    EXPECT_EQ(state["settings"]["updatedAt"], now);

    server.advance(5 * 60'000);
    const std::string later = formatInstant(server.now() * 1000);
    state = sync(server, token, Json::array({change("banks", record("b1", later, "Исправлен"))}),
                 Json{{"theme", "light"}, {"showKopecks", true}, {"updatedAt", later}});
    EXPECT_EQ(find(state, "banks", "b1")["name"], "Исправлен");
    EXPECT_EQ(state["settings"]["theme"], "light");
}

TEST_F(Sync, TheNewerSettingsAreKept) {
    const Json dark = {{"theme", "dark"}, {"showKopecks", false}, {"updatedAt", "2024-05-07T10:00:00.000Z"}};
    Json state = sync(server, token, Json::array(), dark);
    EXPECT_EQ(state["settings"]["theme"], "dark");
    EXPECT_EQ(state["settings"]["showKopecks"], false);
    EXPECT_EQ(state["settings"]["updatedAt"], "2024-05-07T10:00:00.000Z");

    const Json older = {{"theme", "light"}, {"showKopecks", true}, {"updatedAt", "2024-05-06T10:00:00.000Z"}};
    EXPECT_EQ(sync(server, token, Json::array(), older)["settings"]["theme"], "dark");
    // A device that sends no settings gets the server's.
    EXPECT_EQ(sync(server, token, Json::array())["settings"]["theme"], "dark");
    const Json newer = {{"theme", "light"}, {"showKopecks", true}, {"updatedAt", "2024-05-08T10:00:00.000Z"}};
    state = sync(server, token, Json::array(), newer);
    EXPECT_EQ(state["settings"]["theme"], "light");
    EXPECT_EQ(state["settings"]["showKopecks"], true);
}

TEST_F(Sync, TwoDevicesSyncingAtOnceLoseNothing) {
    const std::string other = server.signIn("anna2024", ServerHarness::kPassword, "device-b")["accessToken"];
    constexpr int kRounds = 15;
    const auto device = [&](const std::string& deviceToken, const std::string& prefix) {
        for (int round = 0; round < kRounds; ++round) {
            Json changes = Json::array();
            for (int i = 0; i < 10; ++i)
                changes.push_back(change("tasks", record(prefix + std::to_string(round * 10 + i),
                                                         "2024-05-07T10:00:00.000Z", prefix)));
            sync(server, deviceToken, changes);
        }
    };
    std::thread first(device, token, "a-");
    std::thread second(device, other, "b-");
    first.join();
    second.join();
    EXPECT_EQ(sync(server, token, Json::array())["tasks"].size(), std::size_t(2 * kRounds * 10));
}

} // namespace
