/*
 * Keeps accounts, sign-in state, sessions and synced rows in one SQLite file and gives callers
 * transactions on it. run() takes a pooled connection or opens one, begins, hands the caller's
 * function a SqliteTransaction, then commits, or rolls back and rethrows. The transaction's
 * methods share statements cached per connection by their SQL text, so asking for the same SQL
 * again ends a read still going on with it. Every account has a counter in account_heads: mergeRow
 * raises it for each row it stores, and rowsAfter pages through rows by it. The constructor
 * creates or upgrades the schema before any of this can run.
 */
#include "server/sqlite_storage.h"

#include "server/secrets.h"
#include "server/sync_request.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vovavev::server {

namespace {

// Stored in the file as user_version. The constructor refuses a file with a higher number.
constexpr int kSchemaVersion = 2;
// Limits the connections kept for reuse, not the number open at once.
constexpr std::size_t kMaxIdleConnections = 16;

// Run at every start, hence IF NOT EXISTS throughout. A table that is already there stays as it
// is, so a column added here also needs an ALTER TABLE step in the constructor.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY NOT NULL,
  login TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL UNIQUE,
  passwordHash TEXT NOT NULL,
  mustChangePassword INTEGER NOT NULL DEFAULT 0,
  tempPasswordHash TEXT NOT NULL DEFAULT '',
  tempPasswordExpiresAt INTEGER NOT NULL DEFAULT 0,
  tempPasswordSentAt INTEGER NOT NULL DEFAULT 0,
  createdAt INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS codes (
  login TEXT PRIMARY KEY NOT NULL,
  email TEXT NOT NULL,
  codeDigest TEXT NOT NULL,
  createdAt INTEGER NOT NULL,
  expiresAt INTEGER NOT NULL,
  wrongTries INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS codes_email ON codes (email);
DROP TABLE IF EXISTS login_failures;
CREATE TABLE IF NOT EXISTS sign_in_failures (
  login TEXT NOT NULL,
  client TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sign_in_failures_login ON sign_in_failures (login, client, at);
CREATE INDEX IF NOT EXISTS sign_in_failures_at ON sign_in_failures (at);
CREATE TABLE IF NOT EXISTS mail_requests (
  client TEXT NOT NULL,
  sent INTEGER NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mail_requests_client ON mail_requests (client, at);
CREATE INDEX IF NOT EXISTS mail_requests_at ON mail_requests (at);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY NOT NULL,
  accountId TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  tokenDigest TEXT NOT NULL UNIQUE,
  deviceId TEXT NOT NULL,
  platform TEXT NOT NULL,
  deviceName TEXT NOT NULL,
  mustChangePassword INTEGER NOT NULL DEFAULT 0,
  createdAt INTEGER NOT NULL,
  removedAt INTEGER,
  UNIQUE (accountId, deviceId)
);
CREATE TABLE IF NOT EXISTS rows (
  accountId TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  createdAt TEXT NOT NULL,
  updatedAt TEXT NOT NULL,
  updatedAtMicros INTEGER NOT NULL,
  deletedAt TEXT,
  body TEXT NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  place TEXT,
  PRIMARY KEY (accountId, kind, id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS account_heads (
  accountId TEXT PRIMARY KEY NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  epoch TEXT NOT NULL,
  lastSeq INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS server_key (
  digest TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  accountId TEXT PRIMARY KEY NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  theme TEXT NOT NULL,
  showKopecks INTEGER NOT NULL,
  updatedAt TEXT,
  updatedAtMicros INTEGER NOT NULL DEFAULT 0
);
)sql";

// Made once the rows of a first-schema file have their seqs.
const char* const kRowIndexes = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS rows_seq ON rows (accountId, seq);
CREATE INDEX IF NOT EXISTS rows_place ON rows (accountId, kind, place) WHERE place IS NOT NULL;
)sql";

// The file holds every account's rows and password hashes: it is made readable by the owner only, and
// SQLite gives its -wal and -shm files the mode of the database file. Files of older servers are narrowed.
void keepPrivate(const std::filesystem::path& file) {
    // Created with mode 0600 before SQLite opens it, so a new file is at no moment readable by
    // others. The mode given to open has no effect on an existing file, which is why fchmod
    // follows.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // Copied before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot open " + file.string() + ": " + reason);
    }
    ::close(fd);
    // These files often do not exist, so the result of chmod is ignored.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::chmod((file.string() + suffix).c_str(), 0600);
}

} // namespace

// One database handle with its prepared statements. OPEN_NOMUTEX turns off SQLite's own locking of
// the handle, so only one thread may use a connection at a time; borrow() ensures this by handing
// over ownership.
struct SqliteStorage::Connection {
    explicit Connection(const std::filesystem::path& file)
        : db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX) {
        // Set first, so that the statements below also wait, up to 30 seconds, for a lock held by
        // another connection.
        db.setBusyTimeout(30'000);
        // With a write-ahead log, readers go on seeing the last committed state while one writer
        // works.
        db.exec("PRAGMA journal_mode = WAL");
        // In WAL mode, FULL syncs the log at each commit, so that a committed transaction outlives
        // a power cut.
        db.exec("PRAGMA synchronous = FULL");
        // SQLite keeps this setting per connection and usually starts with it off. Without it,
        // deleting an account would leave its sessions, rows and settings behind.
        db.exec("PRAGMA foreign_keys = ON");
    }

    // Statements are prepared once per connection and reused.
    SQLite::Statement& statement(const char* sql) {
        // The key is the text, not the pointer, so equal SQL in two methods shares one statement.
        // Each statement sits in its own unique_ptr, and a returned reference stays good when
        // others are added.
        auto& slot = statements[sql];
        if (!slot) {
            slot = std::make_unique<SQLite::Statement>(db, sql);
        } else {
            // SQLite refuses to bind to a statement that is still stepped, and reset alone keeps
            // the old values: clearBindings turns them into NULL.
            slot->reset();
            slot->clearBindings();
        }
        return *slot;
    }

    // Leaves no statement half-stepped, so that COMMIT never meets one.
    void resetAll() {
        for (auto& [sql, statement] : statements)
            statement->reset();
    }

    // Declared before statements, so destroyed after them: statements have to be finalized before
    // their database closes.
    SQLite::Database db;
    std::map<std::string, std::unique_ptr<SQLite::Statement>> statements;
};

namespace {

void bindOptional(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
    if (value)
        s.bind(index, *value);
    else
        s.bind(index);
}

// Reads by position, in the order of ACCOUNT_COLUMNS.
AccountRecord readAccount(SQLite::Statement& s) {
    AccountRecord a;
    a.id = s.getColumn(0).getString();
    a.login = s.getColumn(1).getString();
    a.email = s.getColumn(2).getString();
    a.passwordHash = s.getColumn(3).getString();
    a.mustChangePassword = s.getColumn(4).getInt() != 0;
    a.tempPasswordHash = s.getColumn(5).getString();
    a.tempPasswordExpiresAt = s.getColumn(6).getInt64();
    a.tempPasswordSentAt = s.getColumn(7).getInt64();
    a.createdAt = s.getColumn(8).getInt64();
    return a;
}

SessionRecord readSession(SQLite::Statement& s) {
    SessionRecord r;
    r.id = s.getColumn(0).getString();
    r.accountId = s.getColumn(1).getString();
    r.tokenDigest = s.getColumn(2).getString();
    r.deviceId = s.getColumn(3).getString();
    r.platform = s.getColumn(4).getString();
    r.deviceName = s.getColumn(5).getString();
    r.mustChangePassword = s.getColumn(6).getInt() != 0;
    r.createdAt = s.getColumn(7).getInt64();
    // removedAt stays unset for a live session; liveSessions picks rows by the same NULL.
    if (!s.getColumn(8).isNull())
        r.removedAt = s.getColumn(8).getInt64();
    return r;
}

bool hasColumn(SQLite::Database& db, const char* table, const char* column) {
    SQLite::Statement s(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    s.bind(1, table);
    s.bind(2, column);
    return s.executeStep();
}

// The first schema kept rows without seqs: each account's rows are numbered in the order that puts rows
// referred to before those that refer to them, and get their live places and a new epoch.
void numberStoredRows(SQLite::Database& db) {
    std::vector<std::string> accounts;
    {
        // The accounts are read in full and the query closed before the loop below starts to
        // update the same table.
        SQLite::Statement s(db, "SELECT DISTINCT accountId FROM rows");
        while (s.executeStep())
            accounts.push_back(s.getColumn(0).getString());
    }
    SQLite::Statement update(
        db, "UPDATE rows SET seq = ?, place = ? WHERE accountId = ? AND kind = ? AND id = ?");
    SQLite::Statement head(
        db, "INSERT OR REPLACE INTO account_heads (accountId, epoch, lastSeq) VALUES (?, ?, ?)");
    for (const auto& account : accounts) {
        struct Stored {
            std::string kind;
            std::string id;
            std::optional<std::string> place;
        };
        std::vector<Stored> rows;
        SQLite::Statement s(db, "SELECT kind, id, deletedAt IS NULL, body FROM rows WHERE accountId = ?");
        s.bind(1, account);
        while (s.executeStep()) {
            Stored row{s.getColumn(0).getString(), s.getColumn(1).getString(), std::nullopt};
            // Only a live row gets a place. A deleted one keeps NULL, so that it does not hold its
            // place against other rows.
            if (s.getColumn(2).getInt() != 0)
                row.place = storedRowPlace(row.kind, s.getColumn(3).getString());
            rows.push_back(std::move(row));
        }
        // Equal ranks are ordered by id, which makes the numbering repeatable. Of a row "a" with
        // rank 1 and a row "z" with rank 0, "z" comes first and gets seq 1, "a" gets 2.
        std::sort(rows.begin(), rows.end(), [](const Stored& a, const Stored& b) {
            return std::pair(referenceRank(a.kind), a.id) < std::pair(referenceRank(b.kind), b.id);
        });
        std::int64_t seq = 0;
        for (const auto& row : rows) {
            update.reset();
            update.bind(1, ++seq);
            // reset() keeps earlier bindings, so a row without a place must bind NULL, or it would
            // take over the place of the row before it.
            if (row.place)
                update.bind(2, *row.place);
            else
                update.bind(2);
            update.bind(3, account);
            update.bind(4, row.kind);
            update.bind(5, row.id);
            update.exec();
        }
        // The head takes the last number given: after three rows lastSeq is 3, and the next row
        // merged gets 4. An account without rows gets no head here; accountHead makes one at its
        // first write.
        head.reset();
        head.bind(1, account);
        head.bind(2, newUuid());
        head.bind(3, seq);
        head.exec();
    }
}

// String literals, so that the compiler joins them into the SQL around them. The order is shared
// by readAccount and the bindings of insertAccount: change all three together.
#define ACCOUNT_COLUMNS                                                                                      \
    "id, login, email, passwordHash, mustChangePassword, tempPasswordHash, tempPasswordExpiresAt, "          \
    "tempPasswordSentAt, createdAt"
// The same agreement holds between this list, readSession and putSession.
#define SESSION_COLUMNS                                                                                      \
    "id, accountId, tokenDigest, deviceId, platform, deviceName, mustChangePassword, createdAt, removedAt"

// The queries and changes open to the work given to run(). It neither begins nor commits, and it
// refers to a connection that run() owns, so it must not be kept after the work returns.
class SqliteTransaction final : public StorageTransaction {
public:
    SqliteTransaction(SqliteStorage::Connection& c, bool writing) : m_c(c), m_writing(writing) {}

    std::optional<AccountRecord> accountById(const std::string& id) override {
        return oneAccount("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE id = ?", id);
    }
    std::optional<AccountRecord> accountByLogin(const std::string& login) override {
        return oneAccount("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE login = ?", login);
    }
    std::optional<AccountRecord> accountByEmail(const std::string& email) override {
        return oneAccount("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE email = ?", email);
    }
    // A taken id, login or email breaks a UNIQUE or key constraint and makes exec throw. If the
    // work lets that pass, run() undoes everything done in the transaction.
    void insertAccount(const AccountRecord& a) override {
        auto& s =
            m_c.statement("INSERT INTO accounts (" ACCOUNT_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, a.id);
        s.bind(2, a.login);
        s.bind(3, a.email);
        s.bind(4, a.passwordHash);
        s.bind(5, a.mustChangePassword ? 1 : 0);
        s.bind(6, a.tempPasswordHash);
        s.bind(7, a.tempPasswordExpiresAt);
        s.bind(8, a.tempPasswordSentAt);
        s.bind(9, a.createdAt);
        s.exec();
    }
    // Setting a password also ends a temporary one by clearing its hash and expiry.
    // tempPasswordSentAt keeps its value.
    void setPassword(const std::string& accountId, const std::string& hash, bool mustChange) override {
        auto& s = m_c.statement("UPDATE accounts SET passwordHash = ?, mustChangePassword = ?, "
                                "tempPasswordHash = '', tempPasswordExpiresAt = 0 WHERE id = ?");
        s.bind(1, hash);
        s.bind(2, mustChange ? 1 : 0);
        s.bind(3, accountId);
        s.exec();
    }
    // The ordinary password is left alone, so both hashes stand side by side until setPassword is
    // called.
    void setTemporaryPassword(const std::string& accountId, const std::string& hash, Millis expiresAt,
                              Millis sentAt) override {
        auto& s = m_c.statement("UPDATE accounts SET tempPasswordHash = ?, tempPasswordExpiresAt = ?, "
                                "tempPasswordSentAt = ? WHERE id = ?");
        s.bind(1, hash);
        s.bind(2, expiresAt);
        s.bind(3, sentAt);
        s.bind(4, accountId);
        s.exec();
    }
    void deleteAccount(const std::string& accountId) override {
        // The foreign keys cascade to sessions, rows and settings.
        auto& s = m_c.statement("DELETE FROM accounts WHERE id = ?");
        // codes and sign_in_failures are keyed by login and have no foreign key, so their rows
        // stay.
        s.bind(1, accountId);
        s.exec();
    }

    // Returns an expired code as well: comparing expiresAt with the present is up to the caller.
    std::optional<CodeRecord> code(const std::string& login) override {
        auto& s = m_c.statement(
            "SELECT login, email, codeDigest, createdAt, expiresAt, wrongTries FROM codes WHERE login = ?");
        s.bind(1, login);
        if (!s.executeStep())
            return std::nullopt;
        CodeRecord c;
        c.login = s.getColumn(0).getString();
        c.email = s.getColumn(1).getString();
        c.codeDigest = s.getColumn(2).getString();
        c.createdAt = s.getColumn(3).getInt64();
        c.expiresAt = s.getColumn(4).getInt64();
        c.wrongTries = s.getColumn(5).getInt();
        return c;
    }
    std::optional<Millis> lastCodeAt(const std::string& login, const std::string& email) override {
        auto& s = m_c.statement("SELECT max(createdAt) FROM codes WHERE login = ? OR email = ?");
        s.bind(1, login);
        s.bind(2, email);
        // max() over no rows still yields one row, holding NULL, so the NULL test is what detects
        // that there was no code.
        if (!s.executeStep() || s.getColumn(0).isNull())
            return std::nullopt;
        return s.getColumn(0).getInt64();
    }
    // The login is the primary key, so a new code replaces the previous one and its count of wrong
    // tries.
    void putCode(const CodeRecord& c) override {
        auto& s =
            m_c.statement("INSERT OR REPLACE INTO codes (login, email, codeDigest, createdAt, expiresAt, "
                          "wrongTries) VALUES (?, ?, ?, ?, ?, ?)");
        s.bind(1, c.login);
        s.bind(2, c.email);
        s.bind(3, c.codeDigest);
        s.bind(4, c.createdAt);
        s.bind(5, c.expiresAt);
        s.bind(6, c.wrongTries);
        s.exec();
    }
    // The count lasts only if the transaction commits. Work that throws to report a wrong code
    // would undo it, so it has to return normally.
    void countWrongCode(const std::string& login) override {
        auto& s = m_c.statement("UPDATE codes SET wrongTries = wrongTries + 1 WHERE login = ?");
        s.bind(1, login);
        s.exec();
    }
    void deleteCode(const std::string& login) override {
        auto& s = m_c.statement("DELETE FROM codes WHERE login = ?");
        s.bind(1, login);
        s.exec();
    }
    void deleteCodesExpiredBefore(Millis moment) override {
        // A code that expires exactly at this moment stays.
        auto& s = m_c.statement("DELETE FROM codes WHERE expiresAt < ?");
        s.bind(1, moment);
        s.exec();
    }

    LoginFailures loginFailuresSince(const std::string& login, const std::string& client,
                                     Millis since) override {
        // The comparison gives 1 or 0, so its sum counts the failures of this client while
        // count(*) takes in every client. coalesce covers the case of no rows, where sum is NULL.
        // With three failures, two of them from this client, the result is {2, 3}.
        auto& s = m_c.statement("SELECT count(*), coalesce(sum(client = ?), 0) FROM sign_in_failures "
                                "WHERE login = ? AND at > ?");
        s.bind(1, client);
        s.bind(2, login);
        s.bind(3, since);
        s.executeStep();
        return {s.getColumn(1).getInt(), s.getColumn(0).getInt()};
    }
    void addLoginFailure(const std::string& login, const std::string& client, Millis at,
                         Millis forgetBefore) override {
        // Failures that no longer count are dropped, so guesses at many logins leave no lasting rows.
        auto& old = m_c.statement("DELETE FROM sign_in_failures WHERE at <= ?");
        // Covers all logins, not just this one. The <= here fits the > in loginFailuresSince: when
        // both get the same moment, a failure stamped exactly then is neither counted nor kept.
        old.bind(1, forgetBefore);
        old.exec();
        auto& s = m_c.statement("INSERT INTO sign_in_failures (login, client, at) VALUES (?, ?, ?)");
        s.bind(1, login);
        s.bind(2, client);
        s.bind(3, at);
        s.exec();
    }
    // Failures of the same login from other clients remain and go on counting in its total.
    void clearLoginFailuresFrom(const std::string& login, const std::string& client) override {
        auto& s = m_c.statement("DELETE FROM sign_in_failures WHERE login = ? AND client = ?");
        s.bind(1, login);
        s.bind(2, client);
        s.exec();
    }
    void clearLoginFailures(const std::string& login) override {
        auto& s = m_c.statement("DELETE FROM sign_in_failures WHERE login = ?");
        s.bind(1, login);
        s.exec();
    }

    MailRequests mailRequestsSince(const std::string& client, Millis since) override {
        // The two sums differ in scope: the first counts this client's requests, sent or not, the
        // second the sent ones of all clients. If this client has one sent and one unsent request
        // and another client has one sent, the result is {2, 2}.
        auto& s =
            m_c.statement("SELECT coalesce(sum(client = ?), 0), coalesce(sum(sent), 0) FROM mail_requests "
                          "WHERE at > ?");
        s.bind(1, client);
        s.bind(2, since);
        s.executeStep();
        return {s.getColumn(0).getInt(), s.getColumn(1).getInt()};
    }
    void addMailRequest(const std::string& client, bool sent, Millis at, Millis forgetBefore) override {
        auto& old = m_c.statement("DELETE FROM mail_requests WHERE at <= ?");
        old.bind(1, forgetBefore);
        old.exec();
        auto& s = m_c.statement("INSERT INTO mail_requests (client, sent, at) VALUES (?, ?, ?)");
        s.bind(1, client);
        s.bind(2, sent ? 1 : 0);
        s.bind(3, at);
        s.exec();
    }

    // A session marked as removed is found too, with removedAt set, so the caller must check that
    // field before accepting the token.
    std::optional<SessionRecord> sessionByToken(const std::string& tokenDigest) override {
        return oneSession("SELECT " SESSION_COLUMNS " FROM sessions WHERE tokenDigest = ?", tokenDigest);
    }
    std::optional<SessionRecord> session(const std::string& id) override {
        return oneSession("SELECT " SESSION_COLUMNS " FROM sessions WHERE id = ?", id);
    }
    // An account has one session per device. The old one is deleted first, because UNIQUE
    // (accountId, deviceId) would refuse the new row; from then on the old token finds nothing,
    // unless the new record carries the same digest.
    void putSession(const SessionRecord& r) override {
        auto& d = m_c.statement("DELETE FROM sessions WHERE accountId = ? AND deviceId = ?");
        d.bind(1, r.accountId);
        d.bind(2, r.deviceId);
        d.exec();
        auto& s =
            m_c.statement("INSERT INTO sessions (" SESSION_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, r.id);
        s.bind(2, r.accountId);
        s.bind(3, r.tokenDigest);
        s.bind(4, r.deviceId);
        s.bind(5, r.platform);
        s.bind(6, r.deviceName);
        s.bind(7, r.mustChangePassword ? 1 : 0);
        s.bind(8, r.createdAt);
        if (r.removedAt)
            s.bind(9, *r.removedAt);
        else
            s.bind(9);
        s.exec();
    }
    // Keeps the row, so that its token can still be told from an unknown one. deleteSession drops
    // it altogether.
    void markSessionRemoved(const std::string& id, Millis at) override {
        auto& s = m_c.statement("UPDATE sessions SET removedAt = ? WHERE id = ?");
        s.bind(1, at);
        s.bind(2, id);
        s.exec();
    }
    void deleteSession(const std::string& id) override {
        auto& s = m_c.statement("DELETE FROM sessions WHERE id = ?");
        s.bind(1, id);
        s.exec();
    }
    std::vector<SessionRecord> liveSessions(const std::string& accountId) override {
        // rowid settles the order of sessions created in the same millisecond.
        auto& s = m_c.statement("SELECT " SESSION_COLUMNS
                                " FROM sessions WHERE accountId = ? AND removedAt IS NULL "
                                "ORDER BY createdAt, rowid");
        s.bind(1, accountId);
        std::vector<SessionRecord> found;
        while (s.executeStep())
            found.push_back(readSession(s));
        return found;
    }

    // Returns the account's epoch and last used seq. The first call in a write transaction creates
    // the head with a new epoch and seq 0; later calls find it.
    AccountHead accountHead(const std::string& accountId) override {
        auto& s = m_c.statement("SELECT epoch, lastSeq FROM account_heads WHERE accountId = ?");
        s.bind(1, accountId);
        if (s.executeStep())
            return {s.getColumn(0).getString(), s.getColumn(1).getInt64()};
        // A read transaction must not insert: it did not queue for m_writeMutex. The caller gets a
        // default head instead.
        if (!m_writing)
            return {};
        AccountHead head{newUuid(), 0};
        auto& insert =
            m_c.statement("INSERT INTO account_heads (accountId, epoch, lastSeq) VALUES (?, ?, 0)");
        insert.bind(1, accountId);
        insert.bind(2, head.epoch);
        insert.exec();
        return head;
    }
    // Stores the row unless the stored version wins, and tells which happened. A stored seq above
    // seenSeq marks a version the sender had not seen: with seenSeq 5, a row at seq 8 is unseen.
    // Otherwise the later updatedAtMicros wins and a tie keeps the stored row, so sending the same
    // row twice stores it once and uses up one seq.
    MergeOutcome mergeRow(const std::string& accountId, const RowWrite& row, std::int64_t seenSeq) override {
        auto& stored = m_c.statement("SELECT updatedAtMicros, seq, deletedAt IS NOT NULL FROM rows "
                                     "WHERE accountId = ? AND kind = ? AND id = ?");
        stored.bind(1, accountId);
        // bindNoCopy leaves SQLite with a pointer into row, which is enough because row outlives
        // every step here. The next use of the statement clears the binding.
        stored.bindNoCopy(2, row.kind);
        stored.bindNoCopy(3, row.id);
        if (stored.executeStep()) {
            const bool storedDeleted = stored.getColumn(2).getInt() != 0;
            const bool unseen = stored.getColumn(1).getInt64() > seenSeq;
            // An edit made without knowledge of the deletion is refused however new its stamp.
            // Once the sender has seen the deletion, a newer edit passes on to the stamp test and
            // may bring the row back.
            if (storedDeleted && !row.deletedAt && unseen)
                return MergeOutcome::deletionWins;
            // A deletion made without seeing the stored edit wins over it whatever their stamps: that edit
            // was made without seeing the deletion either.
            if (!(row.deletedAt && !storedDeleted && unseen) &&
                row.updatedAtMicros <= stored.getColumn(0).getInt64())
                return MergeOutcome::notNewer;
        }
        // Ends the read of this row before it is written.
        stored.reset();
        // Drawn only after the refusals above, so a refused row leaves the counter as it was. With
        // lastSeq 7 the row gets 8. Write transactions run one at a time and a rollback restores
        // the counter, so no two rows of an account share a seq.
        const std::int64_t seq = accountHead(accountId).lastSeq + 1;
        auto& head = m_c.statement("UPDATE account_heads SET lastSeq = ? WHERE accountId = ?");
        head.bind(1, seq);
        head.bind(2, accountId);
        head.exec();
        // A row that exists is overwritten in place and moves to the new seq. Its old number is
        // then held by no row, so gaps are normal, and a reader meets the row once, in its latest
        // form.
        auto& s = m_c.statement(
            "INSERT INTO rows (accountId, kind, id, createdAt, updatedAt, updatedAtMicros, deletedAt, body, "
            "seq, place) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (accountId, kind, id) DO UPDATE SET createdAt = excluded.createdAt, "
            "updatedAt = excluded.updatedAt, updatedAtMicros = excluded.updatedAtMicros, "
            "deletedAt = excluded.deletedAt, body = excluded.body, seq = excluded.seq, place = "
            "excluded.place");
        s.bind(1, accountId);
        s.bindNoCopy(2, row.kind);
        s.bindNoCopy(3, row.id);
        s.bindNoCopy(4, row.createdAt);
        s.bindNoCopy(5, row.updatedAt);
        s.bind(6, row.updatedAtMicros);
        bindOptional(s, 7, row.deletedAt);
        s.bindNoCopy(8, row.body);
        s.bind(9, seq);
        bindOptional(s, 10, row.place);
        s.exec();
        return MergeOutcome::stored;
    }
    // Deleted rows count as existing, since they stay in the table with deletedAt set.
    bool rowExists(const std::string& accountId, std::string_view kind, const std::string& id) override {
        auto& s = m_c.statement("SELECT 1 FROM rows WHERE accountId = ? AND kind = ? AND id = ?");
        s.bind(1, accountId);
        s.bind(2, std::string(kind));
        s.bind(3, id);
        return s.executeStep();
    }
    // Looks for another row of this kind in the same place; exceptId lets a row keep its own. The
    // query does not test deletedAt: it relies on deleted rows having a NULL place, so a deletion
    // passed to mergeRow must carry none.
    std::optional<std::string> liveRowHolding(const std::string& accountId, std::string_view kind,
                                              const std::string& place,
                                              const std::string& exceptId) override {
        auto& s = m_c.statement(
            "SELECT id FROM rows WHERE accountId = ? AND kind = ? AND place = ? AND id <> ? LIMIT 1");
        s.bind(1, accountId);
        s.bind(2, std::string(kind));
        s.bind(3, place);
        s.bind(4, exceptId);
        if (!s.executeStep())
            return std::nullopt;
        return s.getColumn(0).getString();
    }
    // Returns rows with afterSeq < seq <= upToSeq, deleted ones included. The limits are tested
    // before a row is added, so the last row may go past maxBytes, and one large row still gets
    // through. With maxBytes 100 and bodies of 60, 70 and 10 bytes, the page holds the first two.
    RowPage rowsAfter(const std::string& accountId, std::int64_t afterSeq, std::int64_t upToSeq,
                      std::size_t maxCount, std::size_t maxBytes) override {
        auto& s = m_c.statement(
            "SELECT seq, kind, id, body FROM rows WHERE accountId = ? AND seq > ? AND seq <= ? ORDER BY seq");
        s.bind(1, accountId);
        s.bind(2, afterSeq);
        s.bind(3, upToSeq);
        RowPage page;
        std::size_t bytes = 0;
        while (s.executeStep()) {
            // Reached only when a further row was fetched, so a page that is exactly full at the
            // end of the range does not report more.
            if (page.rows.size() >= maxCount || bytes >= maxBytes) {
                page.more = true;
                break;
            }
            page.rows.push_back(seqRow(s));
            bytes += page.rows.back().body.size();
        }
        return page;
    }
    std::optional<SeqRow> currentRow(const std::string& accountId, std::string_view kind,
                                     const std::string& id) override {
        auto& s =
            m_c.statement("SELECT seq, kind, id, body FROM rows WHERE accountId = ? AND kind = ? AND id = ?");
        s.bind(1, accountId);
        s.bind(2, std::string(kind));
        s.bind(3, id);
        if (!s.executeStep())
            return std::nullopt;
        return seqRow(s);
    }
    // Replaces the epoch of every head and leaves lastSeq alone. Accounts without a head are not
    // counted; they get a fresh epoch when accountHead creates theirs.
    std::size_t renewEpochs() override {
        std::vector<std::string> accounts;
        // The list is read to its end before the updates change the table it comes from.
        auto& s = m_c.statement("SELECT accountId FROM account_heads");
        while (s.executeStep())
            accounts.push_back(s.getColumn(0).getString());
        auto& update = m_c.statement("UPDATE account_heads SET epoch = ? WHERE accountId = ?");
        for (const auto& account : accounts) {
            update.reset();
            update.bind(1, newUuid());
            update.bind(2, account);
            update.exec();
        }
        return accounts.size();
    }
    // Visits the rows in id order, deleted ones too. The view points into SQLite's memory and is
    // good only during the call, so visit must copy what it keeps. It must not call forEachRow on
    // the same transaction, which would reset the statement being stepped.
    void forEachRow(const std::string& accountId, std::string_view kind,
                    const std::function<void(std::string_view body)>& visit) override {
        auto& s = m_c.statement("SELECT body FROM rows WHERE accountId = ? AND kind = ? ORDER BY id");
        s.bind(1, accountId);
        s.bind(2, std::string(kind));
        while (s.executeStep()) {
            const auto column = s.getColumn(0);
            visit(
                std::string_view(static_cast<const char*>(column.getBlob()), std::size_t(column.getBytes())));
        }
    }
    // An account without stored settings gets the defaults of SettingsRecord.
    SettingsRecord settings(const std::string& accountId) override {
        auto& s = m_c.statement(
            "SELECT theme, showKopecks, updatedAt, updatedAtMicros FROM settings WHERE accountId = ?");
        s.bind(1, accountId);
        SettingsRecord r;
        if (s.executeStep()) {
            r.theme = s.getColumn(0).getString();
            r.showKopecks = s.getColumn(1).getInt() != 0;
            if (!s.getColumn(2).isNull())
                r.updatedAt = s.getColumn(2).getString();
            r.updatedAtMicros = s.getColumn(3).getInt64();
        }
        return r;
    }
    // Replaces the whole record without comparing stamps: deciding which settings are newer is
    // left to the caller.
    void putSettings(const std::string& accountId, const SettingsRecord& r) override {
        auto& s = m_c.statement("INSERT OR REPLACE INTO settings (accountId, theme, showKopecks, updatedAt, "
                                "updatedAtMicros) VALUES (?, ?, ?, ?, ?)");
        s.bind(1, accountId);
        s.bind(2, r.theme);
        s.bind(3, r.showKopecks ? 1 : 0);
        bindOptional(s, 4, r.updatedAt);
        s.bind(5, r.updatedAtMicros);
        s.exec();
    }

    std::optional<std::string> keyDigest() override {
        auto& s = m_c.statement("SELECT digest FROM server_key");
        if (!s.executeStep())
            return std::nullopt;
        return s.getColumn(0).getString();
    }
    void putKeyDigest(const std::string& digest) override {
        // The table has no key to replace by, so it is emptied first. This keeps it at one row,
        // and keyDigest reads just the first.
        m_c.statement("DELETE FROM server_key").exec();
        auto& s = m_c.statement("INSERT INTO server_key (digest) VALUES (?)");
        s.bind(1, digest);
        s.exec();
    }

private:
    // Expects the columns seq, kind, id, body in this order, as rowsAfter and currentRow select
    // them.
    static SeqRow seqRow(SQLite::Statement& s) {
        return {s.getColumn(0).getInt64(), s.getColumn(1).getString(), s.getColumn(2).getString(),
                s.getColumn(3).getString()};
    }

    // The SQL must select ACCOUNT_COLUMNS and have one parameter. A single step is enough, because
    // id, login and email are each unique.
    std::optional<AccountRecord> oneAccount(const char* sql, const std::string& key) {
        auto& s = m_c.statement(sql);
        s.bind(1, key);
        if (!s.executeStep())
            return std::nullopt;
        return readAccount(s);
    }
    std::optional<SessionRecord> oneSession(const char* sql, const std::string& key) {
        auto& s = m_c.statement(sql);
        s.bind(1, key);
        if (!s.executeStep())
            return std::nullopt;
        return readSession(s);
    }

    SqliteStorage::Connection& m_c;
    // Read by accountHead, to know whether it may create a head.
    bool m_writing;
};

} // namespace

// Prepares the file in one transaction, so that a failure on the way leaves the old schema and
// version in place. IMMEDIATE takes the write lock before the version is read: of two processes
// starting on one file, the second waits and then finds the upgrade done.
SqliteStorage::SqliteStorage(std::filesystem::path file) : m_file(std::move(file)) {
    keepPrivate(m_file);
    auto connection = std::make_unique<Connection>(m_file);
    SQLite::Transaction transaction(connection->db, SQLite::TransactionBehavior::IMMEDIATE);
    const int version = connection->db.execAndGet("PRAGMA user_version").getInt();
    if (version > kSchemaVersion)
        throw std::runtime_error("the data folder was made by a newer server (schema " +
                                 std::to_string(version) + ")");
    connection->db.exec(kSchema);
    // kSchema gives a new file this column, so only a rows table made by the first schema lacks
    // it.
    if (!hasColumn(connection->db, "rows", "seq")) {
        connection->db.exec("ALTER TABLE rows ADD COLUMN seq INTEGER NOT NULL DEFAULT 0");
        connection->db.exec("ALTER TABLE rows ADD COLUMN place TEXT");
        numberStoredRows(connection->db);
    }
    // Has to come after the numbering: the added seq column starts at 0 in every row, and two such
    // rows of one account would break the unique index.
    connection->db.exec(kRowIndexes);
    connection->db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.commit();
    giveBack(std::move(connection));
}

// Defined here, where Connection is a complete type, as destroying the pooled unique_ptrs
// requires.
SqliteStorage::~SqliteStorage() = default;

// Passes ownership of a connection to the caller, the most recently returned first. The lock is
// released before a new one is opened, so a slow open does not hold up other threads.
std::unique_ptr<SqliteStorage::Connection> SqliteStorage::borrow() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
    }
    return std::make_unique<Connection>(m_file);
}

// The connection must come back outside a transaction and with its statements reset. When the pool
// is full it is not stored, and closes as the parameter is destroyed.
void SqliteStorage::giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < kMaxIdleConnections)
        m_idle.push_back(std::move(connection));
}

