// The rule checker of records against the database it stands for: every case is put to both, and they
// must agree, so that a table check added or changed without the checker (or the other way) fails here.

#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "data/database/tables.h"
#include "domain/backup_record.h"
#include "domain/record_rules.h"
#include "support/temp_database.h"

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace vovavev;
using vovavev::test::TempDatabase;
using Json = nlohmann::ordered_json;

namespace {

// Throws on an unknown name, so a misspelt list in a case ends the test with a message instead of
// dereferencing null.
const BackupList& listNamed(std::string_view name) {
    const BackupList* list = findBackupList(name);
    if (!list)
        throw std::invalid_argument("no list " + std::string(name));
    return *list;
}

// Finds the list by its table, whose name may differ from the list's own. Null means that the
// table has no list, which callers must handle.
const BackupList* listOfTable(std::string_view table) {
    for (const BackupList& list : backupLists())
        if (table == list.table)
            return &list;
    return nullptr;
}

// Adds the two time stamps that the base records leave out. There is no deletedAt, so a record
// made this way counts as live.
Json withStamps(Json record) {
    record["createdAt"] = "2024-01-01T00:00:00.000Z";
    record["updatedAt"] = "2024-01-01T00:00:00.000Z";
    return record;
}

// A valid record of every list, referring to the rows of parentRecords().
const std::map<std::string, Json>& baseRecords() {
    // Built once, on the first call, and shared by all tests, so callers copy a record before
    // patching it. No record has an id here: each use sets its own, which lets the same base be
    // stored several times.
    static const std::map<std::string, Json> records = [] {
        std::map<std::string, Json> r;
        r["banks"] = {{"name", "Банк"}};
        r["accounts"] = {{"name", "Карта"},   {"type", "card"},  {"bankId", "bank-p"},
                         {"openingMinor", 0}, {"color", "blue"}, {"sortOrder", 1}};
        r["categories"] = {
            {"name", "Еда"}, {"kind", "expense"}, {"color", "red"}, {"iconKey", "food"}, {"sortOrder", 0}};
        r["transactions"] = {{"type", "expense"},  {"accountId", "acc-p"},       {"categoryId", "cat-p"},
                             {"amountMinor", 100}, {"happenedOn", "2024-05-01"}, {"happenedMinute", 600}};
        r["budgets"] = {{"currencyCode", "EUR"}, {"limitMinor", 100}};
        r["recurringRules"] = {{"title", "Аренда"},     {"type", "expense"},       {"accountId", "acc-p"},
                               {"categoryId", "cat-p"}, {"amountMinor", 100},      {"frequency", "monthly"},
                               {"dayOfMonth", 5},       {"startOn", "2024-01-05"}, {"nextOn", "2024-02-05"}};
        r["recurringApplications"] = {{"ruleId", "rule-p"},
                                      {"happenedOn", "2024-03-05"},
                                      {"status", "created"},
                                      {"transactionId", "op-p"}};
        r["actualBalances"] = {{"accountId", "acc-p"}, {"day", "2024-05-01"}, {"actualMinor", -5}};
        r["tasks"] = {{"title", "Задача"}, {"schedule", "once"}, {"startOn", "2024-05-01"}};
        r["taskMarks"] = {{"taskId", "task-p"}, {"day", "2024-05-02"}, {"done", true}};
        r["planPayments"] = {{"title", "Интернет"},   {"type", "expense"},  {"accountId", "acc-p"},
                             {"categoryId", "cat-p"}, {"schedule", "once"}, {"startOn", "2024-05-01"}};
        r["planPaymentMarks"] = {{"paymentId", "pay-p"}, {"day", "2024-05-01"}};
        // The loop variable is a reference, so the stamped copy replaces the record in the map.
        for (auto& [name, record] : r)
            record = withStamps(record);
        return r;
    }();
    return records;
}

// The rows the base records refer to, in loading order.
std::vector<std::pair<std::string, Json>> parentRecords() {
    // Makes a parent from the base record of its list, so that parents are as valid as the cases.
    // The patch follows JSON merge rules: a null value removes the key, which is how the second
    // account loses its bank.
    auto with = [](std::string list, std::string id, Json patch) {
        Json record = baseRecords().at(list);
        record.merge_patch(patch);
        record["id"] = id;
        return std::pair(std::move(list), std::move(record));
    };
    // The order matters, because the tables have foreign keys: the bank comes before the account
    // that names it, and accounts and categories come before the rule, operation and payment that
    // use them. The second account exists so that a transfer has somewhere to go. Lists that
    // nothing refers to, such as budgets and marks, are left out, which also keeps their places
    // free for the tests below.
    return {
        with("banks", "bank-p", Json::object()),
        with("accounts", "acc-p", Json::object()),
        with("accounts", "acc-q", {{"type", "cash"}, {"bankId", nullptr}}),
        with("categories", "cat-p", Json::object()),
        with("recurringRules", "rule-p", Json::object()),
        with("transactions", "op-p", Json::object()),
        with("tasks", "task-p", Json::object()),
        with("planPayments", "pay-p", Json::object()),
    };
}

// Inserts a record as read by the reading rules, past every check but the database's own.
void insertRecord(AppDatabase& db, const BackupList& list, const BackupRecord& record) {
    // Turns the record into one value for each key of the list, in the order of the keys. A record
    // that cannot be read throws BackupRecordException here, before any statement is prepared, and
    // not an SQLite exception.
    const std::vector<BackupValue> values = readBackupRecord(list, record);
    // The owner's column is not among the keys of a list, so it is put first by hand and bound to
    // the local user.
    std::string columns = "\"userId\"";
    std::string marks = "?";
    // Adds a column and a mark together, so their numbers cannot drift apart: a list of three keys
    // gives four columns and four marks, counting the owner.
    for (const BackupKey& key : list.keys) {
        columns += ", " + quoteIdentifier(key.name);
        marks += ", ?";
    }
    Statement insert(db.connection(), "INSERT INTO " + quoteIdentifier(list.table) + " (" + columns +
                                          ") VALUES (" + marks + ")");
    insert.bindText(1, localUserId.toStdString());
    // SQLite numbers parameters from 1, and 1 is the owner, so the record's values begin at 2.
    // They must follow the order in which the columns were written above.
    int position = 2;
    for (const BackupValue& value : values)
        bindBackupValue(insert, position++, value);
    insert.execute();
}

// Gives each test a temporary database of its own with the parent rows already in it, and a way to
// ask that database about a record without changing it.
class RecordRulesDatabase : public ::testing::Test {
protected:
    TempDatabase file;

