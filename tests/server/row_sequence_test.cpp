// What each store keeps for the exchange of changes: seqs and the merge, pages of rows, epochs, the
// digest of the server's key, and the rows of a first-schema store numbered when it is opened.
#include "pg_cluster.h"
#include "server/open_storage.h"
#include "server/sync_request.h"
#include "server_harness.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

// A store of the kind this run tests, in its own folder (and its own database).
struct Store {
    // Members are destroyed in reverse order, so the storage is closed before the folder that
    // holds its files goes.
    TempFolder folder;
    // Empty when the run is on SQLite, otherwise the address of a PostgreSQL database.
    // writeFirstSchema and the server's arguments are chosen by this.
    std::string url = testStore();
    std::unique_ptr<Storage> storage;

    // May be called again to reopen the same store. The new storage is opened before the
    // assignment destroys the old one, so for a moment both are open, and a reference from an
    // earlier call is no longer valid afterwards.
    Storage& open() {
        storage = openStorage(url, folder.path(), 4);
        return *storage;
    }
    // writeFirstSchema creates this file before the storage is opened, so the name must be the one
    // openStorage looks for in the folder.
    std::filesystem::path sqliteFile() const { return folder.path() / "vovavev-server.sqlite"; }
};

// Login and email are made from the id, so accounts with different ids do not clash on either. The
// account is committed in a transaction of its own, before a test merges rows into it.
void addAccount(Storage& storage, const std::string& id) {
    AccountRecord account{id, "login-" + id, id + "@example.com", "h"};
    storage.write([&](StorageTransaction& tx) { tx.insertAccount(account); });
}

// The stamp goes into the body as well, so two versions of a row differ in their text and a test
// can tell which was stored. With bodyBytes the pad fills the body to exactly that size: for "b1",
// stamp 1 and 100 bytes, the opening takes 24, the closing quote and brace 2, and 74 letters go
// between. A size smaller than the bare body adds no padding.
RowWrite row(const std::string& kind, const std::string& id, Micros stamp, bool deleted = false,
             std::size_t bodyBytes = 0) {
    std::string body = R"({"id":")" + id + R"(","v":)" + std::to_string(stamp) + R"(,"pad":")";
    body += std::string(bodyBytes > body.size() + 2 ? bodyBytes - body.size() - 2 : 0, 'x') + "\"}";
    return {kind, id, "c", "u", stamp, deleted ? std::optional<std::string>("d") : std::nullopt, body};
}

// Keeps the order of the page, so comparing the result checks the order of the rows as well as
// which rows came.
std::vector<std::int64_t> seqsOf(const RowPage& page) {
    std::vector<std::int64_t> seqs;
    for (const auto& r : page.rows)
        seqs.push_back(r.seq);
    return seqs;
}

