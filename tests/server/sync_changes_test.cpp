// The exchange of changes: seqs and cursors, pages, epochs, the merge of a device's rows and their refusals.
#include "domain/record_rules.h"
#include "server_harness.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

const char* const kCreated = "2024-05-01T08:00:00.000Z";

std::string stamp(int minute) {
    return formatInstant((Micros(1'714'550'400) + Micros(minute) * 60) * 1'000'000); // 2024-05-01 + minutes
}

Json bank(const std::string& id, int minute, const std::string& name, bool deleted = false) {
    return {{"id", id},
            {"name", name},
            {"createdAt", kCreated},
            {"updatedAt", stamp(minute)},
            {"deletedAt", deleted ? Json(stamp(minute)) : Json()}};
}

Json withStamps(Json body, int minute) {
    body["createdAt"] = kCreated;
    body["updatedAt"] = stamp(minute);
    body["deletedAt"] = nullptr;
    return body;
}

Json account(const std::string& id, int minute = 0) {
    return withStamps({{"id", id},
                       {"name", "Карта"},
                       {"type", "card"},
                       {"openingMinor", 0},
                       {"color", "blue"},
                       {"sortOrder", 0},
                       {"currencyCode", "RUB"}},
                      minute);
}

Json category(const std::string& id) {
    return withStamps({{"id", id},
                       {"name", "Еда"},
                       {"kind", "expense"},
                       {"color", "red"},
                       {"iconKey", "cart"},
                       {"sortOrder", 0}},
                      0);
}

Json expense(const std::string& id, const std::string& accountId, const std::string& categoryId) {
    return withStamps({{"id", id},
                       {"type", "expense"},
                       {"accountId", accountId},
                       {"categoryId", categoryId},
                       {"amountMinor", 100},
                       {"happenedOn", "2024-05-07"},
                       {"happenedMinute", 600},
                       {"description", "Кофе"},
                       {"isCorrection", false}},
                      0);
}

Json budget(const std::string& id, const std::string& currency) {
    return withStamps({{"id", id}, {"currencyCode", currency}, {"limitMinor", 5000}}, 0);
}

Json change(const std::string& kind, const Json& body) {
    return {{"kind", kind},
            {"id", body["id"]},
            {"createdAt", body["createdAt"]},
            {"updatedAt", body["updatedAt"]},
            {"deletedAt", body["deletedAt"]},
            {"body", body}};
}

// One device's side of the exchange: its epoch and cursor, kept from answer to answer.
struct Device {
    ServerHarness& server;
    std::string token;
    Json epoch = nullptr;
    Json cursor = nullptr;

    Json exchange(const std::vector<Json>& changes = {}, std::optional<int> limit = std::nullopt) {
        Json body = {{"epoch", epoch}, {"cursor", cursor}, {"changes", Json(changes)}};
        if (limit)
            body["limit"] = *limit;
        const Reply reply = server.post("/v1/sync/changes", body, token);
        EXPECT_EQ(reply.status, 200) << reply.error();
        if (reply.status == 200) {
            epoch = reply.body["epoch"];
            cursor = reply.body["cursor"];
        }
        return reply.body;
    }
};

// "kind/id" of every row of an answer, in its order.
std::vector<std::string> named(const Json& answer) {
    std::vector<std::string> names;
    for (const auto& row : answer["rows"])
        names.push_back(row["kind"].get<std::string>() + "/" + row["body"]["id"].get<std::string>());
    return names;
}

class SyncChanges : public ::testing::Test {
protected:
    ServerHarness server;
    Device first{server, server.readyAccount("anna2024", "anna@example.com", "device-a")};
    Device second{server, server.signIn("anna2024", ServerHarness::kPassword, "device-b")["accessToken"]};
};

TEST_F(SyncChanges, OneDevicesChangesReachAnotherAndANewCursorBringsOnlyWhatFollowsIt) {
    const Json sent =
        first.exchange({change("banks", bank("b1", 1, "Первый")), change("banks", bank("b2", 1, "Второй")),
                        change("accounts", account("a1"))});
    EXPECT_EQ(sent["full"], true);
    EXPECT_TRUE(sent["rows"].empty()) << "the device has its own rows";
    EXPECT_TRUE(sent["refused"].empty());
    EXPECT_EQ(sent["cursor"], 3);
    EXPECT_EQ(sent["more"], false);
    ASSERT_TRUE(sent["epoch"].is_string());
    EXPECT_EQ(sent["serverTime"], formatInstant(server.now() * 1000));
    EXPECT_EQ(sent["settings"]["theme"], "system");

    const Json pulled = second.exchange();
    EXPECT_EQ(pulled["full"], true);
    EXPECT_EQ(pulled["epoch"], sent["epoch"]);
    EXPECT_EQ(named(pulled), (std::vector<std::string>{"banks/b1", "banks/b2", "accounts/a1"}));
    EXPECT_EQ(pulled["rows"][0]["seq"], 1);
    EXPECT_EQ(pulled["rows"][2]["seq"], 3);
    EXPECT_EQ(pulled["rows"][2]["body"], account("a1"));
    EXPECT_EQ(pulled["cursor"], 3);

    // Nothing after the cursor: an empty answer, and the cursor stays.
    const Json quiet = second.exchange();
    EXPECT_EQ(quiet["full"], false);
    EXPECT_TRUE(quiet["rows"].empty());
    EXPECT_EQ(quiet["cursor"], 3);
    EXPECT_EQ(quiet["more"], false);

    first.exchange({change("banks", bank("b1", 2, "Первый, исправлен"))});
    const Json next = second.exchange();
    EXPECT_EQ(next["full"], false);
    ASSERT_EQ(named(next), std::vector<std::string>{"banks/b1"});
    EXPECT_EQ(next["rows"][0]["seq"], 4);
    EXPECT_EQ(next["rows"][0]["body"]["name"], "Первый, исправлен");
    EXPECT_EQ(next["cursor"], 4);
}

TEST_F(SyncChanges, ManyRowsComeInPagesOfTheLimitWithCursorsThatJoinUp) {
    std::vector<Json> changes;
    for (int i = 0; i < 25; ++i)
        changes.push_back(change("banks", bank("b" + std::to_string(100 + i), 1, "Банк")));
    first.exchange(changes);

    std::vector<std::string> all;
    std::vector<std::size_t> sizes;
    for (int page = 0; page < 10; ++page) {
        const Json answer = second.exchange({}, 10);
        EXPECT_EQ(answer["full"], page == 0) << "a later page follows the cursor of the one before";
        sizes.push_back(answer["rows"].size());
        for (const auto& name : named(answer))
            all.push_back(name);
        if (!answer["rows"].empty()) {
            EXPECT_EQ(answer["cursor"], answer["rows"].back()["seq"]);
        }
        if (!answer["more"].get<bool>())
            break;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 5}));
    EXPECT_EQ(all.size(), 25u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 25u);
    EXPECT_EQ(second.cursor, 25);

    // The limit is capped, and must be a positive whole number.
    for (const Json& limit : {Json(0), Json(-1), Json(2.5), Json("10")}) {
        const Reply refused =
            server.post("/v1/sync/changes", {{"changes", Json::array()}, {"limit", limit}}, second.token);
        EXPECT_EQ(refused.status, 400) << limit;
    }
    EXPECT_EQ(second.exchange({}, 1'000'000)["more"], false);
}

TEST_F(SyncChanges, ARequestSentAgainChangesNothingMoreAndItsRowsComeBack) {
    const std::vector<Json> changes = {change("banks", bank("b1", 1, "Банк")),
                                       change("accounts", account("a1"))};
    const Json cursorBefore = first.cursor;
    const Json once = first.exchange(changes);
    first.cursor = cursorBefore; // the answer was lost
    first.epoch = nullptr;
    const Json again = first.exchange(changes);
    EXPECT_EQ(again["cursor"], once["cursor"]);
    EXPECT_TRUE(again["refused"].empty());
    EXPECT_EQ(named(again), (std::vector<std::string>{"banks/b1", "accounts/a1"}));
    // Sent again with a cursor that has them: they come back all the same, as rows that lost their merge.
    const Json third = first.exchange(changes);
    EXPECT_EQ(third["cursor"], once["cursor"]);
    EXPECT_EQ(named(third), (std::vector<std::string>{"banks/b1", "accounts/a1"}));
}

TEST_F(SyncChanges, AnOlderEditLosesAndTheServersVersionComesBackThoughItIsBelowTheCursor) {
    first.exchange({change("banks", bank("b1", 5, "Новее"))});
    second.exchange();
    ASSERT_EQ(second.cursor, 1);
    const Json answer = second.exchange({change("banks", bank("b1", 3, "Старше"))});
    ASSERT_EQ(named(answer), std::vector<std::string>{"banks/b1"});
    EXPECT_EQ(answer["rows"][0]["body"]["name"], "Новее");
    EXPECT_EQ(answer["rows"][0]["seq"], 1);
    EXPECT_EQ(answer["cursor"], 1);
}

TEST_F(SyncChanges, ADeletionWinsOverALiveEditFromADeviceThatHadNotSeenItAndLosesToOneThatHad) {
    first.exchange({change("banks", bank("b1", 1, "Банк")), change("banks", bank("b2", 1, "Другой"))});
    second.exchange();
    ASSERT_EQ(second.cursor, 2);
    first.exchange({change("banks", bank("b1", 2, "Банк", true))}); // seq 3

    // Newer by its stamp, but from below the deletion's seq: settled, not stored.
    const Json unseen = second.exchange({change("banks", bank("b1", 9, "Правка"))});
    EXPECT_TRUE(unseen["refused"].empty());
    ASSERT_EQ(named(unseen), std::vector<std::string>{"banks/b1"});
    EXPECT_EQ(unseen["rows"][0]["body"]["deletedAt"], stamp(2));
    EXPECT_EQ(unseen["cursor"], 3);

    // From a device that has applied the deletion, the newer stamp wins (a row brought back).
    const Json seen = second.exchange({change("banks", bank("b1", 10, "Возвращён"))});
    EXPECT_TRUE(seen["rows"].empty());
    EXPECT_EQ(seen["cursor"], 4);
    const Json pulled = first.exchange();
    ASSERT_EQ(named(pulled), std::vector<std::string>{"banks/b1"});
    EXPECT_EQ(pulled["rows"][0]["body"]["name"], "Возвращён");
    EXPECT_TRUE(pulled["rows"][0]["body"]["deletedAt"].is_null());
}

// The other way round: an edit stored first, then a deletion from a device that had not seen it, with an
// older stamp (made earlier, sent later). The deletion is kept; from a device that had seen the edit, the
// stamps decide again.
TEST_F(SyncChanges, ADeletionFromADeviceThatHadNotSeenTheEditWinsWhateverTheStamps) {
    first.exchange({change("banks", bank("b1", 1, "Банк")), change("banks", bank("b2", 1, "Другой"))});
    second.exchange();
    first.exchange({change("banks", bank("b1", 9, "Правка")), change("banks", bank("b2", 9, "Правка"))});
    const Json deleted = second.exchange({change("banks", bank("b1", 5, "Банк", true))});
    EXPECT_TRUE(deleted["refused"].empty());
    const Json pulled = first.exchange();
    ASSERT_EQ(named(pulled), std::vector<std::string>{"banks/b1"});
    EXPECT_EQ(pulled["rows"][0]["body"]["deletedAt"], stamp(5));

    // The second device has now seen b2's edit: its older deletion loses and the edit comes back.
    const Json stale = second.exchange({change("banks", bank("b2", 5, "Другой", true))});
    ASSERT_EQ(named(stale), std::vector<std::string>{"banks/b2"});
    EXPECT_TRUE(stale["rows"][0]["body"]["deletedAt"].is_null());
}

// A stamp from the device's future is stored as the server's now, and that version goes back to the
// device, which would otherwise keep its own stamp.
TEST_F(SyncChanges, ARowStampedInTheFutureComesBackWithTheServersStamp) {
    Json ahead = bank("b1", 1, "Банк");
    ahead["updatedAt"] = "2999-01-01T00:00:00.000Z";
    const Json answer = first.exchange({change("banks", ahead), change("banks", bank("b2", 1, "Другой"))});
    ASSERT_EQ(named(answer), std::vector<std::string>{"banks/b1"});
    EXPECT_LT(answer["rows"][0]["body"]["updatedAt"].get<std::string>(), "2999");
}

TEST_F(SyncChanges, AnotherEpochOrACursorBeyondTheHeadStartsFromTheWholeState) {
    first.exchange({change("banks", bank("b1", 1, "Банк")), change("banks", bank("b2", 1, "Другой"))});
    const Json epoch = first.epoch;
    for (const Json& position :
         {Json{{"epoch", "другая"}, {"cursor", 2}}, Json{{"epoch", epoch}, {"cursor", 7}},
          Json{{"epoch", nullptr}, {"cursor", 1}}, Json{{"epoch", epoch}, {"cursor", nullptr}}}) {
        Json body = position;
        body["changes"] = Json::array();
        const Reply reply = server.post("/v1/sync/changes", body, first.token);
        ASSERT_EQ(reply.status, 200) << reply.error();
        EXPECT_EQ(reply.body["full"], true) << position;
        EXPECT_EQ(reply.body["epoch"], epoch);
        EXPECT_EQ(named(reply.body), (std::vector<std::string>{"banks/b1", "banks/b2"})) << position;
        EXPECT_EQ(reply.body["cursor"], 2);
    }
    const Reply same = server.post(
        "/v1/sync/changes", {{"epoch", epoch}, {"cursor", 1}, {"changes", Json::array()}}, first.token);
    EXPECT_EQ(same.body["full"], false);
    EXPECT_EQ(named(same.body), std::vector<std::string>{"banks/b2"});
}

TEST_F(SyncChanges, ARequestThatIsNoExchangeIsRefusedWholeAndChangesNothing) {
    Json tooMany = Json::array();
    for (int i = 0; i < 1001; ++i)
        tooMany.push_back(change("banks", bank("b" + std::to_string(i), 1, "Банк")));
    const Json good = change("banks", bank("b1", 1, "Банк"));
    Json badStamp = good;
    badStamp["body"]["updatedAt"] = "2024-02-30T10:00:00Z";
    for (const Json& body : {Json{{"changes", tooMany}}, Json{{"changes", {good, badStamp}}},
                             Json{{"changes", Json::array({good})}, {"cursor", -1}},
                             Json{{"changes", Json::array({good})}, {"cursor", "5"}},
                             Json{{"changes", Json::array({good})}, {"epoch", 5}},
                             Json{{"changes", {good, "строка"}}}, Json{{"cursor", 0}}, Json::array()})
        EXPECT_EQ(server.post("/v1/sync/changes", body, first.token).status, 400)
            << body.dump().substr(0, 200);
    EXPECT_TRUE(named(first.exchange()).empty());

    // The token is looked at before the body, and the body is bounded.
    EXPECT_EQ(server.postRaw("/v1/sync/changes", "не JSON", "неверный").status, 401);
    const std::string huge = "{\"changes\":[],\"pad\":\"" + std::string(17u * 1024 * 1024, 'x') + "\"}";
    EXPECT_EQ(server.postRaw("/v1/sync/changes", huge, first.token).status, 413);
}

TEST_F(SyncChanges, RowsThatBreakARuleAreRefusedWithTheirReasonsAndTheRestIsStored) {
    struct Case {
        std::string kind;
        Json body;
        std::string key;
    };
    const Json spend = expense("t1", "a1", "c1");
    Json zero = spend;
    zero["amountMinor"] = 0;
    Json negative = spend;
    negative["amountMinor"] = -5;
    Json lateMinute = spend;
    lateMinute["happenedMinute"] = 5000;
    Json noTarget = spend;
    noTarget.update({{"type", "transfer"}, {"categoryId", nullptr}, {"happenedMinute", nullptr}});
    Json longText = spend;
    longText["description"] = std::string(201, 'x');
    // Texts no store can hold: a zero character (PostgreSQL refuses it), an id past its bound.
    Json zeroCharacter = spend;
    zeroCharacter["description"] = std::string("кофе\0", 9) + "сахар";
    const Json longId = bank(std::string(300, 'b'), 1, "Банк");
    Json bitcoin = account("a2");
    bitcoin["type"] = "bitcoin";
    const Json backwards = withStamps({{"id", "k1"},
                                       {"title", "Задача"},
                                       {"schedule", "once"},
                                       {"startOn", "2024-05-07"},
                                       {"endOn", "2024-05-06"},
                                       {"lastDayOfMonth", false}},
                                      0);
    const Case cases[] = {
        {"banks", bank("b9", 1, std::string(41, 'x')), "name"},
        {"accounts", bitcoin, "type"},
        {"transactions", zero, "amountMinor"},
        {"transactions", negative, "amountMinor"},
        {"transactions", lateMinute, "happenedMinute"},
        {"transactions", noTarget, "toAccountId"},
        {"tasks", backwards, "endOn"},
        {"transactions", longText, "description"},
        {"transactions", zeroCharacter, "description"},
        {"banks", longId, "id"},
    };
    std::vector<Json> changes = {change("accounts", account("a1")), change("categories", category("c1"))};
    for (const Case& bad : cases) {
        Json body = bad.body;
        if (bad.kind == "transactions")
            body["id"] = "bad-" + std::to_string(changes.size());
        changes.push_back(change(bad.kind, body));
    }
    changes.push_back(change("transactions", spend));
    const Json answer = first.exchange(changes);
    // Refusals come in the order the changes are merged in: found here by their ids.
    ASSERT_EQ(answer["refused"].size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Json& sentChange = changes[i + 2];
        const auto refusal = std::find_if(answer["refused"].begin(), answer["refused"].end(),
                                          [&](const Json& r) { return r["id"] == sentChange["id"]; });
        ASSERT_NE(refusal, answer["refused"].end()) << sentChange["id"];
        EXPECT_EQ((*refusal)["kind"], cases[i].kind);
        const std::string error = (*refusal)["error"];
        for (const std::string& part : {cases[i].kind, sentChange["id"].get<std::string>(), cases[i].key})
            EXPECT_NE(error.find("«" + part + "»"), std::string::npos) << error;
    }
    EXPECT_EQ(named(second.exchange()),
              (std::vector<std::string>{"accounts/a1", "categories/c1", "transactions/t1"}));
}

TEST_F(SyncChanges, AReferenceMustFindItsRowStoredOrEarlierInTheRequestWhateverTheOrderSent) {
    // Sent before the rows it refers to: merged after them.
    const Json answer =
        first.exchange({change("transactions", expense("t1", "a1", "c1")),
                        change("transactions", expense("t2", "a-missing", "c1")),
                        change("categories", category("c1")), change("accounts", account("a1"))});
    ASSERT_EQ(answer["refused"].size(), 1u);
    EXPECT_EQ(answer["refused"][0]["id"], "t2");
    EXPECT_NE(answer["refused"][0]["error"].get<std::string>().find("«a-missing»"), std::string::npos);
    // A row stored by an earlier request counts too.
    EXPECT_TRUE(first.exchange({change("transactions", expense("t3", "a1", "c1"))})["refused"].empty());
    EXPECT_EQ(named(second.exchange()), (std::vector<std::string>{"accounts/a1", "categories/c1",
                                                                  "transactions/t1", "transactions/t3"}));
}

TEST_F(SyncChanges, ASecondLiveLimitForOneCurrencyIsRefusedUntilTheFirstIsDeleted) {
    EXPECT_TRUE(first
                    .exchange({change("budgets", budget("l1", "RUB")),
                               change("budgets", budget("l2", "USD"))})["refused"]
                    .empty());
    const Json refused = second.exchange({change("budgets", budget("l3", "RUB"))});
    ASSERT_EQ(refused["refused"].size(), 1u);
    EXPECT_EQ(refused["refused"][0]["id"], "l3");
    EXPECT_NE(refused["refused"][0]["error"].get<std::string>().find("«l1»"), std::string::npos);
    // Its own place is no obstacle to an edit, and a deleted limit frees its currency.
    Json edited = budget("l1", "RUB");
    edited["limitMinor"] = 7000;
    edited["updatedAt"] = stamp(5);
    Json deleted = budget("l2", "USD");
    deleted["updatedAt"] = stamp(5);
    deleted["deletedAt"] = stamp(5);
    EXPECT_TRUE(first.exchange({change("budgets", edited), change("budgets", deleted)})["refused"].empty());
    EXPECT_TRUE(second.exchange({change("budgets", budget("l4", "USD"))})["refused"].empty());
}

// Within one request each change meets the state the changes merged before it left: a place given up is
// free, a place taken is held, and a second version of the same row is weighed against the first.
TEST_F(SyncChanges, EachChangeOfARequestSeesWhatTheChangesBeforeItStored) {
    EXPECT_TRUE(first
                    .exchange({change("budgets", budget("l1", "RUB")),
                               change("budgets", budget("l2", "EUR"))})["refused"]
                    .empty());
    Json moved = budget("l1", "USD");
    moved["updatedAt"] = stamp(5);
    Json deleted = budget("l2", "EUR");
    deleted["updatedAt"] = stamp(5);
    deleted["deletedAt"] = stamp(5);
    const Json answer = second.exchange({
        change("budgets", moved), change("budgets", budget("l3", "RUB")),   // given up by l1 just before
        change("budgets", budget("l4", "USD")),                             // taken by l1 just before
        change("budgets", deleted), change("budgets", budget("l5", "EUR")), // freed by the deletion of l2
        change("banks", bank("b1", 3, "Новее")),
        change("banks", bank("b1", 2, "Старше")), // loses to the version sent before it
        change("banks", bank("b2", 1, "Первый")), change("banks", bank("b2", 4, "Второй")), // wins over it
    });
    ASSERT_EQ(answer["refused"].size(), 1u) << answer.dump();
    EXPECT_EQ(answer["refused"][0]["id"], "l4");
    EXPECT_NE(answer["refused"][0]["error"].get<std::string>().find("«l1»"), std::string::npos);

    std::map<std::string, std::string> banks;
    std::set<std::string> budgets;
    const Json seen = first.exchange();
    for (const auto& row : seen["rows"]) {
        if (row["kind"] == "banks")
            banks[row["body"]["id"]] = row["body"]["name"];
        else if (row["body"]["deletedAt"].is_null())
            budgets.insert(row["body"]["id"].get<std::string>() + " " +
                           row["body"]["currencyCode"].get<std::string>());
    }
    EXPECT_EQ(banks, (std::map<std::string, std::string>{{"b1", "Новее"}, {"b2", "Второй"}}));
    EXPECT_EQ(budgets, (std::set<std::string>{"l1 USD", "l3 RUB", "l5 EUR"}));
    // The losing copy of b1 was answered with the stored version.
    bool answeredB1 = false;
    for (const auto& row : answer["rows"])
        answeredB1 = answeredB1 ||
                     (row["kind"] == "banks" && row["body"]["id"] == "b1" && row["body"]["name"] == "Новее");
    EXPECT_TRUE(answeredB1);
}

// An upload of more rows than one statement of the store carries: every row stored once with its own
// seq, and sent again, none stored twice.
TEST_F(SyncChanges, ALargeUploadIsStoredWholeWithOneSeqForEachRow) {
    constexpr int kCount = 12000;
    Json changes = Json::array();
    // Quotes, backslashes, commas and braces in ids and bodies are taken as they are.
    const std::string oddId = "b7 \"\\,{NULL}";
    for (int i = 0; i < kCount; ++i)
        changes.push_back(change("banks", bank(i == 7 ? oddId : "b" + std::to_string(i), i % 50,
                                               "Банк \"" + std::to_string(i) + "\\")));
    const Reply sent = server.post("/v1/sync", Json{{"changes", changes}}, first.token);
    ASSERT_EQ(sent.status, 200) << sent.error();
    EXPECT_TRUE(sent.body["refused"].empty());
    ASSERT_EQ(sent.body["banks"].size(), std::size_t(kCount));
    EXPECT_EQ(sent.body["banks"][0]["name"], "Банк \"0\\");

    std::set<std::int64_t> seqs;
    std::set<std::string> ids;
    for (Json answer = second.exchange();; answer = second.exchange()) {
        for (const auto& row : answer["rows"]) {
            seqs.insert(row["seq"].get<std::int64_t>());
            ids.insert(row["body"]["id"].get<std::string>());
        }
        if (!answer["more"].get<bool>())
            break;
    }
    EXPECT_EQ(ids.size(), std::size_t(kCount));
    EXPECT_EQ(ids.count(oddId), 1u);
    ASSERT_EQ(seqs.size(), std::size_t(kCount));
    EXPECT_EQ(*seqs.begin(), 1);
    EXPECT_EQ(*seqs.rbegin(), kCount);

    ASSERT_EQ(server.post("/v1/sync", Json{{"changes", changes}}, first.token).status, 200);
    EXPECT_TRUE(second.exchange()["rows"].empty());
}

} // namespace
