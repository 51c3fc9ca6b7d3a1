/*
 * Moves whole ledgers between temporary databases through BackupRepository and BackupCodec, and
 * judges the outcome mostly by comparing table dumps from before and after. fillEveryTable fills
 * the source, a snapshot turns it into a BackupDocument, and that document goes through a text
 * form or is altered in memory before it is applied to a target by replace or merge. The tests
 * hold that a replace gives back the same database, that a merge keeps what the target has, and
 * that a refused document changes nothing. The closing tests bound how much is written, or read,
 * at a time.
 */
#include "data/backup_fixture.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "domain/backup_record.h"
#include "support/temp_database.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>

using namespace vovavev;
using vovavev::test::fillEveryTable;
using vovavev::test::tableDump;
using vovavev::test::TempDatabase;
using Json = nlohmann::ordered_json;

namespace {

// A function that returns a value cannot use FAIL(), so ADD_FAILURE() marks the test as failed and
// the foreign returned after it is only a filler. An exception of a type other than
// BackupException passes through to the test.
BackupFailure failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const BackupException& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no BackupException";
    return BackupFailure::foreign;
}

// The pointer leads into the caller's list and holds until that list changes. Each record must
// have an "id", since operator[] on a const nlohmann object does not allow a missing key. Callers
// dereference the result at once, so the id they ask for has to be in the fixture.
const BackupRecord* recordWithId(const BackupRecords& records, const std::string& id) {
    for (const BackupRecord& record : records)
        if (record["id"] == id)
            return &record;
    return nullptr;
}

class BackupRepositoryTest : public ::testing::Test {
protected:
    // The databases are declared ahead of the repositories that work on them: members are built in
    // this order and destroyed in reverse.
    TempDatabase source;
    TempDatabase target;
    BackupRepository fromSource{source.db(), BackupCodec(1000)};
    BackupRepository intoTarget{target.db(), BackupCodec(1000)};

    // Only the source is filled here. A test that needs rows in the target adds them itself.
    void SetUp() override { fillEveryTable(source.db()); }

    // The table name is joined into the text because SQLite binds values, not names. The count
    // takes in rows of any owner and soft-deleted ones, which a snapshot or a preview may leave
    // out.
    qint64 rows(AppDatabase& db, const char* table) {
        SQLite::Statement count(db.connection(), std::string("SELECT COUNT(*) FROM ") + table);
        count.executeStep();
        return count.getColumn(0).getInt64();
    }
};

} // namespace

TEST_F(BackupRepositoryTest, ASnapshotHoldsEveryRowOfTheLocalUserAsItsRecord) {
    const BackupDocument document = fromSource.snapshot();
    EXPECT_EQ(document.exportedAt, TempDatabase::defaultNow());
    EXPECT_EQ(document.settings, (BackupSettings{"dark", false}));
    EXPECT_EQ(document.banks.size(), 2u);
    EXPECT_EQ(document.accounts.size(), 3u); // the seeded cash account too
    EXPECT_EQ(document.transactions.size(), 4u);
    // list.records is a pointer to a member of BackupDocument, so one loop reaches each list. An
    // empty list would mean that the fixture no longer covers its table, and the dump comparisons
    // below would prove less.
    for (const BackupList& list : backupLists())
        EXPECT_FALSE((document.*list.records).empty()) << list.name;

    // Keys in writing order, no owner, values by kind.
    const Json& transfer = *recordWithId(document.transactions, "op-2");
    // Comparing the text fixes the key order, the nulls for absent values and the form of numbers
    // in one step. The literal is raw, so its two backslashes are JSON for a single one: the
    // description holds a backslash and the letter n, not a line break.
    EXPECT_EQ(
        transfer.dump(),
        R"({"id":"op-2","type":"transfer","accountId":"acc-card","toAccountId":"acc-deposit",)"
        R"("depositId":"acc-deposit","categoryId":null,"amountMinor":10000,"happenedOn":"2024-02-01",)"
        R"("happenedMinute":null,"description":"На вклад\\nс переносом","isCorrection":false,"voidedAt":null,)"
        R"("recurringRuleId":null,"createdAt":"2024-02-01T10:00:00.000Z","updatedAt":"2024-02-01T10:00:00.000Z",)"
        R"("deletedAt":null})");
    EXPECT_EQ((*recordWithId(document.recurringRules, "rule-1"))["active"], false);
    EXPECT_EQ((*recordWithId(document.taskMarks, "mark-1"))["done"], true);
    EXPECT_EQ((*recordWithId(document.actualBalances, "fact-1"))["actualMinor"], -12345);
    // Soft-deleted rows are in; the preview counts only the live ones.
    EXPECT_EQ((*recordWithId(document.transactions, "op-4"))["deletedAt"], "2024-02-08T10:00:00.000Z");
    EXPECT_EQ(preview(document).transactions, 3);
    EXPECT_EQ(preview(document).accounts, 3);

    // Rows of another owner stay out.
    source->connection().exec("UPDATE banks SET userId = 'someone-else' WHERE id = 'bank-2'");
    // Of the two banks one now belongs to someone else.
    EXPECT_EQ(fromSource.snapshot().banks.size(), 1u);
}