TEST(RowSequence, EachStoredVersionTakesTheNextSeqAndTheMergeTellsWhyARowWasNotStored) {
    Store store;
    Storage& storage = store.open();
    addAccount(storage, "u1");
    addAccount(storage, "u2");
    struct Step {
        RowWrite row;
        // The seq up to which the sender has seen the account's rows. It matters when a live row
        // meets a stored deletion: the deletion below has seq 3, so a sender at 2 has not seen it
        // and loses even with a newer stamp, while a sender at 3 may bring the row back.
        std::int64_t seenSeq;
        MergeOutcome outcome;
        const char* what;
    };
    const Step steps[] = {
        {row("banks", "b1", 10), 0, MergeOutcome::stored, "a new row"},                       // seq 1
        {row("banks", "b1", 10), 0, MergeOutcome::notNewer, "the same stamp"},                //
        {row("banks", "b1", 9), 5, MergeOutcome::notNewer, "an older stamp"},                 //
        {row("banks", "b1", 11), 0, MergeOutcome::stored, "a newer stamp"},                   // seq 2
        {row("banks", "b1", 12, true), 0, MergeOutcome::stored, "a newer deletion"},          // seq 3
        {row("banks", "b1", 20), 2, MergeOutcome::deletionWins, "live, deletion unseen"},     //
        {row("banks", "b1", 11), 3, MergeOutcome::notNewer, "live, seen, but older"},         //
        {row("banks", "b1", 20), 3, MergeOutcome::stored, "live, seen and newer"},            // seq 4
        {row("categories", "b1", 1), 0, MergeOutcome::stored, "the same id in another kind"}, // seq 5
    };
    // The steps build on each other, each in its own transaction, so their order is part of the
    // test. A merge that stores nothing uses up no seq: nine steps leave lastSeq at 5.
    for (const Step& step : steps)
        storage.write([&](StorageTransaction& tx) {
            EXPECT_EQ(tx.mergeRow("u1", step.row, step.seenSeq), step.outcome) << step.what;
        });
    storage.read([&](StorageTransaction& tx) {
        EXPECT_EQ(tx.accountHead("u1").lastSeq, 5);
        // A row has one place in the order, that of its current version. Seqs 1 to 3 were earlier
        // versions of banks/b1, so only 4 and 5 are left to read.
        EXPECT_EQ(seqsOf(tx.rowsAfter("u1", 0, 5, 10, 1 << 20)), (std::vector<std::int64_t>{4, 5}));
        const auto current = tx.currentRow("u1", "banks", "b1");
        ASSERT_TRUE(current);
        EXPECT_EQ(current->seq, 4);
        // The stamp inside the body shows that the version with stamp 20 is the one kept.
        EXPECT_EQ(current->body, row("banks", "b1", 20).body);
        EXPECT_TRUE(tx.rowExists("u1", "banks", "b1"));
        EXPECT_FALSE(tx.rowExists("u1", "accounts", "b1"));
        EXPECT_FALSE(tx.rowExists("u2", "banks", "b1"));
    });
    // Each account counts on its own, from its own epoch.
    storage.write([&](StorageTransaction& tx) {
        // The same kind and id as in u1, with a lower stamp than the row there, is still a new row
        // in u2 and takes seq 1.
        EXPECT_EQ(tx.mergeRow("u2", row("banks", "b1", 1), 0), MergeOutcome::stored);
        EXPECT_EQ(tx.accountHead("u2").lastSeq, 1);
        EXPECT_NE(tx.accountHead("u2").epoch, tx.accountHead("u1").epoch);
    });
}

TEST(RowSequence, APageStopsAtItsCountItsBytesOrItsLastSeqAndSaysWhetherRowsRemain) {
    Store store;
    Storage& storage = store.open();
    addAccount(storage, "u1");
    storage.write([&](StorageTransaction& tx) {
        // b1 to b5 take seqs 1 to 5, each with a body of exactly 100 bytes, which the byte bounds
        // below rely on.
        for (int i = 1; i <= 5; ++i)
            tx.mergeRow("u1", row("banks", "b" + std::to_string(i), 1, false, 100), 0);
    });
    struct Case {
        // after is left out of the page and upTo is included, so 3 and 4 give only seq 4.
        std::int64_t after, upTo;
        // The bytes are summed over the bodies. With a bound of 250 the sum goes 100, 200, 300,
        // and the third row ends the page; with 500 all five fit exactly and nothing remains.
        std::size_t count, bytes;
        std::vector<std::int64_t> seqs;
        // Speaks only of rows up to upTo. From 3 to 4 it is false although seq 5 exists.
        bool more;
    };
    const Case cases[] = {
        {0, 5, 10, 1 << 20, {1, 2, 3, 4, 5}, false},
        {0, 5, 2, 1 << 20, {1, 2}, true},
        {0, 5, 10, 250, {1, 2, 3}, true}, // the row that passes the bound is the last
        {0, 5, 10, 1, {1}, true},         // one row always fits
        {0, 5, 5, 500, {1, 2, 3, 4, 5}, false},
        {3, 4, 10, 1 << 20, {4}, false},
        {5, 5, 10, 1 << 20, {}, false},
    };
    storage.read([&](StorageTransaction& tx) {
        for (const Case& c : cases) {
            const RowPage page = tx.rowsAfter("u1", c.after, c.upTo, c.count, c.bytes);
            EXPECT_EQ(seqsOf(page), c.seqs) << c.after << " " << c.upTo << " " << c.count << " " << c.bytes;
            EXPECT_EQ(page.more, c.more) << c.after << " " << c.upTo << " " << c.count << " " << c.bytes;
            for (const auto& r : page.rows)
                EXPECT_EQ(r.body.size(), 100u);
        }
    });
    // An edited row leaves its old place in the order.
    storage.write([&](StorageTransaction& tx) { tx.mergeRow("u1", row("banks", "b2", 2, false, 100), 0); });
    storage.read([&](StorageTransaction& tx) {
        EXPECT_EQ(seqsOf(tx.rowsAfter("u1", 0, 6, 10, 1 << 20)), (std::vector<std::int64_t>{1, 3, 4, 5, 6}));
    });
}