    // The local contour is set up first, since the rows after it are stored under the local user's
    // id. A parent that the tables refuse throws here, so no test runs on half a set of parents.
    void SetUp() override {
        file->ensureLocalContour();
        for (const auto& [list, record] : parentRecords())
            insertRecord(file.db(), listNamed(list), record);
    }

    // Whether the database refuses the record; nothing of it stays.
    bool databaseRefuses(const BackupList& list, const BackupRecord& record) {
        // Tries the insert inside a savepoint and reports whether SQLite threw. Only SQLite's
        // exception counts as a refusal: a record that cannot be read throws another type, which
        // passes through, so callers must put only readable records to it.
        SQLite::Database& connection = file->connection();
        connection.exec("SAVEPOINT probe");
        bool refused = false;
        try {
            insertRecord(file.db(), list, record);
        } catch (const SQLite::Exception&) {
            refused = true;
        }
        // Rolling back to a savepoint undoes the insert but leaves the savepoint open; the release
        // then closes it. Both also run when the record was accepted, so one case cannot take a
        // unique place or an id from the next.
        connection.exec("ROLLBACK TO probe");
        connection.exec("RELEASE probe");
        return refused;
    }
};

// Repeats a whole piece, not a byte. A Cyrillic letter takes two bytes in UTF-8, so forty of them
// are 80 bytes but 40 characters, and a check that counted bytes would wrongly refuse them.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// One patch with its expected outcome. The key does two jobs: whether it is empty says if the
// record is stored, and its text says which key the checker must name.
struct Case {
    const char* list;
    Json patch;      // merged onto the base record; null removes a key, which reads as null
    const char* key; // the key at fault, or "" when the record is stored
};

} // namespace