TEST_F(BackupRepositoryTest, ASnapshotOfAFreshFileHoldsTheSeedRows) {
    // The test does not call ensureLocalContour() on the target first, as the merge tests do, and
    // still expects the settings and the cash account in the snapshot.
    const BackupDocument document = intoTarget.snapshot();
    EXPECT_EQ(document.settings, (BackupSettings{"system", true}));
    ASSERT_EQ(document.accounts.size(), 1u);
    EXPECT_EQ(document.accounts[0]["name"], "Наличные");
    EXPECT_TRUE(document.transactions.empty());
}

TEST_F(BackupRepositoryTest, ReplacingGivesBackTheSameDatabaseThroughEitherForm) {
    const std::string before = tableDump(source.db());
    // The sealed pass goes into a target that the open pass has already filled, so it also shows
    // that a replace over the same ids works. The phrase is handed to open() for both forms; the
    // open one reads back despite it.
    for (const bool sealed : {false, true}) {
        const QByteArray text =
            sealed ? fromSource.exportClosed(QStringLiteral("фраза")) : fromSource.exportOpen();
        intoTarget.apply(intoTarget.codec().open(text, QStringLiteral("фраза")), BackupMode::replace);
        EXPECT_EQ(tableDump(target.db()), before) << (sealed ? "sealed" : "open");
    }
    // An empty phrase is refused when sealing, before any file could be made with it.
    EXPECT_EQ(failureOf([&] { fromSource.exportClosed(QString()); }), BackupFailure::phrase);
}

TEST_F(BackupRepositoryTest, ReplacingClearsEveryTableEvenOfListsTheDocumentLacks) {
    fillEveryTable(target.db());
    // Rows of another owner do not show in a snapshot, yet a replace must clear them: it empties
    // tables, not one owner's share of them.
    target->connection().exec("UPDATE tasks SET userId = 'someone-else'");
    BackupDocument document = fromSource.snapshot();
    document.tasks.clear();
    document.taskMarks.clear();
    document.settings = {"light", true};
    intoTarget.apply(document, BackupMode::replace);
    EXPECT_EQ(rows(target.db(), "tasks"), 0);
    EXPECT_EQ(rows(target.db(), "task_marks"), 0);
    EXPECT_EQ(rows(target.db(), "transactions"), 4);
    const auto settings = target->select(target->settings()).one();
    EXPECT_EQ(settings->theme, "light");
    EXPECT_TRUE(settings->showKopecks);
    // The settings were taken from the document into the one row, not added as a second.
    EXPECT_EQ(rows(target.db(), "settings"), 1);
}

TEST_F(BackupRepositoryTest, MergingAddsOnlyNewRecordsAndKeepsWhatIsThere) {
    const BackupDocument document = fromSource.snapshot();
    // The target already knows the card, under another name, and nothing else of the backup.
    target->ensureLocalContour();
    // VALUES without a column list follows the order of the table, so a new column in the schema
    // breaks this insert and the others like it. The card differs from the backup's in name and
    // currency, so an overwrite would show.
    target->connection().exec(R"sql(
INSERT INTO accounts VALUES ('acc-card', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Моя карта', 'card', 'EUR', '€',
  NULL, 0, NULL, NULL, NULL, 'blue', 0, 5, '2024-03-01T00:00:00.000Z', '2024-03-01T00:00:00.000Z', NULL);
UPDATE settings SET theme = 'light';
)sql");
    intoTarget.apply(document, BackupMode::merge);
    const auto card =
        target->select(target->accounts()).where(target->accounts().id == QStringLiteral("acc-card")).one();
    EXPECT_EQ(card->name, "Моя карта");
    EXPECT_EQ(rows(target.db(), "transactions"), 4);
    EXPECT_EQ(rows(target.db(), "accounts"),
              3); // own cash (the backup's stands for it), the card, the deposit
    // The source has the theme dark. A merge leaves the target's own settings alone, where a
    // replace takes those of the document.
    EXPECT_EQ(target->select(target->settings()).one()->theme, "light");

    // A second merge of the same document meets ids that are all known by now and must not change
    // a row.
    const std::string once = tableDump(target.db());
    intoTarget.apply(document, BackupMode::merge);
    EXPECT_EQ(tableDump(target.db()), once);
}

