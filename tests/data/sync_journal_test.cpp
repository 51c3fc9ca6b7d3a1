// The account database's journal of the exchange: the outbox the triggers fill, the quiet writes, and how
// an answer of the server goes in (conflicts, held rows, the end of a full pull).
#include "backup_fixture.h"
#include "data/categories_repository.h"
#include "data/database/sync_tables.h"
#include "data/sync_journal.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;
using Json = nlohmann::ordered_json;

namespace {

// The default time of each row built here. The conflict test sets its own times before and after
// it, so changing it can turn the winner of a conflict.
const char* const stamp = "2024-05-01T10:00:00.000Z";

class SyncJournalTest : public ::testing::Test {
protected:
    // Tracking is on before a test body runs, so a write made outside quietly reaches the outbox
    // unless the test reopens the file.
    SyncJournalTest() { track(temp.db()); }

    // Both settings belong to the open database object and not to the file, so they have to be set
    // again after each reopen.
    static void track(AppDatabase& db) {
        db.setKeepsDeletions(true);
        db.setTracksSync(true);
    }
    // Asks the holder on each call, so the helpers below keep working on the current database
    // after a test has reopened it.
    AppDatabase& db() { return temp.db(); }

    // (kind, id, version, refused) of every entry, in key order.
    std::vector<std::string> outbox() {
        std::vector<std::string> out;
        // A missing refusal is read as empty text and then left off: a waiting entry gives
        // "accounts/equal/1", a refused one gets its reason as a fourth part.
        SQLite::Statement query(db().connection(), "SELECT kind, id, version, coalesce(refused, '') FROM "
                                                   "sync_outbox ORDER BY kind, id");
        while (query.executeStep())
            out.push_back(
                query.getColumn(0).getString() + "/" + query.getColumn(1).getString() + "/" +
                query.getColumn(2).getString() +
                (query.getColumn(3).getString().empty() ? "" : "/" + query.getColumn(3).getString()));
        return out;
    }
    // The text is pasted in after FROM, so a caller may add a condition to the table name, as in
    // "sync_outbox WHERE version <> 1".
    int count(const std::string& table) {
        return db().connection().execAndGet("SELECT count(*) FROM " + table).getInt();
    }
    std::string cell(const std::string& sql) {
        SQLite::Statement query(db().connection(), sql);
        return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString()
                                                                   : "<none>";
    }

    // The null deletedAt marks a live row; a test overwrites it to get the server's version of a
    // deletion.
    static Json account(const std::string& id, const std::string& name, const char* updatedAt = stamp) {
        return {{"id", id},
                {"name", name},
                {"type", "card"},
                {"currencyCode", "RUB"},
                {"openingMinor", 0},
                {"color", "blue"},
                {"sortOrder", 0},
                {"createdAt", stamp},
                {"updatedAt", updatedAt},
                {"deletedAt", nullptr}};
    }
    // An income of category c-1 (see addCategory).
    static Json operation(const std::string& id, const std::string& accountId, qint64 amount = 500) {
        // The account need not exist, which is how a test gets a row that has to wait for another
        // one. The income type matches the kind of c-1.
        return {{"id", id},
                {"categoryId", "c-1"},
                {"type", "income"},
                {"accountId", accountId},
                {"amountMinor", amount},
                {"happenedOn", "2024-05-01"},
                {"happenedMinute", 600},
                {"createdAt", stamp},
                {"updatedAt", stamp}};
    }
    static SyncChangesAnswer answer(std::vector<std::pair<std::string, Json>> rows, qint64 cursor,
                                    bool full = false, bool more = false) {
        SyncChangesAnswer a;
        a.epoch = "e1";
        a.cursor = cursor;
        a.full = full;
        a.more = more;
        // The rows are numbered so that the last one gets the cursor: four rows with cursor 4
        // become 1 to 4, and a single row with cursor 7 becomes 7.
        qint64 seq = cursor - qint64(rows.size());
        for (auto& [kind, body] : rows)
            a.rows.push_back({kind, ++seq, std::move(body)});
        return a;
    }
    void addCategory() {
        // Written quietly, so the category is there for operations to refer to but does not appear
        // in the outbox a test compares.
        db().quietly([&] {
            RecordStore(db()).put(*findBackupList("categories"), Json{{"id", "c-1"},
                                                                      {"name", "Зарплата"},
                                                                      {"kind", "income"},
                                                                      {"color", "green"},
                                                                      {"iconKey", "work"},
                                                                      {"sortOrder", 0},
                                                                      {"createdAt", stamp},
                                                                      {"updatedAt", stamp}});
        });
    }
    void insertAccount(const std::string& id, const std::string& name, const char* updatedAt = stamp) {
        // The write is not quiet, so it is journalled like an edit of the user. With an id that
        // exists already it changes that row and raises the version of its entry.
        RecordStore(db()).put(*findBackupList("accounts"), account(id, name, updatedAt));
    }