TEST_F(RecordRulesDatabase, TheCheckerRefusesExactlyWhatTheTablesRefuse) {
    // Each pair stands at a limit and one past it: 40 for names, 80 for titles, 200 for
    // descriptions. The non-Latin ones show that the limit counts characters.
    const std::string a40 = repeated("a", 40), a41 = repeated("a", 41);
    const std::string ru40 = repeated("ж", 40), ru41 = repeated("ж", 41);
    const std::string a80 = repeated("a", 80), a81 = repeated("a", 81);
    const std::string d200 = repeated("ё", 200), d201 = repeated("ё", 201);
    const Json deposit = {{"type", "deposit"},
                          {"annualRateBps", 1250},
                          {"openedOn", "2024-01-01"},
                          {"maturityOn", "2025-01-01"}};
    // Merges the change into the deposit's patch, and the result is later merged onto the base
    // account. A null here removes the key from the patch itself; the base account has no rate or
    // dates, so the key is then simply missing and reads as null.
    auto depositWith = [&](Json patch) {
        Json record = deposit;
        record.merge_patch(patch);
        return record;
    };
    // The nulls are real values in this patch. They survive until it is merged onto the base
    // expense, where they remove the category and the minute that a transfer must not have.
    const Json transfer = {
        {"type", "transfer"}, {"toAccountId", "acc-q"}, {"categoryId", nullptr}, {"happenedMinute", nullptr}};
    // A change can replace one of those nulls: giving happenedMinute 600 puts the minute back, and
    // the record must be refused for it.
    auto transferWith = [&](Json patch) {
        Json record = transfer;
        record.merge_patch(patch);
        return record;
    };

    // Each case spoils one thing, so the key at fault is unambiguous. Some outcomes are easy to
    // mistake. Names are trimmed before counting, so 40 letters between spaces pass, but a
    // description is not, so two spaces before 200 letters fail. Days are checked by shape and not
    // by calendar: "2024-13-45" is stored, "2024-1-01" is not. A zero byte ends the text for the
    // database, so "\0abc" is an empty name, while a day followed by a zero byte passes; those
    // strings need an explicit length, or C++ would cut them too.
    const std::vector<Case> cases = {
        // Names: trimmed of spaces only, counted in characters.
        {"banks", Json::object(), ""},
        {"banks", {{"name", a40}}, ""},
        {"banks", {{"name", a41}}, "name"},
        {"banks", {{"name", ru40}}, ""},
        {"banks", {{"name", ru41}}, "name"},
        {"banks", {{"name", "  " + a40 + "  "}}, ""},
        {"banks", {{"name", ""}}, "name"},
        {"banks", {{"name", "   "}}, "name"},
        {"banks", {{"name", "\t"}}, ""},
        {"banks", {{"name", "\n "}}, ""},
        {"banks", {{"name", std::string("\0abc", 4)}}, "name"},
        {"banks", {{"name", 5}}, "name"},
        {"categories", {{"name", a41}}, "name"},
        {"categories", {{"kind", "income"}}, ""},
        {"categories", {{"kind", "transfer"}}, "kind"},
        {"categories", {{"kind", "Expense"}}, "kind"},

        // Accounts: the type, and rates and terms only for a deposit.
        {"accounts", {{"name", ru41}}, "name"},
        {"accounts", {{"type", "bitcoin"}}, "type"},
        {"accounts", {{"type", "Card"}}, "type"},
        {"accounts", {{"type", "other"}, {"bankId", ""}}, ""},
        {"accounts", {{"currencyCode", nullptr}}, ""},
        {"accounts", deposit, ""},
        {"accounts", depositWith({{"annualRateBps", 10000}}), ""},
        {"accounts", depositWith({{"annualRateBps", 10001}}), "annualRateBps"},
        {"accounts", depositWith({{"annualRateBps", 0}}), ""},
        {"accounts", depositWith({{"annualRateBps", -1}}), "annualRateBps"},
        {"accounts", depositWith({{"maturityOn", "2024-01-01"}}), ""},
        {"accounts", depositWith({{"maturityOn", "2023-12-31"}}), "maturityOn"},
        {"accounts", depositWith({{"openedOn", nullptr}, {"maturityOn", "2023-12-31"}}), ""},
        {"accounts", depositWith({{"openedOn", "2024-13-45"}}), ""},
        {"accounts", depositWith({{"openedOn", "2024-1-01"}}), "openedOn"},
        {"accounts", depositWith({{"openedOn", "2024-01-01 "}}), "openedOn"},
        {"accounts", depositWith({{"maturityOn", "2025-01-01T00:00"}}), "maturityOn"},
        {"accounts", {{"annualRateBps", 100}}, "annualRateBps"},
        {"accounts", {{"openedOn", "2024-01-01"}}, "openedOn"},
        {"accounts", {{"maturityOn", "2024-01-01"}}, "maturityOn"},
        {"accounts", {{"openedOn", ""}}, ""},
        {"accounts", {{"openingMinor", "5"}}, "openingMinor"},
        {"accounts", {{"openingMinor", -500}}, ""},

        // Operations: amounts, minutes, days and the two shapes.
        {"transactions", Json::object(), ""},
        {"transactions", {{"amountMinor", 1}}, ""},
        {"transactions", {{"amountMinor", 0}}, "amountMinor"},
        {"transactions", {{"amountMinor", -5}}, "amountMinor"},
        {"transactions", {{"amountMinor", 1.5}}, "amountMinor"},
        {"transactions", {{"happenedMinute", 0}}, ""},
        {"transactions", {{"happenedMinute", 1439}}, ""},
        {"transactions", {{"happenedMinute", 1440}}, "happenedMinute"},
        {"transactions", {{"happenedMinute", 5000}}, "happenedMinute"},
        {"transactions", {{"happenedMinute", -1}}, "happenedMinute"},
        {"transactions", {{"happenedMinute", nullptr}}, ""}, // read as 0
        {"transactions", {{"type", "income"}, {"isCorrection", true}}, ""},
        {"transactions", {{"type", "refund"}}, "type"},
        {"transactions", {{"categoryId", nullptr}}, "categoryId"},
        {"transactions", {{"categoryId", ""}}, "categoryId"},
        {"transactions", {{"toAccountId", "acc-q"}}, "toAccountId"},
        {"transactions", {{"accountId", ""}}, "accountId"},
        {"transactions", {{"happenedOn", "2024-02-30"}}, ""},
        {"transactions", {{"happenedOn", "20240501"}}, "happenedOn"},
        {"transactions", {{"happenedOn", "２０２４-05-01"}}, "happenedOn"},
        {"transactions", {{"happenedOn", std::string("2024-05-01\0x", 12)}}, ""},
        {"transactions", {{"description", d200}}, ""},
        {"transactions", {{"description", d201}}, "description"},
        {"transactions", {{"description", "  " + d200}}, "description"},
        {"transactions", {{"voidedAt", "2024-05-07T10Z"}}, "voidedAt"},
        {"transactions", {{"voidedAt", "2024-05-07t10:00Z"}}, ""},
        {"transactions", transfer, ""},
        {"transactions", transferWith({{"depositId", "acc-q"}}), ""},
        {"transactions", transferWith({{"happenedMinute", 600}}), "happenedMinute"},
        {"transactions", transferWith({{"happenedMinute", 0}}), "happenedMinute"},
        {"transactions", transferWith({{"toAccountId", nullptr}}), "toAccountId"},
        {"transactions", transferWith({{"categoryId", "cat-p"}}), "categoryId"},
        {"transactions", transferWith({{"isCorrection", true}}), "isCorrection"},

        {"budgets", {{"limitMinor", 1}}, ""},
        {"budgets", {{"limitMinor", 0}}, "limitMinor"},
        {"budgets", {{"limitMinor", -100}}, "limitMinor"},

        // Recurring rules: monthly on a day or the last one, weekly on a weekday.
        {"recurringRules", Json::object(), ""},
        {"recurringRules", {{"title", a80}}, ""},
        {"recurringRules", {{"title", a81}}, "title"},
        {"recurringRules", {{"title", " "}}, "title"},
        {"recurringRules", {{"amountMinor", 0}}, "amountMinor"},
        {"recurringRules", {{"description", d201}}, "description"},
        {"recurringRules", {{"startOn", "2024/01/05"}}, "startOn"},
        {"recurringRules", {{"nextOn", ""}}, "nextOn"},
        {"recurringRules", {{"dayOfMonth", 1}}, ""},
        {"recurringRules", {{"dayOfMonth", 28}}, ""},
        {"recurringRules", {{"dayOfMonth", 29}}, "dayOfMonth"},
        {"recurringRules", {{"dayOfMonth", 0}}, "dayOfMonth"},
        {"recurringRules", {{"dayOfMonth", nullptr}}, "dayOfMonth"},
        {"recurringRules", {{"dayOfMonth", nullptr}, {"lastDayOfMonth", true}}, ""},
        {"recurringRules", {{"lastDayOfMonth", true}}, "dayOfMonth"},
        {"recurringRules", {{"weekday", 3}}, "weekday"},
        {"recurringRules", {{"frequency", "weekly"}, {"dayOfMonth", nullptr}, {"weekday", 1}}, ""},
        {"recurringRules", {{"frequency", "weekly"}, {"dayOfMonth", nullptr}, {"weekday", 7}}, ""},
        {"recurringRules", {{"frequency", "weekly"}, {"dayOfMonth", nullptr}, {"weekday", 8}}, "weekday"},
        {"recurringRules", {{"frequency", "weekly"}, {"dayOfMonth", nullptr}, {"weekday", 0}}, "weekday"},
        {"recurringRules", {{"frequency", "weekly"}, {"dayOfMonth", nullptr}}, "weekday"},
        {"recurringRules", {{"frequency", "weekly"}, {"weekday", 1}}, "dayOfMonth"},
        {"recurringRules",
         {{"frequency", "weekly"}, {"dayOfMonth", nullptr}, {"weekday", 1}, {"lastDayOfMonth", true}},
         "lastDayOfMonth"},
        {"recurringRules", {{"frequency", "daily"}}, "frequency"},
        {"recurringRules", {{"type", "transfer"}, {"categoryId", nullptr}, {"toAccountId", "acc-q"}}, ""},
        {"recurringRules", {{"type", "transfer"}, {"toAccountId", "acc-q"}}, "categoryId"},
        {"recurringRules", {{"type", "transfer"}, {"categoryId", nullptr}}, "toAccountId"},
        {"recurringRules", {{"toAccountId", "acc-q"}}, "toAccountId"},
        {"recurringRules", {{"categoryId", nullptr}}, "categoryId"},
        {"recurringRules", {{"type", "refund"}}, "type"},
        {"recurringRules", {{"active", false}}, ""},

        {"recurringApplications", Json::object(), ""},
        {"recurringApplications", {{"status", "skipped"}, {"transactionId", nullptr}}, ""},
        {"recurringApplications", {{"status", "skipped"}}, "transactionId"},
        {"recurringApplications", {{"transactionId", nullptr}}, "transactionId"},
        {"recurringApplications", {{"transactionId", ""}}, "transactionId"},
        {"recurringApplications", {{"status", "done"}}, "status"},
        {"recurringApplications", {{"happenedOn", "2024-3-05"}}, "happenedOn"},
        {"recurringApplications", {{"ruleId", ""}}, "ruleId"},

        {"actualBalances", Json::object(), ""},
        {"actualBalances", {{"day", "2024-05-01x"}}, "day"},
        {"actualBalances", {{"accountId", ""}}, "accountId"},
        {"actualBalances", {{"comment", a81 + d201}}, ""},

        // Tasks and planned payments: titles, an end not before the start, and the schedule shape.
        {"tasks", Json::object(), ""},
        {"tasks", {{"title", a80}}, ""},
        {"tasks", {{"title", a81}}, "title"},
        {"tasks", {{"title", ""}}, "title"},
        {"tasks", {{"details", d200}}, ""},
        {"tasks", {{"details", d201}}, "details"},
        {"tasks", {{"endOn", "2024-05-01"}}, ""},
        {"tasks", {{"endOn", "2024-04-30"}}, "endOn"},
        {"tasks", {{"endOn", ""}}, ""},
        {"tasks", {{"endOn", "2024-5-31"}}, "endOn"},
        {"tasks", {{"startOn", "2024-05-01T10:00"}}, "startOn"},
        {"tasks", {{"schedule", "daily"}}, ""},
        {"tasks", {{"schedule", "daily"}, {"weekdays", "1"}}, "weekdays"},
        {"tasks", {{"dayOfMonth", 5}}, "dayOfMonth"},
        {"tasks", {{"lastDayOfMonth", true}}, "lastDayOfMonth"},
        {"tasks", {{"schedule", "weekly"}, {"weekdays", "1,4"}}, ""},
        {"tasks", {{"schedule", "weekly"}, {"weekdays", " 1 "}}, ""},
        {"tasks", {{"schedule", "weekly"}, {"weekdays", "   "}}, "weekdays"},
        {"tasks", {{"schedule", "weekly"}, {"weekdays", ""}}, "weekdays"},
        {"tasks", {{"schedule", "weekly"}}, "weekdays"},
        {"tasks", {{"schedule", "weekly"}, {"weekdays", "1"}, {"dayOfMonth", 5}}, "dayOfMonth"},
        {"tasks", {{"schedule", "weekly"}, {"weekdays", "1"}, {"lastDayOfMonth", true}}, "lastDayOfMonth"},
        {"tasks", {{"schedule", "monthly"}, {"dayOfMonth", 1}}, ""},
        {"tasks", {{"schedule", "monthly"}, {"dayOfMonth", 28}}, ""},
        {"tasks", {{"schedule", "monthly"}, {"dayOfMonth", 29}}, "dayOfMonth"},
        {"tasks", {{"schedule", "monthly"}, {"dayOfMonth", 0}}, "dayOfMonth"},
        {"tasks", {{"schedule", "monthly"}}, "dayOfMonth"},
        {"tasks", {{"schedule", "monthly"}, {"lastDayOfMonth", true}}, ""},
        {"tasks", {{"schedule", "monthly"}, {"lastDayOfMonth", true}, {"dayOfMonth", 5}}, "dayOfMonth"},
        {"tasks", {{"schedule", "monthly"}, {"dayOfMonth", 5}, {"weekdays", "1"}}, "weekdays"},
        {"tasks", {{"schedule", "yearly"}}, "schedule"},

        {"taskMarks", Json::object(), ""},
        {"taskMarks", {{"comment", d200}}, ""},
        {"taskMarks", {{"comment", d201}}, "comment"},
        {"taskMarks", {{"day", "2024-05-02 "}}, "day"},
        {"taskMarks", {{"taskId", ""}}, "taskId"},
        {"taskMarks", {{"done", "yes"}}, "done"},

        {"planPayments", Json::object(), ""},
        {"planPayments", {{"title", "  "}}, "title"},
        {"planPayments", {{"title", a81}}, "title"},
        {"planPayments", {{"comment", d201}}, "comment"},
        {"planPayments", {{"type", "income"}}, ""},
        {"planPayments", {{"type", "transfer"}}, "type"},
        {"planPayments", {{"amountMinor", 1}}, ""},
        {"planPayments", {{"amountMinor", 0}}, "amountMinor"},
        {"planPayments", {{"accountId", ""}, {"categoryId", ""}}, ""},
        {"planPayments", {{"endOn", "2024-04-30"}}, "endOn"},
        {"planPayments", {{"schedule", "monthly"}, {"dayOfMonth", 10}, {"endOn", "2024-12-10"}}, ""},
        {"planPayments", {{"schedule", "monthly"}, {"dayOfMonth", 31}}, "dayOfMonth"},
        {"planPayments", {{"schedule", "weekly"}, {"weekdays", "7"}}, ""},
        {"planPayments", {{"schedule", "weekly"}}, "weekdays"},

        {"planPaymentMarks", Json::object(), ""},
        {"planPaymentMarks", {{"amountMinor", 1}, {"transactionId", "op-p"}}, ""},
        {"planPaymentMarks", {{"amountMinor", 0}}, "amountMinor"},
        {"planPaymentMarks", {{"transactionId", "  "}}, "transactionId"},
        {"planPaymentMarks", {{"transactionId", ""}}, ""},
        {"planPaymentMarks", {{"paymentId", ""}}, ""},
        {"planPaymentMarks", {{"day", "tomorrow"}}, "day"},
    };

    // Numbers the cases from 1 so that each record has its own id and cannot clash with a
    // parent's.
    int number = 0;
    for (const Case& c : cases) {
        const BackupList& list = listNamed(c.list);
        // A copy, since the base records are shared between cases and tests.
        Json record = baseRecords().at(c.list);
        record.merge_patch(c.patch);
        record["id"] = "case-" + std::to_string(++number);
        // Names the list and the patch in a failure, which is enough to find the case in the
        // table.
        const std::string label = std::string(c.list) + " " + c.patch.dump();

        // The checker gets the raw record, before any reading, so it has to find faults of type as
        // well as broken table rules.
        const auto fault = recordFault(list, record);
        // Stays empty when the record can be read. Otherwise it holds the key the reading rules
        // complained of, and the record counts as refused without asking the database.
        std::optional<std::string> readingKey;
        try {
            readBackupRecord(list, record);
        } catch (const BackupRecordException& broken) {
            readingKey = broken.key();
        }
        // A record the reading rules refuse never reaches the database.
        const bool refused = readingKey ? true : databaseRefuses(list, record);

        // Three answers are compared: the case's expectation, the database's and the checker's.
        // For a budget with limitMinor 0 the insert must throw, the checker must report a fault,
        // and the fault must name limitMinor. This line catches a changed table, the next one a
        // checker that no longer agrees with it.
        EXPECT_EQ(refused, *c.key != '\0') << label;
        EXPECT_EQ(fault.has_value(), refused) << label;
        if (fault) {
            EXPECT_EQ(fault->key, c.key) << label;
            EXPECT_FALSE(fault->reason.empty()) << label;
        }
        // When reading already failed, it has to blame the same key as the checker, so that both
        // give the user the same place to look.
        if (readingKey) {
            EXPECT_EQ(readingKey, c.key) << label;
        }
    }
}

