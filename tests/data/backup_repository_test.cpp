#include "data/backup_fixture.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "support/temp_database.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>

using namespace vovavev;
using vovavev::test::fillEveryTable;
using vovavev::test::tableDump;
using vovavev::test::TempDatabase;
using Json = nlohmann::ordered_json;

namespace {

BackupFailure failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const BackupException& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no BackupException";
    return BackupFailure::foreign;
}

const BackupRecord* recordWithId(const BackupRecords& records, const std::string& id) {
    for (const BackupRecord& record : records)
        if (record["id"] == id)
            return &record;
    return nullptr;
}

class BackupRepositoryTest : public ::testing::Test {
protected:
    TempDatabase source;
    TempDatabase target;
    BackupRepository fromSource{source.db(), BackupCodec(1000)};
    BackupRepository intoTarget{target.db(), BackupCodec(1000)};

    void SetUp() override { fillEveryTable(source.db()); }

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
    for (const BackupList& list : backupLists())
        EXPECT_FALSE((document.*list.records).empty()) << list.name;

    // Keys in writing order, no owner, values by kind.
    const Json& transfer = *recordWithId(document.transactions, "op-2");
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
    EXPECT_EQ(fromSource.snapshot().banks.size(), 1u);
}

TEST_F(BackupRepositoryTest, ASnapshotOfAFreshFileHoldsTheSeedRows) {
    const BackupDocument document = intoTarget.snapshot();
    EXPECT_EQ(document.settings, (BackupSettings{"system", true}));
    ASSERT_EQ(document.accounts.size(), 1u);
    EXPECT_EQ(document.accounts[0]["name"], "Наличные");
    EXPECT_TRUE(document.transactions.empty());
}

TEST_F(BackupRepositoryTest, ReplacingGivesBackTheSameDatabaseThroughEitherForm) {
    const std::string before = tableDump(source.db());
    for (const bool sealed : {false, true}) {
        const QByteArray text =
            sealed ? fromSource.exportClosed(QStringLiteral("фраза")) : fromSource.exportOpen();
        intoTarget.apply(intoTarget.codec().open(text, QStringLiteral("фраза")), BackupMode::replace);
        EXPECT_EQ(tableDump(target.db()), before) << (sealed ? "sealed" : "open");
    }
    EXPECT_EQ(failureOf([&] { fromSource.exportClosed(QString()); }), BackupFailure::phrase);
}

TEST_F(BackupRepositoryTest, ReplacingClearsEveryTableEvenOfListsTheDocumentLacks) {
    fillEveryTable(target.db());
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
    EXPECT_EQ(rows(target.db(), "settings"), 1);
}

TEST_F(BackupRepositoryTest, MergingAddsOnlyNewRecordsAndKeepsWhatIsThere) {
    const BackupDocument document = fromSource.snapshot();
    // The target already knows the card, under another name, and nothing else of the backup.
    target->ensureLocalContour();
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
    EXPECT_EQ(rows(target.db(), "accounts"), 4); // own cash, the kept card, the backup's deposit and cash
    EXPECT_EQ(target->select(target->settings()).one()->theme, "light");

    const std::string once = tableDump(target.db());
    intoTarget.apply(document, BackupMode::merge);
    EXPECT_EQ(tableDump(target.db()), once);
}

TEST_F(BackupRepositoryTest, WithinADocumentTheFirstRecordOfAnIdWins) {
    BackupDocument document = fromSource.snapshot();
    Json copy = *recordWithId(document.banks, "bank-1");
    copy["name"] = "Второй";
    document.banks.push_back(copy);
    for (const BackupMode mode : {BackupMode::replace, BackupMode::merge}) {
        TempDatabase fresh;
        BackupRepository(fresh.db()).apply(document, mode);
        SQLite::Statement name(fresh->connection(), "SELECT name FROM banks WHERE id = 'bank-1'");
        ASSERT_TRUE(name.executeStep());
        EXPECT_EQ(name.getColumn(0).getString(), "Сбер «Восток»");
    }
}

