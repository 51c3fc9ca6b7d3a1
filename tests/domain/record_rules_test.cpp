// What the checker decides without a database; tests/data/record_rules_database_test.cpp ties its rules
// to the tables.

#include "domain/record_rules.h"

#include <gtest/gtest.h>

using namespace vovavev;
using Json = nlohmann::ordered_json;

namespace {

// The lookup result is dereferenced without a check, so the name must be one that findBackupList
// knows.
const BackupList& list(std::string_view name) {
    return *findBackupList(name);
}

// Only the rule id and the day vary, because these are the two values a place of this list is
// built from.
Json application(std::string ruleId, std::string day) {
    return {{"id", "app"},
            {"ruleId", std::move(ruleId)},
            {"happenedOn", std::move(day)},
            {"status", "skipped"},
            {"createdAt", 0},
            {"updatedAt", 0}};
}

} // namespace

TEST(RecordRules, AReadingFaultNamesItsKey) {
    const struct {
        const char* list;
        Json record;
        const char* key;
    } cases[] = {
        {"banks", Json::array(), "id"},
        {"banks",
         {{"id", "b"}, {"name", "Банк"}, {"createdAt", "2024-05-07T10Z"}, {"updatedAt", 0}},
         "createdAt"},
        {"budgets",
         {{"id", "b"}, {"currencyCode", "RUB"}, {"limitMinor", "5"}, {"createdAt", 0}, {"updatedAt", 0}},
         "limitMinor"},
    };
    for (const auto& c : cases) {
        const auto fault = recordFault(list(c.list), c.record);
        ASSERT_TRUE(fault) << c.record.dump();
        EXPECT_EQ(fault->key, c.key);
        // The reason has to name the key itself, so that the message can be understood without the
        // fault's key field beside it.
        EXPECT_NE(fault->reason.find(c.key), std::string::npos) << fault->reason;
        // A record with a fault holds no places, so it can't clash with a good one.
        EXPECT_TRUE(recordLivePlaces(list(c.list), c.record).empty());
    }
}

TEST(RecordRules, PlacesAreTheIndexedValuesAndNoIdMakesTwoEqual) {
    // Each value is written after its length and a colon: "rule-1" has 6 characters and the day
    // 10, which gives 6:rule-1 followed by 10:2024-03-05.
    EXPECT_EQ(recordLivePlaces(list("recurringApplications"), application("rule-1", "2024-03-05")),
              std::vector<std::string>{"6:rule-110:2024-03-05"});
    const Json limit = {
        {"id", "l"}, {"currencyCode", "EUR"}, {"limitMinor", 5}, {"createdAt", 0}, {"updatedAt", 0}};
    EXPECT_EQ(recordLivePlaces(list("budgets"), limit), std::vector<std::string>{"3:EUR"});
    Json deleted = limit;
    // The key being there is what counts as deleted, even with the value 0.
    deleted["deletedAt"] = 0;
    EXPECT_TRUE(recordLivePlaces(list("budgets"), deleted).empty());

    // A day is read only up to a zero byte, so a day may carry more; an id may hold any separator.
    const std::string day = "2024-05-01";
    // The zero byte needs the explicit length 1, since a plain literal would end at it and add
    // nothing.
    const std::string tail = std::string("\0", 1) + "\x1f" + day;
    const Json first = application("a", day + tail);
    const Json second = application("a\x1f" + day + std::string("\0", 1), day);
    ASSERT_FALSE(recordFault(list("recurringApplications"), first));
    ASSERT_FALSE(recordFault(list("recurringApplications"), second));
    // Joined by \x1f alone, both records would give the same bytes: a, \x1f, the day, a zero byte,
    // \x1f, the day. The lengths tell them apart, as the first id is 1 byte long and the second
    // 13.
    EXPECT_NE(recordLivePlaces(list("recurringApplications"), first),
              recordLivePlaces(list("recurringApplications"), second));
}