// Two ledgers, each with its own seeded cash account and a limit in roubles, once could not be merged at all.
TEST_F(BackupRepositoryTest, MergingTwoLedgersKeepsOneLimitPerCurrencyAndOneSeededCashAccount) {
    TempDatabase other;
    other->ensureLocalContour();
    target->ensureLocalContour();
    const auto cashOf = [](AppDatabase& db) {
        SQLite::Statement id(db.connection(), "SELECT id FROM accounts WHERE name = 'Наличные'");
        id.executeStep();
        return id.getColumn(0).getString();
    };
    // Both ids are read before an account of the same name is added below, while the name still
    // picks out one row in each ledger.
    const std::string otherCash = cashOf(other.db());
    const std::string ownCash = cashOf(target.db());
    // budget-rub-2 is in the same currency as budget-rub-1 of the target, added below, and must
    // give way to it. budget-usd has another currency and budget-rub-old is soft-deleted, so
    // neither counts as a second limit. cash-2 carries the same name as the seeded cash account
    // but opens with 700, so matching by name alone would wrongly fold it in.
    other->connection().exec(R"sql(
INSERT INTO budgets VALUES ('budget-rub-2', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'RUB', 100,
  '2024-01-04T00:00:00.000Z', '2024-01-04T00:00:00.000Z', NULL);
INSERT INTO budgets VALUES ('budget-usd', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'USD', 200,
  '2024-01-04T00:00:00.000Z', '2024-01-04T00:00:00.000Z', NULL);
INSERT INTO budgets VALUES ('budget-rub-old', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'RUB', 300,
  '2024-01-04T00:00:00.000Z', '2024-01-04T00:00:00.000Z', '2024-01-05T00:00:00.000Z');
INSERT INTO categories VALUES ('cat-2', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Такси', 'expense', 'red',
  'taxi', 0, 0, '2024-01-03T00:00:00.000Z', '2024-01-03T00:00:00.000Z', NULL);
INSERT INTO accounts VALUES ('cash-2', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Наличные', 'cash', 'RUB', '₽',
  NULL, 700, NULL, NULL, NULL, 'green', 0, 3, '2024-01-03T00:00:00.000Z', '2024-01-03T00:00:00.000Z', NULL);
)sql");
    // Refers to the other ledger's seeded cash account, whose id does not reach the target. The
    // merge therefore has to point the operation at the target's own cash account, or it would
    // refer to nothing.
    other->connection().exec(
        "INSERT INTO transactions VALUES ('op-cash', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', "
        "'expense', '" +
        otherCash +
        "', NULL, NULL, 'cat-2', 500, '2024-02-01', 0, '', 0, "
        "NULL, NULL, '2024-02-01T10:00:00.000Z', '2024-02-01T10:00:00.000Z', NULL)");
    // The comparison yields 0 or 1, so the other ledger gets fact-0 and the target fact-1. Both
    // lie on 2024-02-04, each on its own cash account; once the two accounts are one, they meet on
    // the same account and day.
    for (AppDatabase* db : {&other.db(), &target.db()})
        db->connection().exec("INSERT INTO actual_balances VALUES ('fact-" +
                              std::to_string(db == &target.db()) +
                              "', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', '" + cashOf(*db) +
                              "', '2024-02-04', 100, '', '2024-02-04T00:00:00.000Z', "
                              "'2024-02-04T00:00:00.000Z', NULL)");
    target->connection().exec(R"sql(
INSERT INTO budgets VALUES ('budget-rub-1', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'RUB', 5000,
  '2024-01-04T00:00:00.000Z', '2024-01-04T00:00:00.000Z', NULL);
)sql");

    intoTarget.apply(BackupRepository(other.db()).snapshot(), BackupMode::merge);

    // Reads the first column of each row as text, with a null shown as "NULL", so that a lost
    // reference is visible in the comparison.
    const auto column = [&](const std::string& sql) {
        std::vector<std::string> values;
        SQLite::Statement query(target->connection(), sql);
        while (query.executeStep())
            values.push_back(query.getColumn(0).isNull() ? "NULL" : query.getColumn(0).getString());
        return values;
    };
    // The limit here is kept as it is; a limit in another currency and a deleted one are added.
    EXPECT_EQ(column("SELECT id || ':' || limitMinor FROM budgets ORDER BY id"),
              (std::vector<std::string>{"budget-rub-1:5000", "budget-rub-old:300", "budget-usd:200"}));
    // The other ledger's seeded cash is this one; a cash account with money of its own is another account.
    EXPECT_EQ(column("SELECT id FROM accounts WHERE name = 'Наличные' ORDER BY sortOrder"),
              (std::vector<std::string>{ownCash, "cash-2"}));
    EXPECT_EQ(column("SELECT accountId FROM transactions WHERE id = 'op-cash'"),
              std::vector<std::string>{ownCash});
    // Its counted balance on a day that already has one here is left out like a second limit.
    EXPECT_EQ(column("SELECT id FROM actual_balances"), std::vector<std::string>{"fact-1"});
}