// Compares two descriptions of the same links, the columns declared in the tables and the
// references the rules report, for each table that has a list.
TEST_F(RecordRulesDatabase, ReferencesAreTheForeignKeysOfTheTables) {
    for (const TableInfo* table : allTables()) {
        const BackupList* list = listOfTable(table->name);
        if (!list) // the settings
            continue;
        std::set<std::pair<std::string, std::string>> declared;
        // Fills every key with text naming that key, so that all references are set, optional ones
        // too, and each id shows which key it was taken from. The record need not be valid
        // otherwise, as it is never stored.
        Json record = Json::object();
        for (const BackupKey& key : list->keys)
            record[key.name] = std::string("ref-") + key.name;
        for (const ColumnInfo& column : table->columns) {
            if (!column.references)
                continue;
            const BackupList* target = listOfTable(column.references);
            // A column may refer only to a table that has a list of its own; without one, the
            // reference could not be named in the set. The assertion ends the test before the null
            // is used.
            ASSERT_NE(target, nullptr) << column.references;
            declared.emplace(column.name, target->name);
        }
        // Sets make the comparison independent of order and check it both ways: a foreign key the
        // rules forgot and a reference the tables do not declare both fail.
        std::set<std::pair<std::string, std::string>> listed;
        for (const RecordReference& reference : recordReferences(*list, record)) {
            listed.emplace(reference.key, reference.list);
            EXPECT_EQ(reference.id, "ref-" + std::string(reference.key));
        }
        EXPECT_EQ(listed, declared) << list->name;
    }

    // Only references that are set; the transfer's category is not.
    Json transfer = baseRecords().at("transactions");
    // Covers both ways of being unset: the empty category stays in the record as "", while the
    // null removes depositId from it. Neither may be reported. The result is compared as a vector,
    // so here the order counts too: the source account, then the target.
    transfer.merge_patch(
        {{"type", "transfer"}, {"toAccountId", "acc-q"}, {"categoryId", ""}, {"depositId", nullptr}});
    EXPECT_EQ(recordReferences(listNamed("transactions"), transfer),
              (std::vector<RecordReference>{{"accountId", "accounts", "acc-p"},
                                            {"toAccountId", "accounts", "acc-q"}}));
}