TEST(RowSequence, ALivePlaceIsHeldByTheCurrentLiveVersionOnly) {
    Store store;
    Storage& storage = store.open();
    addAccount(storage, "u1");
    storage.write([&](StorageTransaction& tx) {
        RowWrite first = row("budgets", "l1", 1);
        first.place = "RUB";
        tx.mergeRow("u1", first, 0);
    });
    storage.read([&](StorageTransaction& tx) {
        // The last argument is the id of the row that asks. A row does not stand in its own way,
        // so l1 asking for its own place gets nothing, while l2 is told that l1 holds it. The
        // place also belongs to one kind, as the taskMarks line shows.
        EXPECT_EQ(tx.liveRowHolding("u1", "budgets", "RUB", "l2"), "l1");
        EXPECT_EQ(tx.liveRowHolding("u1", "budgets", "RUB", "l1"), std::nullopt);
        EXPECT_EQ(tx.liveRowHolding("u1", "budgets", "USD", "l2"), std::nullopt);
        EXPECT_EQ(tx.liveRowHolding("u1", "taskMarks", "RUB", "l2"), std::nullopt);
    });
    // The stamp has to be newer than the stored 1, or the merge would not take the deletion and l1
    // would go on holding RUB.
    storage.write([&](StorageTransaction& tx) { tx.mergeRow("u1", row("budgets", "l1", 2, true), 0); });
    storage.read([&](StorageTransaction& tx) {
        EXPECT_EQ(tx.liveRowHolding("u1", "budgets", "RUB", "l2"), std::nullopt);
    });
}

// The tables of a first-schema store that hold what must survive: accounts, sessions and rows.
const char* const kSqliteFirstSchema = R"sql(
CREATE TABLE accounts (id TEXT PRIMARY KEY NOT NULL, login TEXT NOT NULL UNIQUE, email TEXT NOT NULL UNIQUE,
  passwordHash TEXT NOT NULL, mustChangePassword INTEGER NOT NULL DEFAULT 0,
  tempPasswordHash TEXT NOT NULL DEFAULT '', tempPasswordExpiresAt INTEGER NOT NULL DEFAULT 0,
  tempPasswordSentAt INTEGER NOT NULL DEFAULT 0, createdAt INTEGER NOT NULL);
CREATE TABLE sessions (id TEXT PRIMARY KEY NOT NULL,
  accountId TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, tokenDigest TEXT NOT NULL UNIQUE,
  deviceId TEXT NOT NULL, platform TEXT NOT NULL, deviceName TEXT NOT NULL,
  mustChangePassword INTEGER NOT NULL DEFAULT 0, createdAt INTEGER NOT NULL, removedAt INTEGER,
  UNIQUE (accountId, deviceId));