TEST_F(BackupRepositoryTest, WithinADocumentTheFirstRecordOfAnIdWins) {
    BackupDocument document = fromSource.snapshot();
    // The copy has the id of bank-1 and another name and goes to the end of the list, so the
    // stored name tells which of the two won.
    Json copy = *recordWithId(document.banks, "bank-1");
    copy["name"] = "Второй";
    document.banks.push_back(copy);
    for (const BackupMode mode : {BackupMode::replace, BackupMode::merge}) {
        // A new database for each mode: in a shared one the merge would find bank-1 from the
        // replace and skip both records.
        TempDatabase fresh;
        BackupRepository(fresh.db()).apply(document, mode);
        SQLite::Statement name(fresh->connection(), "SELECT name FROM banks WHERE id = 'bank-1'");
        ASSERT_TRUE(name.executeStep());
        EXPECT_EQ(name.getColumn(0).getString(), "Сбер «Восток»");
    }
}

// The records below leave keys out or use looser forms than a snapshot writes. Applying them and
// taking a snapshot shows what each form turns into; the next test holds the forms that are
// refused.
TEST_F(BackupRepositoryTest, RecordsAreReadByTheirRules) {
    BackupDocument document;
    document.exportedAt = TempDatabase::defaultNow();
    // One stamp is text with an offset, the other a count of milliseconds since 1970.
    // 13:20:30.481123+03:00 becomes 10:20:30.481123Z with its six digits kept, and 1714558830481
    // becomes 10:20:30.481Z on the same day.
    const Json stamps = {{"createdAt", "2024-05-01T13:20:30.481123+03:00"}, {"updatedAt", 1714558830481LL}};
    // 5.0 has no fraction and is read as 5, while 10.5 is refused in the next test. The null for
    // archived becomes false, and the sign is missing.
    Json account = {{"id", "acc-1"},       {"name", "Счёт"},  {"type", "card"},      {"currencyCode", "USD"},
                    {"openingMinor", 5.0}, {"color", "blue"}, {"archived", nullptr}, {"sortOrder", 0}};
    account.update(stamps);
    // Without a currency code the account becomes RUB, and its sign follows the code: the "$"
    // given here comes back as "₽". The empty bankId becomes null, not a reference to a bank with
    // an empty id.
    Json rubles = {{"id", "acc-2"},     {"name", "Рубли"}, {"type", "cash"}, {"currencySign", "$"},
                   {"openingMinor", 0}, {"color", "blue"}, {"sortOrder", 1}, {"bankId", ""}};
    rubles.update(stamps);
    Json category = {{"id", "cat-1"},  {"name", "Еда"},     {"kind", "expense"},
                     {"color", "red"}, {"iconKey", "food"}, {"sortOrder", 0}};
    category.update(stamps);
    // Has no happenedMinute, like the expense below. The missing key stays null for a transfer and
    // becomes 0 for an expense.
    Json transfer = {{"id", "op-t"},           {"type", "transfer"}, {"accountId", "acc-1"},
                     {"toAccountId", "acc-2"}, {"amountMinor", 100}, {"happenedOn", "2024-05-01"}};
    transfer.update(stamps);
    Json expense = {{"id", "op-e"},          {"type", "expense"},  {"accountId", "acc-1"},
                    {"categoryId", "cat-1"}, {"amountMinor", 100}, {"happenedOn", "2024-05-01"},
                    {"description", nullptr}};
    expense.update(stamps);
    // Has no "active" key; such a rule comes back as active.
    Json rule = {{"id", "rule-1"},        {"title", "Кофе"},       {"type", "expense"},
                 {"accountId", "acc-1"},  {"categoryId", "cat-1"}, {"amountMinor", 100},
                 {"frequency", "weekly"}, {"weekday", 1},          {"startOn", "2024-05-01"},
                 {"nextOn", "2024-05-06"}};
    rule.update(stamps);
    document.accounts = {account, rubles};
    document.categories = {category};
    document.transactions = {transfer, expense};
    document.recurringRules = {rule};
    intoTarget.apply(document, BackupMode::replace);

    const BackupDocument back = intoTarget.snapshot();
    const Json& usd = *recordWithId(back.accounts, "acc-1");
    EXPECT_EQ(usd["currencySign"], "$"); // the sign of the code from the currency table
    EXPECT_EQ(usd["archived"], false);
    EXPECT_EQ(usd["openingMinor"], 5);
    EXPECT_EQ(usd["createdAt"], "2024-05-01T10:20:30.481123Z");
    EXPECT_EQ(usd["updatedAt"], "2024-05-01T10:20:30.481Z");
    const Json& rub = *recordWithId(back.accounts, "acc-2");
    EXPECT_EQ(rub["currencyCode"], "RUB");
    EXPECT_EQ(rub["currencySign"], "₽");
    EXPECT_EQ(rub["bankId"], nullptr);
    EXPECT_EQ((*recordWithId(back.transactions, "op-t"))["happenedMinute"], nullptr);
    EXPECT_EQ((*recordWithId(back.transactions, "op-e"))["happenedMinute"], 0);
    EXPECT_EQ((*recordWithId(back.transactions, "op-e"))["description"], "");
    EXPECT_EQ((*recordWithId(back.recurringRules, "rule-1"))["active"], true);
}