TEST_F(RecordRulesDatabase, LivePlacesAreTheUniqueLiveIndexes) {
    // Only the tables' names are needed, to know for which lists a live place is expected.
    std::set<std::string> indexed;
    for (const LiveIndexInfo& index : liveIndexes())
        indexed.insert(index.table);
    // What makes a second record take another place: the last column of the index.
    const std::map<std::string, Json> elsewhere = {
        {"budgets", {{"currencyCode", "USD"}}},
        {"recurringApplications", {{"happenedOn", "2024-04-05"}}},
        {"actualBalances", {{"day", "2024-05-02"}}},
        {"taskMarks", {{"day", "2024-05-03"}}},
        {"planPaymentMarks", {{"day", "2024-05-02"}}},
    };
    for (const BackupList& list : backupLists()) {
        // Adds the list's name to any failure inside the loop, since the expectations below carry
        // no label.
        SCOPED_TRACE(list.name);
        Json first = baseRecords().at(list.name);
        first["id"] = "first";
        const auto places = recordLivePlaces(list, first);
        // Exactly one place for a table with a live index and none for the others, so an index
        // added to a table without a matching rule fails here.
        ASSERT_EQ(places.size(), indexed.contains(list.table) ? 1u : 0u);
        if (places.empty())
            continue;
        // Stored for good, outside any savepoint, because the probes below need a record that
        // already holds the place.
        insertRecord(file.db(), list, first);

        // Only the id differs from the stored record, so a refusal can come from the live index
        // and not from a repeated id.
        Json same = first;
        same["id"] = "same";
        EXPECT_EQ(recordLivePlaces(list, same), places);
        EXPECT_TRUE(databaseRefuses(list, same));

        Json other = same;
        // Moves the record elsewhere by one column, for example a budget from EUR to USD, after
        // which both sides must see a free place. at() throws for a list without an entry, so a
        // new live index also needs a line in that map.
        other.merge_patch(elsewhere.at(list.name));
        EXPECT_NE(recordLivePlaces(list, other), places);
        EXPECT_FALSE(databaseRefuses(list, other));

        // A deleted record takes no place: it has the same values as the stored one, yet the rules
        // report nothing for it and the database accepts it beside the live record.
        Json deleted = same;
        deleted["deletedAt"] = "2024-01-02T00:00:00.000Z";
        EXPECT_TRUE(recordLivePlaces(list, deleted).empty());
        EXPECT_FALSE(databaseRefuses(list, deleted));
    }
}