CREATE TABLE rows (accountId TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, kind TEXT NOT NULL,
  id TEXT NOT NULL, createdAt TEXT NOT NULL, updatedAt TEXT NOT NULL, updatedAtMicros INTEGER NOT NULL,
  deletedAt TEXT, body TEXT NOT NULL, PRIMARY KEY (accountId, kind, id)) WITHOUT ROWID;
INSERT INTO accounts (id, login, email, passwordHash, createdAt) VALUES ('u1', 'anna2024', 'a@example.com', 'h', 1);
INSERT INTO sessions (id, accountId, tokenDigest, deviceId, platform, deviceName, createdAt)
  VALUES ('s1', 'u1', 'd1', 'device-a', 'linux', 'Ноутбук', 1);
PRAGMA user_version = 1;
)sql";

// The same tables for PostgreSQL, with the version in a table of its own where SQLite uses
// user_version. In both schemas the rows table has no seq, so the seqs that the test finds were
// given when the store was opened.
const char* const kPgFirstSchema = R"sql(
CREATE TABLE schema_version (version integer NOT NULL);
INSERT INTO schema_version VALUES (1);
CREATE TABLE accounts (id text PRIMARY KEY, login text NOT NULL UNIQUE, email text NOT NULL UNIQUE,
  password_hash text NOT NULL, must_change_password boolean NOT NULL DEFAULT false,
  temp_password_hash text NOT NULL DEFAULT '', temp_password_expires_at bigint NOT NULL DEFAULT 0,
  temp_password_sent_at bigint NOT NULL DEFAULT 0, created_at bigint NOT NULL);
CREATE TABLE sessions (id text PRIMARY KEY, account_id text NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  token_digest text NOT NULL UNIQUE, device_id text NOT NULL, platform text NOT NULL, device_name text NOT NULL,
  must_change_password boolean NOT NULL DEFAULT false, created_at bigint NOT NULL, removed_at bigint,
  seq bigint GENERATED ALWAYS AS IDENTITY, UNIQUE (account_id, device_id));
CREATE TABLE rows (account_id text NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  kind text COLLATE "C" NOT NULL, id text COLLATE "C" NOT NULL, created_at text NOT NULL,
  updated_at text NOT NULL, updated_at_micros bigint NOT NULL, deleted_at text, body text NOT NULL,
  PRIMARY KEY (account_id, kind, id));
INSERT INTO accounts (id, login, email, password_hash, created_at) VALUES ('u1', 'anna2024', 'a@example.com', 'h', 1);
INSERT INTO sessions (id, account_id, token_digest, device_id, platform, device_name, created_at)
  VALUES ('s1', 'u1', 'd1', 'device-a', 'linux', 'Ноутбук', 1);
)sql";

struct OldRow {
    const char* kind;
    const char* id;
    const char* body;
    bool deleted;
};
// Written in an order that differs from the numbering expected later: the transaction comes first
// although it refers to account a1. Both budgets are in RUB, but l2 is deleted. The test takes l1
// by its position, kOldRows[3], so a row added before it shifts that index.
const OldRow kOldRows[] = {
    {"transactions", "t1", R"({"id":"t1","accountId":"a1"})", false},
    {"budgets", "l2", R"({"id":"l2","currencyCode":"RUB","limitMinor":100,"deletedAt":"2024-05-02"})", true},
    {"accounts", "a1", R"({"id":"a1","name":"Карта"})", false},
    {"budgets", "l1",
     R"({"id":"l1","currencyCode":"RUB","limitMinor":5000,"createdAt":"2024-05-01T08:00:00.000Z",)"
     R"("updatedAt":"2024-05-01T08:00:00.000Z","deletedAt":null})",
     false},
    {"banks", "b1", R"({"id":"b1","name":"Банк"})", false},
};