TEST_F(BackupRepositoryTest, AnyRefusalLeavesTheDatabaseAsItWas) {
    fillEveryTable(target.db());
    // The target holds the same rows as the source. Without this one difference a replace that
    // went through would leave the same dump as a refusal, and the comparison with before would
    // prove nothing.
    target->connection().exec("UPDATE banks SET name = 'Своё' WHERE id = 'bank-1'");
    const std::string before = tableDump(target.db());
    const BackupDocument good = fromSource.snapshot();

    // Copies the good document and changes one key of one record, so a case has a single cause.
    // Were the id not found, the document would stay good, the apply would succeed and failureOf()
    // would report it.
    const auto brokenRecord = [&](BackupRecords BackupDocument::*list, const char* id, const char* key,
                                  const Json& value) {
        BackupDocument document = good;
        for (Json& record : document.*list)
            if (record["id"] == id) {
                if (value.is_discarded())
                    record.erase(key);
                else
                    record[key] = value;
            }
        return document;
    };
    // A discarded value is a marker of the library that no valid JSON text yields, so it can mean
    // "erase the key" without being mistaken for the null used in another case.
    const Json removed = Json(Json::value_t::discarded);
    // The last field is the expected kind: foreign where a record is wrong by itself, rejected for
    // the operation that is well formed but names an account that does not exist. The numbers out
    // of range arrive in different forms: nlohmann reads -9223372036854775809 as a floating number
    // that rounds to exactly the lowest 64-bit value, and 9223372036854775808 as an unsigned
    // integer. A check after conversion to a signed 64-bit number would miss them.
    const std::vector<std::tuple<const char*, BackupDocument, BackupFailure>> cases = {
        // The last table loaded, so everything before it was written in the transaction.
        {"a mark whose day breaks a check",
         brokenRecord(&BackupDocument::planPaymentMarks, "paymark-1", "day", "завтра"),
         BackupFailure::foreign},
        {"an operation on an unknown account",
         brokenRecord(&BackupDocument::transactions, "op-3", "accountId", "acc-nowhere"),
         BackupFailure::rejected},
        {"an expense without a category",
         brokenRecord(&BackupDocument::transactions, "op-1", "categoryId", nullptr), BackupFailure::foreign},
        {"an id that is a number", brokenRecord(&BackupDocument::taskMarks, "mark-1", "id", 7),
         BackupFailure::foreign},
        {"an empty id", brokenRecord(&BackupDocument::planPayments, "pay-1", "id", ""),
         BackupFailure::foreign},
        {"a name missing", brokenRecord(&BackupDocument::categories, "cat-food", "name", removed),
         BackupFailure::foreign},
        {"a flag as a number", brokenRecord(&BackupDocument::accounts, "acc-card", "archived", 1),
         BackupFailure::foreign},
        {"an amount with a fraction",
         brokenRecord(&BackupDocument::transactions, "op-2", "amountMinor", 10.5), BackupFailure::foreign},
        {"a minute as text", brokenRecord(&BackupDocument::transactions, "op-1", "happenedMinute", "0"),
         BackupFailure::foreign},
        {"an unreadable stamp", brokenRecord(&BackupDocument::budgets, "budget-1", "createdAt", "вчера"),
         BackupFailure::foreign},
        {"an empty currency code", brokenRecord(&BackupDocument::accounts, "acc-card", "currencyCode", ""),
         BackupFailure::foreign},
        {"an empty currency sign", brokenRecord(&BackupDocument::accounts, "acc-card", "currencySign", ""),
         BackupFailure::foreign},
        {"a description as a number", brokenRecord(&BackupDocument::transactions, "op-1", "description", 5),
         BackupFailure::foreign},
        // One below the 64-bit range once became its lowest value.
        {"an opening balance below the range",
         brokenRecord(&BackupDocument::accounts, "acc-card", "openingMinor",
                      Json::parse("-9223372036854775809")),
         BackupFailure::foreign},
        {"a sort order above the range",
         brokenRecord(&BackupDocument::categories, "cat-food", "sortOrder",
                      Json::parse("9223372036854775808")),
         BackupFailure::foreign},
        {"a counted balance below the range",
         brokenRecord(&BackupDocument::actualBalances, "fact-1", "actualMinor", Json::parse("-1e19")),
         BackupFailure::foreign},
    };
    for (const auto& [name, broken, failure] : cases) {
        const BackupDocument& document = broken; // clang 14 lets no lambda capture a structured binding
        EXPECT_EQ(failureOf([&] { intoTarget.apply(document, BackupMode::replace); }), failure) << name;
        EXPECT_EQ(tableDump(target.db()), before) << name;

        // Merging into a file that knows none of the ids, so that nothing is skipped.
        TempDatabase fresh;
        // Seeds the file before its dump is taken, so the seed rows are not counted as a change
        // made by the refused merge.
        fresh->ensureLocalContour();
        const std::string seedOnly = tableDump(fresh.db());
        EXPECT_EQ(failureOf([&] { BackupRepository(fresh.db()).apply(document, BackupMode::merge); }),
                  failure)
            << name << " (merge)";
        EXPECT_EQ(tableDump(fresh.db()), seedOnly) << name << " (merge)";
    }
}