TEST_F(BackupRepositoryTest, RecordsAreReadByTheirRules) {
    BackupDocument document;
    document.exportedAt = TempDatabase::defaultNow();
    const Json stamps = {{"createdAt", "2024-05-01T13:20:30.481123+03:00"}, {"updatedAt", 1714558830481LL}};
    Json account = {{"id", "acc-1"},       {"name", "Счёт"},  {"type", "card"},      {"currencyCode", "USD"},
                    {"openingMinor", 5.0}, {"color", "blue"}, {"archived", nullptr}, {"sortOrder", 0}};
    account.update(stamps);
    Json rubles = {{"id", "acc-2"},     {"name", "Рубли"}, {"type", "cash"}, {"currencySign", "$"},
                   {"openingMinor", 0}, {"color", "blue"}, {"sortOrder", 1}, {"bankId", ""}};
    rubles.update(stamps);
    Json category = {{"id", "cat-1"},  {"name", "Еда"},     {"kind", "expense"},
                     {"color", "red"}, {"iconKey", "food"}, {"sortOrder", 0}};
    category.update(stamps);
    Json transfer = {{"id", "op-t"},           {"type", "transfer"}, {"accountId", "acc-1"},
                     {"toAccountId", "acc-2"}, {"amountMinor", 100}, {"happenedOn", "2024-05-01"}};
    transfer.update(stamps);
    Json expense = {{"id", "op-e"},          {"type", "expense"},  {"accountId", "acc-1"},
                    {"categoryId", "cat-1"}, {"amountMinor", 100}, {"happenedOn", "2024-05-01"},
                    {"description", nullptr}};
    expense.update(stamps);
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
    target->connection().exec("UPDATE banks SET name = 'Своё' WHERE id = 'bank-1'");
    const std::string before = tableDump(target.db());
    const BackupDocument good = fromSource.snapshot();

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
    const Json removed = Json(Json::value_t::discarded);
    const std::vector<std::tuple<const char*, BackupDocument, BackupFailure>> cases = {
        // The last table loaded, so everything before it was written in the transaction.
        {"a mark whose day breaks a check",
         brokenRecord(&BackupDocument::planPaymentMarks, "paymark-1", "day", "завтра"),
         BackupFailure::rejected},
        {"an operation on an unknown account",
         brokenRecord(&BackupDocument::transactions, "op-3", "accountId", "acc-nowhere"),
         BackupFailure::rejected},
        {"an expense without a category",
         brokenRecord(&BackupDocument::transactions, "op-1", "categoryId", nullptr), BackupFailure::rejected},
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
    };
    for (const auto& [name, document, failure] : cases) {
        EXPECT_EQ(failureOf([&] { intoTarget.apply(document, BackupMode::replace); }), failure) << name;
        EXPECT_EQ(tableDump(target.db()), before) << name;

        // Merging into a file that knows none of the ids, so that nothing is skipped.
        TempDatabase fresh;
        fresh->ensureLocalContour();
        const std::string seedOnly = tableDump(fresh.db());
        EXPECT_EQ(failureOf([&] { BackupRepository(fresh.db()).apply(document, BackupMode::merge); }),
                  failure)
            << name << " (merge)";
        EXPECT_EQ(tableDump(fresh.db()), seedOnly) << name << " (merge)";
    }
}

TEST_F(BackupRepositoryTest, DamagedFilesAreRefusedWithTheDatabaseUntouchedOrAppliedWhole) {
    // Nothing here needs to outlive a crash; without waiting for the disk the many applies go quickly.
    target->connection().exec("PRAGMA synchronous = OFF");
    target->ensureLocalContour();
    target->connection().exec(
        "INSERT INTO banks VALUES ('own-bank', '9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Свой', "
        "'2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', NULL)");
    const BackupDocument baseline = intoTarget.snapshot();
    const std::string before = tableDump(target.db());
    const QString phrase = QStringLiteral("фраза");
    const QByteArray open = fromSource.exportOpen();
    const QByteArray sealed = fromSource.exportClosed(phrase);

    int refused = 0;
    int applied = 0;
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
        intoTarget.apply(baseline, BackupMode::replace);
        ASSERT_EQ(tableDump(target.db()), before);
    };

    for (const auto& [name, text] : {std::pair{"open", open}, std::pair{"sealed", sealed}}) {
        for (qsizetype length = 0; length < text.size(); length += 7)
            attempt(text.left(length), name, length);
        QRandomGenerator random(20240501);
        for (int i = 0; i < 1000; ++i) {
            QByteArray changed = text;
            const qsizetype at = random.bounded(text.size());
            changed[at] = char(random.bounded(256));
            if (changed == text)
                continue;
            attempt(changed, name, at);
            if (HasFatalFailure())
                return;
        }
    }
    // Some changes leave a valid backup (a letter of a name, a digit of the time of export).
    EXPECT_GT(applied, 0);
    EXPECT_GT(refused, 1000);
}