void SqliteStorage::run(bool write, const std::function<void(StorageTransaction&)>& work) {
    // Writers of this process queue here rather than in SQLite's busy handler, which sleeps and retries.
    std::unique_lock<std::mutex> writing;
    // Taken before borrow(), so a waiting writer occupies no connection, and held until run()
    // returns. The mutex is not recursive: work must not call write() on the same storage.
    if (write)
        writing = std::unique_lock(m_writeMutex);
    auto connection = borrow();
    // IMMEDIATE takes SQLite's write lock at once, which also keeps out writers of other processes
    // and saves the work from failing halfway when a read would have to become a write. If this
    // throws, the connection is closed rather than pooled.
    connection->db.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        SqliteTransaction transaction(*connection, write);
        work(transaction);
        connection->resetAll();
        connection->db.exec("COMMIT");
    } catch (...) {
        // A failed COMMIT arrives here as well as an exception from the work. If the rollback
        // fails too, its error is the one the caller gets.
        try {
            connection->resetAll();
            connection->db.exec("ROLLBACK");
        } catch (...) {
            // The connection is in an unknown state: let it go instead of returning it to the pool.
            throw;
        }
        giveBack(std::move(connection));
        throw;
    }
    giveBack(std::move(connection));
}

// All queries of one call see the same snapshot, fixed at the first of them, whatever writers
// commit meanwhile.
void SqliteStorage::read(const std::function<void(StorageTransaction&)>& work) {
    run(false, work);
}

// Returns normally only after the commit. Results that the work leaves in captured variables count
// only then, since a failed commit throws after the work has finished.
void SqliteStorage::write(const std::function<void(StorageTransaction&)>& work) {
    run(true, work);
}

} // namespace vovavev::server