// Has to run before store.open(), which would otherwise find no old tables to bring up to date.
void writeFirstSchema(Store& store) {
    if (store.url.empty()) {
        // The connection is local to this branch and closes on return, before the storage opens
        // the same file.
        SQLite::Database db(store.sqliteFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(kSqliteFirstSchema);
        for (const OldRow& old : kOldRows) {
            // No columns are named, so the values follow the order of CREATE TABLE. The four
            // placeholders are kind, id, deletedAt and body.
            SQLite::Statement s(db, "INSERT INTO rows VALUES ('u1', ?, ?, 'c', 'u', 1, ?, ?)");
            s.bind(1, old.kind);
            s.bind(2, old.id);
            // bind with an index and no value binds NULL, which marks the row as live.
            if (old.deleted)
                s.bind(3, "2024-05-02");
            else
                s.bind(3);
            s.bind(4, old.body);
            s.exec();
        }
        return;
    }
    PgCluster::value(store.url, kPgFirstSchema);
    for (const OldRow& old : kOldRows)
        PgCluster::value(store.url, std::string("INSERT INTO rows VALUES ('u1', '") + old.kind + "', '" +
                                        old.id + "', 'c', 'u', 1, " +
                                        (old.deleted ? "'2024-05-02'" : "NULL") + ", '" + old.body + "')");
}

TEST(RowSequence, AFirstSchemaStoreKeepsItsRowsAndSessionsAndNumbersRowsReferredToFirst) {
    Store store;
    writeFirstSchema(store);
    // Kept outside the block so that the epoch of the first opening can be compared with that of
    // the second.
    AccountHead head;
    {
        Storage& storage = store.open();
        storage.read([&](StorageTransaction& tx) {
            // d1 is the tokenDigest that the old schema's script inserted, so the session is found
            // by what was stored before the upgrade.
            const auto session = tx.sessionByToken("d1");
            ASSERT_TRUE(session);
            EXPECT_EQ(session->accountId, "u1");
            head = tx.accountHead("u1");
            EXPECT_EQ(head.lastSeq, 5);
            EXPECT_FALSE(head.epoch.empty());
            const RowPage page = tx.rowsAfter("u1", 0, head.lastSeq, 100, 1 << 20);
            std::vector<std::string> order;
            for (const auto& r : page.rows) {
                order.push_back(r.kind + "/" + r.id);
                for (const OldRow& old : kOldRows) {
                    // The ids in kOldRows differ across kinds as well, so the id alone finds the
                    // old row.
                    if (old.id == r.id) {
                        EXPECT_EQ(r.body, old.body);
                    }
                }
            }
            // Pages follow the seq and may end after any row, so a row that others refer to must
            // have the lower number: account a1 gets 2 and transaction t1, which names it in
            // accountId, gets 5. Within budgets l1 comes before l2, although l2 was inserted
            // first.
            EXPECT_EQ(order, (std::vector<std::string>{"banks/b1", "accounts/a1", "budgets/l1", "budgets/l2",
                                                       "transactions/t1"}));
            EXPECT_EQ(seqsOf(page), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
            // The live limit holds its place as one stored by this schema would.
            if (const auto place = storedRowPlace("budgets", kOldRows[3].body)) {
                // l9 is no stored row, so it excludes nobody, and the deleted l2 does not count as
                // a holder.
                EXPECT_EQ(tx.liveRowHolding("u1", "budgets", *place, "l9"), "l1");
            }
        });
        storage.write([&](StorageTransaction& tx) {
            // Numbering goes on after the five old rows, so this one takes seq 6.
            EXPECT_EQ(tx.mergeRow("u1", row("banks", "b2", 2), 0), MergeOutcome::stored);
        });
    }
    // Opened again it is the current schema and nothing is numbered twice.
    Storage& again = store.open();
    again.read([&](StorageTransaction& tx) {
        // A second round of numbering would show as a higher lastSeq or a new epoch. Expected are
        // the same epoch and 6, the five old rows and b2.
        EXPECT_EQ(tx.accountHead("u1"), (AccountHead{head.epoch, 6}));
        EXPECT_EQ(tx.currentRow("u1", "banks", "b1")->seq, 1);
    });
}

// Runs the real server program through the shell and returns its exit code, or -1 when the shell
// did not exit normally. Arguments stand in single quotes so that the shell does not split or
// expand them. Both output streams go to one file for the failure messages, and timeout ends a
// server that keeps running after 60 seconds.
int runServer(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::string command = std::string("timeout 60 '") + VOVAVEV_SERVER_EXE + "'";
    for (const auto& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, so a missing output fails the search for its
// text and raises no error here.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(RowSequence, NewEpochsGiveEveryAccountAnotherEpochAndKeepItsRowsAndSeqs) {
    Store store;
    AccountHead before;
    {
        Storage& storage = store.open();
        addAccount(storage, "u1");
        addAccount(storage, "u2");
        storage.write([&](StorageTransaction& tx) {
            tx.mergeRow("u1", row("banks", "b1", 1), 0);
            tx.accountHead("u2");
            before = tx.accountHead("u1");
        });
        // The server is another process working on the same store, so this one closes its storage
        // before starting it.
        store.storage.reset();
    }
    std::vector<std::string> arguments = {"--data", store.folder.path().string(), "--new-epochs"};
    // With no --store argument the server is expected to use the SQLite file in the --data folder.
    if (!store.url.empty())
        arguments.insert(arguments.end(), {"--store", store.url});
    const auto output = store.folder.path() / "output.txt";
    ASSERT_EQ(runServer(arguments, output), 0) << readFile(output);
    // Both accounts count, although u2 has no rows.
    EXPECT_NE(readFile(output).find("gave 2 accounts a new epoch"), std::string::npos) << readFile(output);
    store.open().read([&](StorageTransaction& tx) {
        const AccountHead after = tx.accountHead("u1");
        EXPECT_NE(after.epoch, before.epoch);
        // Only the epoch changes. The seqs stay as they were, so the row keeps 1 and the next one
        // stored would go on from lastSeq.
        EXPECT_EQ(after.lastSeq, before.lastSeq);
        EXPECT_EQ(tx.currentRow("u1", "banks", "b1")->seq, 1);
    });
}

TEST(RowSequence, TheStoreKeepsADigestOfItsFirstKeyAndRefusesAnotherUntilItIsReplaced) {
    Store store;
    Storage& storage = store.open();
    const auto keyFile = store.folder.path() / "vovavev-server.key";
    const std::string first(64, 'a');
    const std::string second(64, 'b');
    // The first call finds no digest and stores one; the second finds it and must accept the same
    // key.
    checkServerKey(storage, first, keyFile, false);
    checkServerKey(storage, first, keyFile, false);
    // A try block instead of EXPECT_THROW, because the text of the refusal is checked too: it has
    // to name the key file and say what to copy, without showing the key.
    try {
        checkServerKey(storage, second, keyFile, false);
        ADD_FAILURE() << "another key was taken";
    } catch (const std::runtime_error& refusal) {
        const std::string message = refusal.what();
        EXPECT_NE(message.find("Copy vovavev-server.key"), std::string::npos) << message;
        EXPECT_NE(message.find(keyFile.string()), std::string::npos) << message;
        EXPECT_EQ(message.find(second), std::string::npos) << "the key stays out of messages";
    }
    storage.read([&](StorageTransaction& tx) {
        const auto digest = tx.keyDigest();
        ASSERT_TRUE(digest);
        // What is stored must not contain the key itself.
        EXPECT_EQ(digest->find(first), std::string::npos);
    });
    // With true the new key's digest takes the place of the old one. From then on the second key
    // passes without the flag and the first is the one refused.
    checkServerKey(storage, second, keyFile, true);
    checkServerKey(storage, second, keyFile, false);
    EXPECT_THROW(checkServerKey(storage, first, keyFile, false), std::runtime_error);
}

} // namespace