    TempDatabase temp{TempDatabase::defaultNow(), QStringLiteral("vovavev-account.sqlite")};
};

} // namespace

TEST_F(SyncJournalTest, EveryWriteOfARepositoryLandsInTheOutboxInItsOwnTransaction) {
    db().ensureLocalContour();
    EXPECT_TRUE(outbox().empty()) << "the seed rows are this device's own";

    CategoriesRepository categories(db());
    const Category food =
        categories.insert({.color = "red", .iconKey = "food", .kind = "expense", .name = "Еда"});
    const std::string id = food.id.toStdString();
    EXPECT_EQ(outbox(), std::vector<std::string>{"categories/" + id + "/1"});
    categories.update("green", "food", food.id, "Продукты");
    // A second write of the same row does not add an entry but raises its version from 1 to 2, so
    // the outbox holds one entry for the row however often it changes.
    EXPECT_EQ(outbox(), std::vector<std::string>{"categories/" + id + "/2"});

    // Rolled back together with the row.
    EXPECT_THROW(db().transaction([&] {
        // The row and its outbox entry are both written before the throw; the checks below fail if
        // either outlives the transaction.
        insertAccount("a-rolled", "Откат");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(count("accounts WHERE id = 'a-rolled'"), 0);
    EXPECT_EQ(outbox().size(), 1u);

    // Quiet writes leave it still, nested ones too, and the mark is gone afterwards.
    db().quietly([&] {
        insertAccount("a-quiet", "Тихий");
        db().quietly([&] { insertAccount("a-nested", "Вложенный"); });
        // The inner block has ended by now and the outer one has not. If the inner end cleared the
        // mark, this row would be journalled and the count below would be 2.
        insertAccount("a-after", "После");
    });
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(cell("SELECT quiet FROM sync_state"), "0");
    insertAccount("a-loud", "Громкий");
    EXPECT_EQ(outbox().size(), 2u);

    // A failed quiet block leaves the mark as it was.
    EXPECT_THROW(db().quietly([] { throw std::runtime_error("stop"); }), std::runtime_error);
    EXPECT_EQ(cell("SELECT quiet FROM sync_state"), "0");
}

TEST_F(SyncJournalTest, TheLocalDatabaseHasTheTablesButNoTriggers) {
    TempDatabase local;
    fillEveryTable(local.db());
    EXPECT_FALSE(hasSyncTriggers(local->connection()));
    EXPECT_EQ(local->connection().execAndGet("SELECT count(*) FROM sync_outbox").getInt(), 0);
    // The state table has its single row even in a file that is not tracked; only the triggers
    // tell the two kinds of database apart.
    EXPECT_EQ(local->connection().execAndGet("SELECT count(*) FROM sync_state").getInt(), 1);
    EXPECT_TRUE(hasSyncTriggers(db().connection()));
}

TEST_F(SyncJournalTest, AnUpgradedAccountFilePutsEveryOldRowInTheOutboxOnce) {
    // A file of the previous version: its rows, no journal, version 11.
    {
        TempDatabase& old = temp;
        // The triggers have to be off while the tables are filled, or the rows would be journalled
        // now and not by the upgrade.
        old.reopen(); // a plain object: no triggers
        fillEveryTable(old.db());
        auto& c = old->connection();
        for (const char* table : {"sync_state", "sync_outbox", "sync_seen", "sync_held"})
            c.exec(std::string("DROP TABLE ") + table);
        // The lowered version makes the next opening run the upgrade, which has to bring back the
        // four tables dropped above.
        c.exec("PRAGMA user_version = 11");
    }
    int rows = 0;
    for (const BackupList& list : backupLists())
        rows += count(list.table);
    // Guards the comparison below: with empty tables an upgrade that journalled nothing would pass
    // as well.
    ASSERT_GT(rows, 12);

    AppDatabase& upgraded = temp.reopen();
    // Opening brings the schema up to date; turning tracking on then finds no triggers, adds them
    // and enters the rows that are already there.
    track(upgraded);
    EXPECT_EQ(upgraded.connection().execAndGet("PRAGMA user_version").getInt(), AppDatabase::schemaVersion);
    EXPECT_EQ(count("sync_outbox"), rows);
    EXPECT_EQ(count("sync_outbox WHERE version <> 1"), 0);
    // The upgraded file has never pulled, so its cursor is NULL and not 0.
    EXPECT_EQ(cell("SELECT cursor FROM sync_state"), "<none>");

    // The next opening finds the triggers and adds nothing.
    track(temp.reopen());
    EXPECT_EQ(count("sync_outbox"), rows);
}

TEST_F(SyncJournalTest, ClearingAndAReplaceRestoreForgetTheCursor) {
    fillEveryTable(db());
    // Taken before anything is cleared, because the restore further down needs the full set of
    // rows.
    const BackupDocument document = BackupRepository(db()).snapshot();
    // Puts the journal in the state it has after a pull, with a position and one held row, so that
    // there is something to forget. It runs once before the clearing and once before the restore.
    auto placeCursor = [&] {
        db().connection().exec("UPDATE sync_state SET epoch = 'e1', cursor = 42");
        db().connection().exec(
            "INSERT OR IGNORE INTO sync_held VALUES ('banks', 'x', '{}', 'r', NULL, NULL)");
    };

    placeCursor();
    db().clearRows();
    EXPECT_EQ(SyncJournal(db()).position(), SyncPosition{});
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(count("sync_outbox") + count("sync_held") + count("sync_seen"), 0);

    // A replace restore: the cursor goes, the restored rows are the user's and wait to be sent.
    placeCursor();
    BackupRepository(db()).apply(document, BackupMode::replace);
    EXPECT_EQ(SyncJournal(db()).position(), SyncPosition{});
    int rows = 0;
    // The expected number comes from the document and not from the tables, so a row lost by the
    // restore shows up as well as one that was not journalled.
    for (const BackupList& list : backupLists())
        rows += int((document.*list.records).size());
    EXPECT_EQ(count("sync_outbox"), rows);

    // A backup holds none of it.
    const QByteArray text = BackupRepository(db()).exportOpen();
    EXPECT_FALSE(text.contains("sync_")) << text.left(200).toStdString();
    EXPECT_FALSE(text.contains("outbox"));
}

TEST_F(SyncJournalTest, TheBatchSendsReferredRowsFirstAndDropsRowsThatAreGone) {
    db().ensureLocalContour();
    addCategory();
    // The rows are written in an order the server could not take: a-2 before a-1, and the bank
    // last of all. The order of the batch therefore cannot come from the order of writing.
    insertAccount("a-2", "Вторая");
    insertAccount("a-1", "Первая");
    RecordStore(db()).put(*findBackupList("transactions"), operation("t-1", "a-1"));
    db().connection().exec("INSERT INTO banks (id, userId, name, createdAt, updatedAt) VALUES ('b-1', "
                           "'9a5d1e0c-3b9f-5d4f-5f9f-7b4c2c28c8d3', 'Банк', '" +
                           std::string(stamp) + "', '" + stamp + "')");
    // An entry without a row behind it. There is nothing to send for it, so building the batch has
    // to drop it.
    db().connection().exec("INSERT INTO sync_outbox VALUES ('tasks', 'gone', 3, NULL)");
    db().connection().exec("UPDATE sync_outbox SET refused = 'нет' WHERE id = 'a-2'");

    const OutboxBatch batch = SyncJournal(db()).nextBatch();
    std::vector<std::string> sent;
    for (const OutboxEntry& entry : batch.entries)
        sent.push_back(entry.kind + "/" + entry.id);
    // Five entries wait: the refused a-2 is passed over and the missing task is dropped, which
    // leaves three. The bank goes before the accounts and the account before the operation that
    // names it.
    EXPECT_EQ(sent, (std::vector<std::string>{"banks/b-1", "accounts/a-1", "transactions/t-1"}));
    ASSERT_EQ(batch.changes.size(), 3u);
    EXPECT_EQ(batch.changes[1]["kind"], "accounts");
    EXPECT_EQ(batch.changes[1]["id"], "a-1");
    EXPECT_EQ(batch.changes[1]["updatedAt"], stamp);
    EXPECT_TRUE(batch.changes[1]["deletedAt"].is_null());
    EXPECT_EQ(batch.changes[1]["body"]["name"], "Первая");
    // The entry was removed by nextBatch itself, so asking for a batch also writes to the
    // database.
    EXPECT_EQ(count("sync_outbox WHERE id = 'gone'"), 0);

    // The argument limits the batch: three entries could go and two are returned. The first call
    // did not use them up, since entries stay until an answer settles them.
    EXPECT_EQ(SyncJournal(db()).nextBatch(2).entries.size(), 2u);
}

TEST_F(SyncJournalTest, AnAnswerGoesInQuietlyAndSettlesWhatWasSent) {
    db().ensureLocalContour();
    insertAccount("a-mine", "Моя");
    SyncJournal journal(db());
    insertAccount("a-edited", "Правка");
    // Both entries are remembered with version 1. The edit that follows raises a-edited to 2, so
    // the answer to version 1 must not settle it, or the newer text would never be sent.
    const std::vector<OutboxEntry> sent = journal.nextBatch().entries; // both, a-edited changes again below
    insertAccount("a-edited", "Правка ещё раз");

    SyncChangesAnswer a = answer({{"accounts", account("a-server", "С сервера")}}, 7);
    a.refused = {{"accounts", "a-mine", QStringLiteral("слишком длинное название")}};
    const PageOutcome outcome = journal.apply(a, sent, std::nullopt);
    EXPECT_TRUE(outcome.changed);
    // Only the row the server refused counts as left out; a-edited is merely still waiting.
    EXPECT_EQ(outcome.leftOut.refused, 1);
    EXPECT_EQ(outcome.leftOut.firstRefused, (LeftOutRow{"accounts", "a-mine", "слишком длинное название"}));
    EXPECT_EQ(cell("SELECT name FROM accounts WHERE id = 'a-server'"), "С сервера");
    EXPECT_EQ(journal.position(), (SyncPosition{QStringLiteral("e1"), 7, false}));
    // The refused one waits until it changes; the one changed meanwhile is sent again.
    EXPECT_EQ(outbox(), (std::vector<std::string>{"accounts/a-edited/2",
                                                  "accounts/a-mine/1/слишком длинное название"}));
    // Two entries are in the outbox, but the refused one is not offered again as it stands, so
    // only a-edited is sent.
    EXPECT_EQ(journal.nextBatch().entries.size(), 1u);
    // Editing the refused row makes it ready to send again, which brings the batch to 2.
    insertAccount("a-mine", "Короче");
    EXPECT_EQ(journal.nextBatch().entries.size(), 2u);
}

TEST_F(SyncJournalTest, AWaitingLocalChangeMeetsTheServersVersionOfItsRow) {
    db().ensureLocalContour();
    insertAccount("newer-here", "Здесь новее", "2024-05-02T00:00:00.000Z");
    insertAccount("older-here", "Здесь старее", "2024-04-01T00:00:00.000Z");
    // The local edit is a month later than the deletion below, so by time alone it would win. The
    // deletion wins all the same.
    insertAccount("deleted-there", "Удалён там", "2024-06-01T00:00:00.000Z");
    insertAccount("equal", "Равные", stamp);
    Json deletion = account("deleted-there", "Удалён там", "2024-05-01T00:00:00.000Z");
    deletion["deletedAt"] = "2024-05-01T00:00:00.000Z";

    // The list of sent entries is empty because nothing has been sent yet: these local changes are
    // still waiting when the server's rows arrive.
    SyncJournal(db()).apply(answer({{"accounts", account("newer-here", "Сервер")},
                                    {"accounts", account("older-here", "Сервер")},
                                    {"accounts", deletion},
                                    {"accounts", account("equal", "Сервер")}},
                                   4),
                            {}, std::nullopt);
    EXPECT_EQ(cell("SELECT name FROM accounts WHERE id = 'newer-here'"), "Здесь новее");
    EXPECT_EQ(cell("SELECT name FROM accounts WHERE id = 'older-here'"), "Сервер");
    EXPECT_NE(cell("SELECT deletedAt FROM accounts WHERE id = 'deleted-there'"), "<none>");
    // On equal times the local row stays and remains in the outbox.
    EXPECT_EQ(cell("SELECT name FROM accounts WHERE id = 'equal'"), "Равные");
    // Entries of rows the server won are gone, so the overwritten text is not sent. The two that
    // stay keep version 1, since applying the answer did not count as an edit.
    EXPECT_EQ(outbox(), (std::vector<std::string>{"accounts/equal/1", "accounts/newer-here/1"}));
}

TEST_F(SyncJournalTest, RowsTheDatabaseCannotStoreAreHeldAndGoInWhenTheyCan) {
    db().ensureLocalContour();
    addCategory();
    SyncJournal journal(db());
    Json unreadable = operation("t-bad", "a-1");
    unreadable["amountMinor"] = "много";
    // Three of the four rows cannot go in, each for its own reason: an account that does not exist
    // yet, an amount that is text, and a list this database does not know.
    const PageOutcome first = journal.apply(answer({{"transactions", operation("t-waits", "a-1")},
                                                    {"transactions", unreadable},
                                                    {"accounts", account("a-2", "Другая")},
                                                    {"newList", Json{{"id", "n-1"}}}},
                                                   4),
                                            {}, std::nullopt);
    EXPECT_EQ(first.leftOut.held, 3);
    ASSERT_TRUE(first.leftOut.firstHeld);
    EXPECT_EQ(first.leftOut.firstHeld->id, "t-waits");
    EXPECT_TRUE(first.leftOut.firstHeld->reason.contains("«a-1»"))
        << first.leftOut.firstHeld->reason.toStdString();
    EXPECT_EQ(count("accounts WHERE id = 'a-2'"), 1) << "the rest of the page went in";
    // Three rows were left out but two are kept: the row of the unknown list is reported and not
    // stored.
    EXPECT_EQ(count("sync_held"), 2);
    // The cursor moves past the held rows too, which is why they have to be kept here: a pull that
    // goes on from 4 does not ask for them again.
    EXPECT_EQ(journal.position().cursor, 4);
    const std::optional<QString> message = leftOutMessage(first.leftOut);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains("«t-waits»") && message->contains("«transactions»"))
        << message->toStdString();

    // The account arrives: the operation waiting for it goes in. The same unreadable row again is not new.
    const PageOutcome second = journal.apply(
        answer({{"accounts", account("a-1", "Карта")}, {"transactions", unreadable}}, 6), {}, std::nullopt);
    // The count covers rows that are newly held. The unreadable one was held before, so it is not
    // reported a second time.
    EXPECT_EQ(second.leftOut.held, 0);
    EXPECT_EQ(count("transactions WHERE id = 't-waits'"), 1);
    EXPECT_EQ(cell("SELECT id FROM sync_held"), "t-bad");

    // A readable newer version replaces the held one.
    journal.apply(answer({{"transactions", operation("t-bad", "a-1", 900)}}, 7), {}, std::nullopt);
    EXPECT_EQ(count("sync_held"), 0);
    EXPECT_EQ(cell("SELECT amountMinor FROM transactions WHERE id = 't-bad'"), "900");
    EXPECT_TRUE(outbox().empty()) << "nothing applied travels back";
}

TEST_F(SyncJournalTest, TheEndOfAFullPullRemovesWhatTheServerDoesNotHold) {
    db().ensureLocalContour();
    addCategory();
    // These three stand for rows of an earlier pull: they are not in the outbox, so nothing of
    // their own protects them when the pull ends.
    db().quietly([&] {
        insertAccount("a-gone", "Нет на сервере");
        insertAccount("a-needed", "Нужна операции");
        insertAccount("a-kept", "На сервере");
    });
    insertAccount("a-waiting", "Ждёт отправки");
    // Written with the triggers on, so the operation waits to be sent. The account it names does
    // not wait, yet it must outlive the pull for the operation to stay valid.
    RecordStore(db()).put(*findBackupList("transactions"), operation("t-new", "a-needed"));
    db().connection().exec("UPDATE sync_state SET epoch = 'old', cursor = 99");

    SyncJournal journal(db());
    // The first page of two: full starts the pull over and more says that another page follows, so
    // the database must remember which rows it has seen.
    journal.apply(answer({{"accounts", account("a-kept", "На сервере")}}, 1, true, true), {}, std::nullopt);
    EXPECT_TRUE(journal.position().fullPull);
    // The five are the three quiet accounts, a-waiting and the seeded cash account.
    EXPECT_EQ(count("accounts"), 5) << "nothing goes before the last page";
    // This answer does not carry the full mark itself. That the pull is a full one is known from
    // the stored position, and the missing more mark makes this its last page.
    journal.apply(answer({{"accounts", account("a-other", "Вторая страница")}}, 2), {}, std::nullopt);

    EXPECT_FALSE(journal.position().fullPull);
    // The list of seen rows serves one pull only; left in place, it would protect rows in the next
    // full pull that the server no longer holds.
    EXPECT_EQ(count("sync_seen"), 0);
    std::vector<std::string> ids;
    SQLite::Statement query(db().connection(), "SELECT id FROM accounts ORDER BY id");
    while (query.executeStep())
        ids.push_back(query.getColumn(0).getString());
    // The seeded cash account and a-gone went; a-needed stays for the operation waiting to be sent.
    EXPECT_EQ(ids, (std::vector<std::string>{"a-kept", "a-needed", "a-other", "a-waiting"}));
}