// A record that breaks a rule of its table names its list, record and key, as a reading fault does.
TEST_F(BackupRepositoryTest, ARecordBreakingATableRuleIsNamedByListRecordAndKey) {
    // Two faults at once, each one step past its bound: a bank name of 41 characters where 40
    // pass, and minute 1440 where 23:59 is minute 1439. The bank is named first because its list
    // is loaded before the operations.
    BackupDocument document = fromSource.snapshot();
    for (Json& record : document.banks)
        if (record["id"] == "bank-1")
            record["name"] = std::string(41, 'x');
    for (Json& record : document.transactions)
        if (record["id"] == "op-1")
            record["happenedMinute"] = 1440;
    for (const BackupMode mode : {BackupMode::replace, BackupMode::merge}) {
        TempDatabase fresh;
        fresh->ensureLocalContour();
        const std::string before = tableDump(fresh.db());
        try {
            BackupRepository(fresh.db()).apply(document, mode);
            ADD_FAILURE() << "applied";
        } catch (const BackupRecordException& error) {
            EXPECT_EQ(error.failure(), BackupFailure::foreign);
            EXPECT_EQ(error.list(), "banks");
            EXPECT_EQ(error.id(), "bank-1");
            EXPECT_EQ(error.key(), "name");
        }
        EXPECT_EQ(tableDump(fresh.db()), before);

        // The first list loaded is right again: the operation is named next.
        for (Json& record : document.banks)
            if (record["id"] == "bank-1")
                record["name"] = std::string(40, 'x');
        try {
            BackupRepository(fresh.db()).apply(document, mode);
            ADD_FAILURE() << "applied";
        } catch (const BackupRecordException& error) {
            // cause() joins the three parts checked one by one above into list[id].key.
            EXPECT_EQ(error.cause(), "transactions[op-1].happenedMinute");
        }
        EXPECT_EQ(tableDump(fresh.db()), before);
        // Puts the first fault back, so that the merge pass starts with the same two faults as the
        // replace pass.
        for (Json& record : document.banks)
            if (record["id"] == "bank-1")
                record["name"] = std::string(41, 'x');
    }
}

TEST_F(BackupRepositoryTest, DamagedFilesAreRefusedWithTheDatabaseUntouchedOrAppliedWhole) {
    // Nothing here needs to outlive a crash; without waiting for the disk the many applies go quickly.
    target->connection().exec("PRAGMA synchronous = OFF");
    target->ensureLocalContour();
    // This bank is not in the source, so a restore that stopped halfway could not leave the same
    // dump as before.
    target->connection().exec(
        "INSERT INTO banks VALUES ('own-bank', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Свой', "
        "'2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', NULL)");
    // Used to bring the target back after a damaged copy that could still be applied.
    const BackupDocument baseline = intoTarget.snapshot();
    const std::string before = tableDump(target.db());
    const QString phrase = QStringLiteral("фраза");
    const QByteArray open = fromSource.exportOpen();
    const QByteArray sealed = fromSource.exportClosed(phrase);

    int refused = 0;
    int applied = 0;
    // Opening and applying share one try, since a damaged copy may be refused at either step.
    // Another type of exception is not caught and fails the test. An ASSERT in here leaves only
    // the lambda, so the caller has to ask for fatal failures itself.
    const auto attempt = [&](const QByteArray& text, const char* what, qsizetype at) {
        BackupDocument document;
        try {
            document = intoTarget.codec().open(text, phrase);
            intoTarget.apply(document, BackupMode::replace);
        } catch (const BackupException&) {
            ++refused;
            ASSERT_EQ(tableDump(target.db()), before) << what << " at " << at;
            return;
        }
        ++applied;
        // Applied whole: every table holds one row per distinct id of its list.
        for (const BackupList& list : backupLists()) {
            std::set<std::string> ids;
            for (const BackupRecord& record : document.*list.records)
                ids.insert(record["id"].get<std::string>());
            ASSERT_EQ(rows(target.db(), list.table), qint64(ids.size()))
                << what << " at " << at << ": " << list.name;
        }
        // The next attempt compares with before, so the target must hold the baseline again; the
        // check after it shows that this worked.
        intoTarget.apply(baseline, BackupMode::replace);
        ASSERT_EQ(tableDump(target.db()), before);
    };

    for (const auto& [name, text] : {std::pair{"open", open}, std::pair{"sealed", sealed}}) {
        // Cuts the text at lengths 0, 7, 14 and so on, always short of the whole.
        for (qsizetype length = 0; length < text.size(); length += 7)
            attempt(text.left(length), name, length);
        // A fixed seed gives the same changes on each run, so the position in a failure message
        // can be found again. Each form starts from the same seed.
        QRandomGenerator random(20240501);
        for (int i = 0; i < 1000; ++i) {
            QByteArray changed = text;
            const qsizetype at = random.bounded(text.size());
            changed[at] = char(random.bounded(256));
            // The random byte may equal the one it replaces. Such an undamaged copy would be
            // applied and counted as a change that left the backup valid.
            if (changed == text)
                continue;
            attempt(changed, name, at);
            // Without this the loop would go on after a failed ASSERT, with a target that may no
            // longer hold the baseline.
            if (HasFatalFailure())
                return;
        }
    }
    // Some changes leave a valid backup (a letter of a name, a digit of the time of export).
    EXPECT_GT(applied, 0);
    EXPECT_GT(refused, 1000);
}

// A restore that met a full disk said only "Не удалось открыть копию"; it names the cause and the folder.
TEST_F(BackupRepositoryTest, ARestoreThatMeetsAFullDiskSaysSoAndChangesNothing) {
    target->ensureLocalContour();
    const std::string before = tableDump(target.db());
    BackupDocument document = fromSource.snapshot();
    // A copy and not a reference: push_back() below may move the list's storage, and a reference
    // to its first record would then point to freed memory.
    const Json operation = document.transactions.front();
    for (int i = 0; i < 2000; ++i) {
        Json copy = operation;
        copy["id"] = "filler-" + std::to_string(i);
        copy["description"] = std::string(190, 'x');
        document.transactions.push_back(copy);
    }
    // The file may not grow past a few pages more: SQLite meets it as it would a full disk.
    const int pages = target->connection().execAndGet("PRAGMA page_count").getInt();
    // The limit belongs to this connection and is not stored in the file, so it has to be set on
    // the one that apply() uses. With SQLite's default pages of 4096 bytes, 20 more give 81,920
    // bytes, while the 2000 descriptions alone take 380,000.
    target->connection().exec("PRAGMA max_page_count = " + std::to_string(pages + 20));
    for (const BackupMode mode : {BackupMode::replace, BackupMode::merge}) {
        try {
            intoTarget.apply(document, mode);
            FAIL() << "applied";
        } catch (const BackupStorageError& error) {
            // A storage failure still has the kind rejected, so code that looks at the kind alone
            // treats it as a refusal; reason() tells the two apart.
            EXPECT_EQ(error.failure(), BackupFailure::rejected);
            EXPECT_TRUE(error.reason().startsWith(QStringLiteral("на диске нет места (папка данных ")))
                << error.reason().toStdString();
        }
        EXPECT_EQ(tableDump(target.db()), before);
    }
    // A row the database refuses for its content is no storage failure.
    document.transactions.back()["accountId"] = "acc-nowhere";
    // Lifts the limit so that room cannot be the cause. The record with the unknown account is the
    // last of the fillers, and the others are still in the document.
    target->connection().exec("PRAGMA max_page_count = 1000000");
    // Handlers are tried in order, so the storage error is looked for first and the general one
    // cannot hide it.
    try {
        intoTarget.apply(document, BackupMode::replace);
        FAIL() << "applied";
    } catch (const BackupStorageError&) {
        FAIL() << "a storage failure";
    } catch (const BackupException& error) {
        EXPECT_EQ(error.failure(), BackupFailure::rejected);
    }
}

namespace {

// Takes what is written and keeps only its size and the largest single write.
class MeasuringDevice final : public QIODevice {
public:
    qint64 total = 0;
    qint64 largestWrite = 0;
    int writes = 0;

protected:
    // Nothing can be read back: the device is there for writing only.
    qint64 readData(char*, qint64) override { return -1; }
    // Reports the full size as taken, so the writer never sees a short write. Without
    // QIODevice::Text a write() arrives here undivided, and largestWrite is therefore the largest
    // piece the writer built.
    qint64 writeData(const char*, qint64 size) override {
        total += size;
        largestWrite = std::max(largestWrite, size);
        ++writes;
        return size;
    }
};

} // namespace

// The open form of a large ledger once was built whole in memory (gigabytes at a million operations):
// it goes out in pieces as the rows are read.
TEST_F(BackupRepositoryTest, TheOpenFormOfALargeLedgerIsWrittenInPieces) {
    // One transaction around the 20,000 rows saves a commit for each of them.
    source->transaction([&] {
        SQLite::Statement insert(
            source->connection(),
            "INSERT INTO transactions SELECT 'bulk-' || ?, userId, type, accountId, toAccountId, "
            "depositId, categoryId, amountMinor, happenedOn, happenedMinute, description, "
            "isCorrection, voidedAt, recurringRuleId, createdAt, updatedAt, deletedAt FROM "
            "transactions WHERE id = 'op-1'");
        for (int i = 0; i < 20000; ++i) {
            // SQLite refuses to bind to a statement that has been stepped, so each turn has to end
            // with reset(). The number makes the id unique: bulk-0 to bulk-19999, all copies of
            // op-1.
            insert.bind(1, i);
            insert.exec();
            insert.reset();
        }
    });
    MeasuringDevice out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(fromSource.writeOpen(out));
    // More than 8,388,608 bytes, so a writer that built the text whole would break the next check
    // by far.
    EXPECT_GT(out.total, 8 << 20);
    EXPECT_LE(out.largestWrite, (1 << 20) + 4096);
    // Follows from the two bounds above: seven writes of at most 1,052,672 bytes carry 7,368,704,
    // which is less than 8 MiB.
    EXPECT_GE(out.writes, 8);

    // The same text as the document read whole, and it reads back.
    const QByteArray text = fromSource.exportOpen();
    EXPECT_EQ(qint64(text.size()), out.total);
    // The 20,000 copies and the fixture's four operations.
    EXPECT_EQ(fromSource.codec().open(text).transactions.size(), 20004u);
}

// The count of rows refuses a sealed copy at once only when even the shortest records could not fit: no
// record is ever shorter than its floor.
TEST_F(BackupRepositoryTest, NoRecordIsShorterThanItsSealedFloor) {
    BackupDocument document = fromSource.snapshot();
    // One digit is as short as a JSON value can be, so a budget with 1 under each key is the
    // shortest possible. It would not be accepted as a budget, but here it is only measured.
    Json shortest = Json::object();
    for (const BackupKey& key : findBackupList("budgets")->keys)
        shortest[key.name] = 1;
    document.budgets.push_back(shortest);
    // Adding 1 accounts for the comma that parts records in a JSON list. A floor above a real
    // record would refuse a copy that still fits.
    for (const BackupList& list : backupLists())
        for (const BackupRecord& record : document.*list.records)
            EXPECT_GE(qint64(record.dump().size()) + 1, BackupCodec::sealedRecordFloor(list)) << list.name;
    // Equality shows that the floor is reached, so it could not be set higher without breaking the
    // rule above.
    EXPECT_EQ(qint64(shortest.dump().size()) + 1, BackupCodec::sealedRecordFloor(*findBackupList("budgets")));
}

// A sealed copy too large for its format once was built whole before it was refused: the refusal comes
// as soon as the text passes the bound, after reading no more than fits.
TEST(BackupCodecBound, ASealedCopyPastTheBoundIsRefusedBeforeTheRestIsRead) {
    const BackupCodec codec(1000);
    // Slightly over 1 MiB, as the keys come on top of the 1,048,576 letters.
    Json record = {{"id", "op"}, {"description", std::string(1 << 20, 'x')}};
    int taken = 0;
    // Gives records to one list and nothing to the others. The counter goes up before take(), so
    // the record at which the codec throws is counted too. Run to its end, the loop would hand
    // over about 1 GiB.
    const BackupRecordSource endless = [&](const BackupList& list,
                                           const std::function<void(const BackupRecord&)>& take) {
        if (std::string_view(list.name) != "transactions")
            return;
        for (int i = 0; i < 1000; ++i) {
            ++taken;
            take(record);
        }
    };
    // The exception leaves through take() and the loop of the source, which is what stops the
    // reading. A source that caught it would go on to the end.
    EXPECT_THROW(codec.seal(TempDatabase::defaultNow(), {}, endless, QStringLiteral("фраза")),
                 BackupTooLargeError);
    // The shift gives the whole mebibytes in the limit. That many records of over 1 MiB fill
    // nearly all of it or pass it, and one more is allowed for the record that crosses the bound.
    EXPECT_LE(taken, int(backupCiphertextLimit >> 20) + 1);
}
