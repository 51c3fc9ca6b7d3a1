/*
 * Keeps accounts, sessions, synced rows and settings in PostgreSQL through libpq, over a bounded
 * pool of connections. Each read or write borrows a connection, opens a transaction, hands a
 * PgTransaction to the caller's function, commits and gives the connection back; a transaction
 * that collided with another is rolled back and the function is run again. Writes of rows take
 * their seqs from a per-account head that stays locked until the transaction ends and is written
 * back just before the commit. The constructor creates or upgrades the tables before the pool is
 * used, and copyFrom fills an empty database from the SQLite file in a single transaction.
 */
#include "server/pg_storage.h"

#include "server/secrets.h"
#include "server/sync_request.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <libpq-fe.h>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace vovavev::server {

namespace {

// The constructor writes this into schema_version and refuses a database with a higher one.
// Raising it calls for an upgrade step there, next to the one for version < 2, because CREATE
// TABLE IF NOT EXISTS leaves an existing table as it is.
constexpr int kSchemaVersion = 2;
// Serialization failures come from requests touching the same rows at once; each retry waits a little
// longer (with jitter) so that the same two do not collide again.
constexpr int kMaxAttempts = 50;
// Any number: it only has to differ from what other programs sharing the database might lock.
constexpr long long kSchemaLockKey = 0x766f7661766576;

// Collation "C" keeps the order of ids the same as SQLite's byte order, whatever the database's locale.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id text PRIMARY KEY,
  login text NOT NULL UNIQUE,
  email text NOT NULL UNIQUE,
  password_hash text NOT NULL,
  must_change_password boolean NOT NULL DEFAULT false,
  temp_password_hash text NOT NULL DEFAULT '',
  temp_password_expires_at bigint NOT NULL DEFAULT 0,
  temp_password_sent_at bigint NOT NULL DEFAULT 0,
  created_at bigint NOT NULL
);
CREATE TABLE IF NOT EXISTS codes (
  login text PRIMARY KEY,
  email text NOT NULL,
  code_digest text NOT NULL,
  created_at bigint NOT NULL,
  expires_at bigint NOT NULL,
  wrong_tries integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS codes_email ON codes (email);
CREATE TABLE IF NOT EXISTS sign_in_failures (
  login text NOT NULL,
  client text NOT NULL,
  at bigint NOT NULL
);
CREATE INDEX IF NOT EXISTS sign_in_failures_login ON sign_in_failures (login, client, at);
CREATE INDEX IF NOT EXISTS sign_in_failures_at ON sign_in_failures (at);
CREATE TABLE IF NOT EXISTS mail_requests (
  client text NOT NULL,
  sent boolean NOT NULL,
  at bigint NOT NULL
);
CREATE INDEX IF NOT EXISTS mail_requests_client ON mail_requests (client, at);
CREATE INDEX IF NOT EXISTS mail_requests_at ON mail_requests (at);
CREATE TABLE IF NOT EXISTS sessions (
  id text PRIMARY KEY,
  account_id text NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  token_digest text NOT NULL UNIQUE,
  device_id text NOT NULL,
  platform text NOT NULL,
  device_name text NOT NULL,
  must_change_password boolean NOT NULL DEFAULT false,
  created_at bigint NOT NULL,
  removed_at bigint,
  seq bigint GENERATED ALWAYS AS IDENTITY,
  UNIQUE (account_id, device_id)
);
CREATE TABLE IF NOT EXISTS rows (
  account_id text NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  kind text COLLATE "C" NOT NULL,
  id text COLLATE "C" NOT NULL,
  created_at text NOT NULL,
  updated_at text NOT NULL,
  updated_at_micros bigint NOT NULL,
  deleted_at text,
  body text NOT NULL,
  seq bigint NOT NULL DEFAULT 0,
  place text,
  PRIMARY KEY (account_id, kind, id)
);
CREATE TABLE IF NOT EXISTS account_heads (
  account_id text PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
  epoch text NOT NULL,
  last_seq bigint NOT NULL
);
CREATE TABLE IF NOT EXISTS server_key (
  digest text NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  account_id text PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
  theme text NOT NULL,
  show_kopecks boolean NOT NULL,
  updated_at text,
  updated_at_micros bigint NOT NULL DEFAULT 0
);
)sql";

// The first schema kept rows without seqs; its tables get the new columns, and the indexes come once
// every row has its seq.
const char* const kRowColumns = R"sql(
ALTER TABLE rows ADD COLUMN IF NOT EXISTS seq bigint NOT NULL DEFAULT 0;
ALTER TABLE rows ADD COLUMN IF NOT EXISTS place text;
)sql";
// The unique index could not be built while several rows of an account still have the default seq
// 0. The partial one serves the lookups by place in mergeSteps and liveRowHolding, and leaves out
// rows that hold none.
const char* const kRowIndexes = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS rows_seq ON rows (account_id, seq);
CREATE INDEX IF NOT EXISTS rows_place ON rows (account_id, kind, place) WHERE place IS NOT NULL;
)sql";

// An error that keeps the five-character SQLSTATE beside the message, because run() decides by it
// whether to try again. The state is empty when the failure has none, as when the connection
// broke.
class PgError : public std::runtime_error {
public:
    PgError(const std::string& message, std::string state)
        : std::runtime_error(message), sqlState(std::move(state)) {}
    std::string sqlState;
};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq ends its messages with a line break, which would split the log line or the sentence around
// it. Null becomes an empty text.
std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Takes ownership of the result at once, so it is freed on the throwing path too. A null result
// means libpq could not even make one (out of memory, or a failed send); the reason is then read
// from the connection instead.
Result checked(PGresult* raw, PGconn* connection) {
    Result result(raw);
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    throw PgError("PostgreSQL: " +
                      trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection)),
                  state ? state : "");
}

// Values go to the server as text parameters, never inside the statement's text.
class Params {
public:
    // Keeps only the pointer, so the string must stay alive and unchanged until the statement has
    // been sent. That is why callers that hold a string_view first copy it into a named local,
    // which also gives it the ending zero libpq needs.
    Params& text(const std::string& value) {
        m_values.push_back(value.c_str());
        return *this;
    }
    Params& optional(const std::optional<std::string>& value) {
        m_values.push_back(value ? value->c_str() : nullptr);
        return *this;
    }
    // The slot stays null for now, since growing m_numbers moves its strings and the characters of
    // a short one move with it. After text(id).number(7), m_values is {id, null} and m_numberSlots
    // is {1}; values() then points slot 1 at "7".
    Params& number(std::int64_t value) {
        m_numbers.push_back(std::to_string(value));
        m_numberSlots.push_back(m_values.size());
        m_values.push_back(nullptr);
        return *this;
    }
    Params& optionalNumber(const std::optional<std::int64_t>& value) {
        return value ? number(*value) : optional(std::nullopt);
    }
    // PostgreSQL reads t and f as booleans; the literals live as long as the program, so the
    // pointer cannot go stale.
    Params& flag(bool value) {
        m_values.push_back(value ? "t" : "f");
        return *this;
    }
    // The numbers' texts are in place only once every parameter is added.
    const char* const* values() {
        for (std::size_t i = 0; i < m_numberSlots.size(); ++i)
            m_values[m_numberSlots[i]] = m_numbers[i].c_str();
        return m_values.data();
    }
    int count() const { return static_cast<int>(m_values.size()); }

private:
    std::vector<const char*> m_values;
    std::vector<std::string> m_numbers;
    std::vector<std::size_t> m_numberSlots;
};

// Results come as text. A null arrives as an empty text and yields 0, so callers for whom null
// differs from 0 ask isNull first, as lastCodeAt and readSession do.
std::int64_t number(const PGresult* result, int row, int column) {
    const char* text = PQgetvalue(result, row, column);
    std::int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return value;
}

// Null and an empty text look the same here; where the difference matters, isNull must be asked
// first.
std::string text(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column), std::size_t(PQgetlength(result, row, column)));
}

// A null has an empty text, whose first character is the ending zero, so it reads as false.
bool flag(const PGresult* result, int row, int column) {
    return PQgetvalue(result, row, column)[0] == 't';
}

bool isNull(const PGresult* result, int row, int column) {
    return PQgetisnull(result, row, column) != 0;
}

// A PostgreSQL array literal of texts, each quoted, for one parameter that carries many values.
class TextArray {
public:
    // Every text is quoted, so commas, braces, an empty text or the word NULL stay plain data;
    // quotes and backslashes get a backslash in front. Adding a"b and then c gives {"a\"b","c"
    // until text() closes it.
    void add(std::string_view value) {
        m_text += m_text.empty() ? '{' : ',';
        m_text += '"';
        for (const char c : value) {
            if (c == '"' || c == '\\')
                m_text += '\\';
            m_text += c;
        }
        m_text += '"';
    }
    // NULL without quotes is the SQL null. It still takes up an element, which keeps this array in
    // step with the others of the same statement.
    void add(const std::optional<std::string>& value) {
        if (value)
            add(std::string_view(*value));
        else {
            m_text += m_text.empty() ? '{' : ',';
            m_text += "NULL";
        }
    }
    void add(std::int64_t value) {
        m_text += m_text.empty() ? '{' : ',';
        m_text += std::to_string(value);
    }
    // The literal, made once every value is added.
    const std::string& text() {
        // Closes the literal once, so a second call returns the same text. Nothing may be added
        // after that, as it would land behind the brace. Params keeps a pointer into the returned
        // string, so the array has to outlive the statement.
        if (!m_closed)
            m_text += m_text.empty() ? "{}" : "}";
        m_closed = true;
        return m_text;
    }
    // Counts the quotes and escapes too, so it is the size that will really be sent.
    std::size_t bytes() const { return m_text.size(); }

private:
    std::string m_text;
    bool m_closed = false;
};

// The URL's password, so that it can be cut out of libpq's messages, which may quote parts of the URL.
// A URL that libpq cannot read is refused without its message, which would quote the unreadable part.
std::string passwordOf(const std::string& url) {
    // The message is freed unread on purpose. libpq returns the options as an array that ends with
    // a null keyword; a URL without a password leaves the result empty.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    if (!options)
        throw std::runtime_error(
            "the PostgreSQL URL cannot be read: check its form (it is not repeated here, "
            "since it may hold a password)");
    std::string password;
    for (auto* option = options; option->keyword; ++option)
        if (std::string_view(option->keyword) == "password" && option->val)
            password = option->val;
    PQconninfoFree(options);
    return password;
}

// An empty secret is left alone, because find would match it at position 0 every time and the loop
// would not end.
std::string withoutSecret(std::string message, const std::string& secret) {
    for (std::size_t at; !secret.empty() && (at = message.find(secret)) != std::string::npos;)
        message.replace(at, secret.size(), "***");
    return message;
}

} // namespace

// One libpq connection together with the names of the statements prepared on it. Prepared
// statements belong to the database session, so the map must live and die with the connection.
// libpq allows one thread at a time on it, which the pool ensures by lending it to one borrower.
struct PgStorage::Connection {
    explicit Connection(const std::string& url) {
        const std::string password = passwordOf(url);
        // The last argument of PQconnectdbParams, 1, makes libpq read dbname as a whole connection
        // string. Entries after dbname win over the same settings in the URL, so the encoding is
        // UTF8 whatever the URL asks for.
        const char* keywords[] = {"dbname", "application_name", "client_encoding", nullptr};
        const char* values[] = {url.c_str(), "vovavev-server", "UTF8", nullptr};
        pg = PQconnectdbParams(keywords, values, 1);
        // libpq returns an object even for a failed connection, and it still has to be finished.
        // The reason is copied first, because its text belongs to that object.
        if (!pg || PQstatus(pg) != CONNECTION_OK) {
            const std::string reason = pg ? trimmed(PQerrorMessage(pg)) : "out of memory";
            PQfinish(pg);
            throw std::runtime_error("cannot connect to PostgreSQL: " + withoutSecret(reason, password));
        }
        // A plan made once for any values may pick an index over the account alone (when the table was
        // small as the plan was made) for a lookup of one row; planning each statement costs far less.
        try {
            exec("SET plan_cache_mode = force_custom_plan");
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the
            // connection is closed here.
            PQfinish(pg);
            throw;
        }
    }
    ~Connection() { PQfinish(pg); }

    // PQexec takes several statements in one string, which the schema texts and the clearing in
    // copyFrom rely on; a prepared statement may hold just one. It takes no parameters, so use it
    // for fixed text.
    Result exec(const char* sql) { return checked(PQexec(pg, sql), pg); }

    // Statements are prepared once per connection and reused; answers the prepared statement's name.
    const std::string& prepare(const char* sql) {
        // Looked up by the statement's text, not by its address. Names are s0, s1 and so on, from
        // the size before the insertion. If preparing fails, checked throws before the map
        // changes, so no name is kept for a statement the server does not have. A rollback does
        // not undo a preparation, so the entries hold across transactions.
        auto found = prepared.find(sql);
        if (found == prepared.end()) {
            const std::string name = "s" + std::to_string(prepared.size());
            checked(PQprepare(pg, name.c_str(), sql, 0, nullptr), pg);
            found = prepared.emplace(sql, name).first;
        }
        return found->second;
    }

    // Runs one statement and waits for its answer. The parameters must match $1, $2 and so on by
    // position, and their strings must still be alive.
    Result run(const char* sql, Params& params) {
        const std::string& name = prepare(sql);
        return checked(PQexecPrepared(pg, name.c_str(), params.count(), params.values(), nullptr, nullptr, 0),
                       pg);
    }

    // Runs one statement for each parameter set, in order, sending a batch at a time without waiting for
    // each answer: a large sync otherwise pays one round trip per row. The first failure is thrown once
    // the batch is read to its end, so the connection is left ready for the rollback.
    void runEach(const char* sql, std::size_t count, const std::function<void(std::size_t, Params&)>& bind) {
        // With 1200 parameter sets the batches are 500, 500 and 200. Bounding them keeps libpq
        // from piling up an endless queue of requests and answers.
        constexpr std::size_t kBatch = 500;
        // Must come before pipeline mode, in which libpq refuses the waiting PQprepare.
        const std::string& name = prepare(sql);
        for (std::size_t start = 0; start < count; start += kBatch) {
            if (PQenterPipelineMode(pg) != 1)
                throw std::runtime_error("PostgreSQL: " + trimmed(PQerrorMessage(pg)));
            std::optional<PgError> failure;
            for (std::size_t i = start; i < std::min(count, start + kBatch) && !failure; ++i) {
                // May go out of scope right after the send, since libpq copies the values into its
                // own buffer.
                Params params;
                bind(i, params);
                if (PQsendQueryPrepared(pg, name.c_str(), params.count(), params.values(), nullptr, nullptr,
                                        0) != 1)
                    failure = PgError("PostgreSQL: " + trimmed(PQerrorMessage(pg)), "");
            }
            // Marks the end of the batch. After a failed statement the server skips whatever
            // follows up to this mark, and the reading loop below ends at its answer.
            if (PQpipelineSync(pg) != 1)
                throw std::runtime_error("PostgreSQL: " + trimmed(PQerrorMessage(pg)));
            for (;;) {
                // In pipeline mode a null only separates the results of one statement from those
                // of the next. A lost connection returns null as well, and goes on doing so, hence
                // the status check that keeps the loop from running forever.
                Result result(PQgetResult(pg));
                if (!result) {
                    if (PQstatus(pg) != CONNECTION_OK)
                        throw std::runtime_error("PostgreSQL: " + trimmed(PQerrorMessage(pg)));
                    continue; // the end of one statement's results
                }
                const auto status = PQresultStatus(result.get());
                if (status == PGRES_PIPELINE_SYNC)
                    break;
                // Only the first error is kept. The statements after it come back as aborted,
                // which says nothing about the cause.
                if (status == PGRES_FATAL_ERROR && !failure) {
                    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
                    failure = PgError("PostgreSQL: " + trimmed(PQresultErrorMessage(result.get())),
                                      state ? state : "");
                }
            }
            // Possible once the mark has been read. Without it the next plain exec on this
            // connection, such as COMMIT or ROLLBACK, would be refused.
            PQexitPipelineMode(pg);
            if (failure)
                throw *failure;
        }
    }

    // Reports what libpq already knows, without asking the server. A connection that the server
    // closed while it was idle still looks healthy until its next use.
    bool healthy() const { return PQstatus(pg) == CONNECTION_OK; }

    // A failed COMMIT has ended the transaction already.
    void rollback() {
        // Run while an exception is being handled, so the answer is freed without a check: a
        // second error would hide the first. Leaving the transaction matters because the
        // connection goes back to the pool.
        if (healthy() && PQtransactionStatus(pg) != PQTRANS_IDLE)
            PQclear(PQexec(pg, "ROLLBACK"));
    }

    PGconn* pg = nullptr;
    std::unordered_map<std::string, std::string> prepared;
};

namespace {

// The order is shared by readAccount, which reads by position, by insertAccount and by the
// accounts entry in copyFrom. A column added or moved here must change in all of them.
#define ACCOUNT_COLUMNS                                                                                      \
    "id, login, email, password_hash, must_change_password, temp_password_hash, temp_password_expires_at, "  \
    "temp_password_sent_at, created_at"
// Shared in the same way by readSession, putSession and the sessions entry in copyFrom. The seq
// column is left out because the database generates it.
#define SESSION_COLUMNS                                                                                      \
    "id, account_id, token_digest, device_id, platform, device_name, must_change_password, created_at, "     \
    "removed_at"

// Expects the columns of ACCOUNT_COLUMNS and at least one row; oneAccount checks for the row
// first.
AccountRecord readAccount(const PGresult* r) {
    AccountRecord a;
    a.id = text(r, 0, 0);
    a.login = text(r, 0, 1);
    a.email = text(r, 0, 2);
    a.passwordHash = text(r, 0, 3);
    a.mustChangePassword = flag(r, 0, 4);
    a.tempPasswordHash = text(r, 0, 5);
    a.tempPasswordExpiresAt = number(r, 0, 6);
    a.tempPasswordSentAt = number(r, 0, 7);
    a.createdAt = number(r, 0, 8);
    return a;
}

// A null removed_at leaves removedAt empty, which is what tells a live session from a removed one.
SessionRecord readSession(const PGresult* r, int row) {
    SessionRecord s;
    s.id = text(r, row, 0);
    s.accountId = text(r, row, 1);
    s.tokenDigest = text(r, row, 2);
    s.deviceId = text(r, row, 3);
    s.platform = text(r, row, 4);
    s.deviceName = text(r, row, 5);
    s.mustChangePassword = flag(r, row, 6);
    s.createdAt = number(r, row, 7);
    if (!isNull(r, row, 8))
        s.removedAt = number(r, row, 8);
    return s;
}

// The storage operations within one open transaction. run() makes a new one for each attempt, so a
// head cached by a failed attempt is dropped with it and its seqs are given out anew. finish() has
// to be called before COMMIT, or rows would be stored with seqs that the account's head does not
// know of.
class PgTransaction final : public StorageTransaction {
public:
    PgTransaction(PgStorage::Connection& c, bool writing) : m_c(c), m_writing(writing) {}

    // What the transaction keeps to itself until it ends.
    void finish() { flushHead(); }

    std::optional<AccountRecord> accountById(const std::string& id) override {
        return oneAccount("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE id = $1", id);
    }
    std::optional<AccountRecord> accountByLogin(const std::string& login) override {
        return oneAccount("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE login = $1", login);
    }
    std::optional<AccountRecord> accountByEmail(const std::string& email) override {
        return oneAccount("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE email = $1", email);
    }
    // A login or email already taken breaks a UNIQUE rule and throws a PgError; its state is not
    // one that retryable accepts, so it reaches the caller.
    void insertAccount(const AccountRecord& a) override {
        Params p;
        p.text(a.id).text(a.login).text(a.email).text(a.passwordHash).flag(a.mustChangePassword);
        p.text(a.tempPasswordHash)
            .number(a.tempPasswordExpiresAt)
            .number(a.tempPasswordSentAt)
            .number(a.createdAt);
        m_c.run("INSERT INTO accounts (" ACCOUNT_COLUMNS ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)", p);
    }
    // Also voids the temporary password, so that it cannot be used once a new password is set.
    // temp_password_sent_at stays, so the moment of the last letter is still known.
    void setPassword(const std::string& accountId, const std::string& hash, bool mustChange) override {
        Params p;
        p.text(hash).flag(mustChange).text(accountId);
        m_c.run("UPDATE accounts SET password_hash = $1, must_change_password = $2, temp_password_hash = '', "
                "temp_password_expires_at = 0 WHERE id = $3",
                p);
    }
    // Leaves password_hash alone, so the usual password is still stored beside the temporary one.
    void setTemporaryPassword(const std::string& accountId, const std::string& hash, Millis expiresAt,
                              Millis sentAt) override {
        Params p;
        p.text(hash).number(expiresAt).number(sentAt).text(accountId);
        m_c.run("UPDATE accounts SET temp_password_hash = $1, temp_password_expires_at = $2, "
                "temp_password_sent_at = $3 WHERE id = $4",
                p);
    }
    // Sessions, rows, the head and the settings go with the account through ON DELETE CASCADE.
    // Codes and sign-in failures have no such link, being kept by login, and stay.
    void deleteAccount(const std::string& accountId) override {
        Params p;
        p.text(accountId);
        m_c.run("DELETE FROM accounts WHERE id = $1", p);
    }

    std::optional<CodeRecord> code(const std::string& login) override {
        Params p;
        p.text(login);
        const auto r =
            m_c.run("SELECT login, email, code_digest, created_at, expires_at, wrong_tries FROM codes "
                    "WHERE login = $1",
                    p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return CodeRecord{text(r.get(), 0, 0),   text(r.get(), 0, 1),   text(r.get(), 0, 2),
                          number(r.get(), 0, 3), number(r.get(), 0, 4), int(number(r.get(), 0, 5))};
    }
    std::optional<Millis> lastCodeAt(const std::string& login, const std::string& email) override {
        Params p;
        p.text(login).text(email);
        const auto r = m_c.run("SELECT max(created_at) FROM codes WHERE login = $1 OR email = $2", p);
        // max over no rows still answers one row, holding null, so it is the null that is tested
        // and not the row count.
        if (isNull(r.get(), 0, 0))
            return std::nullopt;
        return number(r.get(), 0, 0);
    }
    // A login has at most one code. A new one replaces the old entirely, wrong_tries included, so
    // the earlier guesses no longer count against it.
    void putCode(const CodeRecord& c) override {
        Params p;
        p.text(c.login)
            .text(c.email)
            .text(c.codeDigest)
            .number(c.createdAt)
            .number(c.expiresAt)
            .number(c.wrongTries);
        m_c.run("INSERT INTO codes (login, email, code_digest, created_at, expires_at, wrong_tries) "
                "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (login) DO UPDATE SET email = excluded.email, "
                "code_digest = excluded.code_digest, created_at = excluded.created_at, "
                "expires_at = excluded.expires_at, wrong_tries = excluded.wrong_tries",
                p);
    }
    // Adds in the database rather than writing back a number read earlier. A login without a code
    // changes nothing.
    void countWrongCode(const std::string& login) override {
        Params p;
        p.text(login);
        m_c.run("UPDATE codes SET wrong_tries = wrong_tries + 1 WHERE login = $1", p);
    }
    void deleteCode(const std::string& login) override {
        Params p;
        p.text(login);
        m_c.run("DELETE FROM codes WHERE login = $1", p);
    }
    // A code that expires exactly at the given moment is kept.
    void deleteCodesExpiredBefore(Millis moment) override {
        Params p;
        p.number(moment);
        m_c.run("DELETE FROM codes WHERE expires_at < $1", p);
    }

    LoginFailures loginFailuresSince(const std::string& login, const std::string& client,
                                     Millis since) override {
        Params p;
        p.text(client).text(login).number(since);
        const auto r = m_c.run("SELECT count(*), count(*) FILTER (WHERE client = $1) FROM sign_in_failures "
                               "WHERE login = $2 AND at > $3",
                               p);
        // The columns are swapped here: the client's own failures come first, then those of all
        // clients. With five failures for the login, two of them from this client, the query gives
        // 5 and 2 and the result is {2, 5}.
        return {int(number(r.get(), 0, 1)), int(number(r.get(), 0, 0))};
    }
    void addLoginFailure(const std::string& login, const std::string& client, Millis at,
                         Millis forgetBefore) override {
        // Failures that no longer count are dropped, so guesses at many logins leave no lasting rows.
        Params old;
        // Clears old failures of every login, not just this one. The <= is the exact opposite of
        // the "at > since" in loginFailuresSince, so with the same moment in both places a dropped
        // failure is one that would not have been counted.
        old.number(forgetBefore);
        m_c.run("DELETE FROM sign_in_failures WHERE at <= $1", old);
        Params p;
        p.text(login).text(client).number(at);
        m_c.run("INSERT INTO sign_in_failures (login, client, at) VALUES ($1, $2, $3)", p);
    }
    void clearLoginFailuresFrom(const std::string& login, const std::string& client) override {
        Params p;
        p.text(login).text(client);
        m_c.run("DELETE FROM sign_in_failures WHERE login = $1 AND client = $2", p);
    }
    void clearLoginFailures(const std::string& login) override {
        Params p;
        p.text(login);
        m_c.run("DELETE FROM sign_in_failures WHERE login = $1", p);
    }

    // Two different measures from one scan: all requests of this client, sent or not, and the
    // letters actually sent for all clients together. The moment itself is excluded.
    MailRequests mailRequestsSince(const std::string& client, Millis since) override {
        Params p;
        p.text(client).number(since);
        const auto r = m_c.run("SELECT count(*) FILTER (WHERE client = $1), count(*) FILTER (WHERE sent) "
                               "FROM mail_requests WHERE at > $2",
                               p);
        return {int(number(r.get(), 0, 0)), int(number(r.get(), 0, 1))};
    }
    void addMailRequest(const std::string& client, bool sent, Millis at, Millis forgetBefore) override {
        // As with sign-in failures, each addition clears the outdated rows of all clients, which
        // keeps the table from growing without end.
        Params old;
        old.number(forgetBefore);
        m_c.run("DELETE FROM mail_requests WHERE at <= $1", old);
        Params p;
        p.text(client).flag(sent).number(at);
        m_c.run("INSERT INTO mail_requests (client, sent, at) VALUES ($1, $2, $3)", p);
    }

    std::optional<SessionRecord> sessionByToken(const std::string& tokenDigest) override {
        return oneSession("SELECT " SESSION_COLUMNS " FROM sessions WHERE token_digest = $1", tokenDigest);
    }
    std::optional<SessionRecord> session(const std::string& id) override {
        return oneSession("SELECT " SESSION_COLUMNS " FROM sessions WHERE id = $1", id);
    }
    // A device has one session per account. The old one is deleted rather than updated, so its
    // token stops working and the new row gets a fresh seq, which places it last among sessions
    // created in the same millisecond.
    void putSession(const SessionRecord& s) override {
        Params d;
        d.text(s.accountId).text(s.deviceId);
        m_c.run("DELETE FROM sessions WHERE account_id = $1 AND device_id = $2", d);
        Params p;
        p.text(s.id)
            .text(s.accountId)
            .text(s.tokenDigest)
            .text(s.deviceId)
            .text(s.platform)
            .text(s.deviceName);
        p.flag(s.mustChangePassword).number(s.createdAt).optionalNumber(s.removedAt);
        m_c.run("INSERT INTO sessions (" SESSION_COLUMNS ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)", p);
    }
    // Keeps the row, so a lookup by token or id still finds the session and can see that it was
    // removed; deleteSession leaves no trace of it. Neither complains about an unknown id.
    void markSessionRemoved(const std::string& id, Millis at) override {
        Params p;
        p.number(at).text(id);
        m_c.run("UPDATE sessions SET removed_at = $1 WHERE id = $2", p);
    }
    void deleteSession(const std::string& id) override {
        Params p;
        p.text(id);
        m_c.run("DELETE FROM sessions WHERE id = $1", p);
    }
    // The generated seq settles the order of sessions with the same created_at, so the list does
    // not change between calls.
    std::vector<SessionRecord> liveSessions(const std::string& accountId) override {
        Params p;
        p.text(accountId);
        const auto r =
            m_c.run("SELECT " SESSION_COLUMNS " FROM sessions WHERE account_id = $1 AND removed_at "
                    "IS NULL ORDER BY created_at, seq",
                    p);
        std::vector<SessionRecord> found;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            found.push_back(readSession(r.get(), i));
        return found;
    }

    AccountHead accountHead(const std::string& accountId) override {
        // A reading transaction is READ ONLY and may not lock rows or create a head, so it just
        // looks; an account without one gets an empty AccountHead. A writing transaction goes
        // through lockedHead and so sees the seqs it has given out itself but not yet written.
        if (!m_writing) {
            Params p;
            p.text(accountId);
            const auto r = m_c.run("SELECT epoch, last_seq FROM account_heads WHERE account_id = $1", p);
            return PQntuples(r.get()) > 0 ? AccountHead{text(r.get(), 0, 0), number(r.get(), 0, 1)}
                                          : AccountHead{};
        }
        return lockedHead(accountId);
    }
    // Decides by what the sender had seen. Say seenSeq is 10 and the stored row is deleted with
    // seq 12: an incoming edit loses with deletionWins. With seenSeq 12 the sender knew of the
    // deletion, and the later stamp wins. Equal stamps count as notNewer, so sending the same row
    // twice stores it once. Any change to these rules belongs in mergeSteps too.
    MergeOutcome mergeRow(const std::string& accountId, const RowWrite& row, std::int64_t seenSeq) override {
        Params key;
        key.text(accountId).text(row.kind).text(row.id);
        const auto stored = m_c.run("SELECT updated_at_micros, seq, deleted_at IS NOT NULL FROM rows "
                                    "WHERE account_id = $1 AND kind = $2 AND id = $3",
                                    key);
        if (PQntuples(stored.get()) > 0) {
            const bool storedDeleted = flag(stored.get(), 0, 2);
            const bool unseen = number(stored.get(), 0, 1) > seenSeq;
            if (storedDeleted && !row.deletedAt && unseen)
                return MergeOutcome::deletionWins;
            // A deletion made without seeing the stored edit wins over it whatever their stamps: that edit
            // was made without seeing the deletion either.
            if (!(row.deletedAt && !storedDeleted && unseen) &&
                row.updatedAtMicros <= number(stored.get(), 0, 0))
                return MergeOutcome::notNewer;
        }
        // Taken only once the row is sure to be stored, so refused rows use up no seq and do not
        // lock the head.
        const std::int64_t seq = ++lockedHead(accountId).lastSeq;
        m_headChanged = true;
        Params p;
        p.text(accountId).text(row.kind).text(row.id).text(row.createdAt).text(row.updatedAt);
        p.number(row.updatedAtMicros).optional(row.deletedAt).text(row.body).number(seq).optional(row.place);
        m_c.run(kMergeRow, p);
        return MergeOutcome::stored;
    }
    // The same steps in a few statements: the stored state of every row named (merged or referred to) in
    // one, the rows holding the places asked in another, then the order worked through in memory, and the
    // rows to store written together. Large requests are cut into slices that keep each parameter bounded.
    std::vector<MergeStepResult> mergeSteps(const std::string& accountId, const std::vector<MergeStep>& steps,
                                            std::int64_t seenSeq) override {
        // What the merge rules need to know of a row. The entries start as the database has them
        // and are then updated by each step, so later steps see the effect of earlier ones before
        // anything is written.
        struct Stored {
            Micros updatedAtMicros = 0;
            std::int64_t seq = 0;
            bool deleted = false;
        };
        // The zero byte keeps kind "ab" with id "c" apart from kind "a" with id "bc". PostgreSQL
        // texts cannot contain one, so no stored value can blur the border.
        const auto keyOf = [](std::string_view kind, std::string_view id) {
            std::string key(kind);
            key += '\0';
            key += id;
            return key;
        };
        std::unordered_map<std::string, Stored> stored;
        std::vector<RowKey> named;
        std::unordered_set<std::string> seen;
        // A row named many times, for instance as the target of many references, is asked for
        // once.
        const auto name = [&](std::string_view kind, std::string_view id) {
            if (seen.insert(keyOf(kind, id)).second)
                named.push_back({kind, id});
        };
        for (const MergeStep& step : steps) {
            name(step.row->kind, step.row->id);
            for (const RowKey& reference : step.references)
                name(reference.kind, reference.id);
        }
        // With 12000 names the queries take 5000, 5000 and 2000. A name the database does not know
        // simply gets no entry in stored, and that absence is the sign of a missing row later on.
        for (std::size_t start = 0; start < named.size(); start += kSlice) {
            TextArray kinds, ids;
            for (std::size_t i = start; i < std::min(named.size(), start + kSlice); ++i) {
                kinds.add(named[i].kind);
                ids.add(named[i].id);
            }
            Params p;
            p.text(accountId).text(kinds.text()).text(ids.text());
            const auto r = m_c.run(
                "SELECT r.kind, r.id, r.updated_at_micros, r.seq, r.deleted_at IS NOT NULL FROM rows r "
                "JOIN unnest($2::text[], $3::text[]) AS k (kind, id) "
                "ON r.kind = k.kind COLLATE \"C\" AND r.id = k.id COLLATE \"C\" WHERE r.account_id = $1",
                p);
            for (int i = 0; i < PQntuples(r.get()); ++i)
                stored[keyOf(text(r.get(), i, 0), text(r.get(), i, 1))] =
                    Stored{number(r.get(), i, 2), number(r.get(), i, 3), flag(r.get(), i, 4)};
        }

        // Who holds each place asked for, and the place each of those rows holds, as the steps change them.
        std::unordered_map<std::string, std::set<std::string>> holders;
        // The way back from a row to its place, needed to free that place when the row moves or is
        // deleted. Rows whose place no step asks for are not listed, since nobody will look for
        // their place.
        std::unordered_map<std::string, std::string> placeOf;
        std::vector<RowKey> places;
        // Reused for places; the row keys from above have to go, because a place may read the same
        // as an id.
        seen.clear();
        for (const MergeStep& step : steps)
            if (step.row->place && seen.insert(keyOf(step.row->kind, *step.row->place)).second)
                places.push_back({step.row->kind, *step.row->place});
        for (std::size_t start = 0; start < places.size(); start += kSlice) {
            TextArray kinds, values;
            for (std::size_t i = start; i < std::min(places.size(), start + kSlice); ++i) {
                kinds.add(places[i].kind);
                values.add(places[i].id);
            }
            Params p;
            p.text(accountId).text(kinds.text()).text(values.text());
            const auto r = m_c.run("SELECT r.kind, r.place, r.id FROM rows r "
                                   "JOIN unnest($2::text[], $3::text[]) AS k (kind, place) "
                                   "ON r.kind = k.kind COLLATE \"C\" AND r.place = k.place "
                                   "WHERE r.account_id = $1",
                                   p);
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                const std::string kind = text(r.get(), i, 0);
                const std::string id = text(r.get(), i, 2);
                const std::string place = keyOf(kind, text(r.get(), i, 1));
                holders[place].insert(id);
                placeOf[keyOf(kind, id)] = place;
            }
        }

        // The rows to store, each once with the last seq it was given.
        std::vector<std::pair<const RowWrite*, std::int64_t>> writes;
        // Finds a row's entry in writes. Each row may be there only once: PostgreSQL refuses an
        // INSERT with ON CONFLICT DO UPDATE that would change the same row twice.
        std::unordered_map<std::string, std::size_t> writeOf;
        std::vector<MergeStepResult> results(steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const RowWrite& row = *steps[i].row;
            MergeStepResult& result = results[i];
            // Keeps the index of the first reference that is not there and looks no further. A row
            // stored by an earlier step counts as present, so a parent and its child can come in
            // one request if the parent is first. Deleted rows count as present too.
            for (std::size_t r = 0; r < steps[i].references.size() && !result.missingReference; ++r)
                if (!stored.count(keyOf(steps[i].references[r].kind, steps[i].references[r].id)))
                    result.missingReference = r;
            if (!result.missingReference && row.place) {
                // The row itself does not stand in its own way. The holders are an ordered set, so
                // when several others hold the place the smallest id is reported, the same on
                // every run.
                const auto found = holders.find(keyOf(row.kind, *row.place));
                if (found != holders.end())
                    for (const std::string& id : found->second)
                        if (id != row.id) {
                            result.placeHolder = id;
                            break;
                        }
            }
            if (!result.merged())
                continue;
            const std::string key = keyOf(row.kind, row.id);
            const auto before = stored.find(key);
            if (before != stored.end()) {
                const bool storedDeleted = before->second.deleted;
                // This also applies to rows stored earlier in the same request, which carry their
                // new seq here. With seenSeq 10 and the head at 12, a step that deletes a row
                // gives it 13, and a later edit of that row in the same request meets an unseen
                // deletion.
                const bool unseen = before->second.seq > seenSeq;
                if (storedDeleted && !row.deletedAt && unseen) {
                    result.outcome = MergeOutcome::deletionWins;
                    continue;
                }
                // A deletion made without seeing the stored edit wins over it whatever their stamps: that
                // edit was made without seeing the deletion either.
                if (!(row.deletedAt && !storedDeleted && unseen) &&
                    row.updatedAtMicros <= before->second.updatedAtMicros) {
                    result.outcome = MergeOutcome::notNewer;
                    continue;
                }
            }
            // Counted up in memory; the head itself is written once, when the transaction
            // finishes.
            const std::int64_t seq = ++lockedHead(accountId).lastSeq;
            m_headChanged = true;
            stored[key] = Stored{row.updatedAtMicros, seq, row.deletedAt.has_value()};
            // The old place becomes free right away, so a later step may take it: once row A has
            // moved from place p to q, row B can move to p in the same request. A deleted row that
            // comes without a place gives its place up the same way.
            if (const auto held = placeOf.find(key); held != placeOf.end()) {
                holders[held->second].erase(row.id);
                placeOf.erase(held);
            }
            if (row.place) {
                const std::string place = keyOf(row.kind, *row.place);
                holders[place].insert(row.id);
                placeOf[key] = place;
            }
            // Only the last version of a row is written. If a row gets seq 13 and then 14, the
            // entry ends up with 14 and no row has 13, so seqs may have gaps but still rise.
            if (const auto written = writeOf.find(key); written != writeOf.end())
                writes[written->second] = {&row, seq};
            else {
                writeOf.emplace(key, writes.size());
                writes.emplace_back(&row, seq);
            }
            result.outcome = MergeOutcome::stored;
        }
        // The pointers in writes lead to the caller's rows, which therefore have to stay alive
        // until this returns.
        writeRows(accountId, writes);
        return results;
    }
    // Answers in the order of the keys, with an empty entry for a row that does not exist. The
    // database returns rows in any order, so each comes back with the position of its key; a key
    // asked twice is answered twice.
    std::vector<std::optional<SeqRow>> currentRows(const std::string& accountId,
                                                   const std::vector<RowKey>& keys) override {
        std::vector<std::optional<SeqRow>> rows(keys.size());
        for (std::size_t start = 0; start < keys.size(); start += kSlice) {
            TextArray kinds, ids;
            const std::size_t end = std::min(keys.size(), start + kSlice);
            for (std::size_t i = start; i < end; ++i) {
                kinds.add(keys[i].kind);
                ids.add(keys[i].id);
            }
            Params p;
            p.text(accountId).text(kinds.text()).text(ids.text());
            const auto r = m_c.run(
                "SELECT k.n, r.seq, r.kind, r.id, r.body FROM rows r "
                "JOIN unnest($2::text[], $3::text[]) WITH ORDINALITY AS k (kind, id, n) "
                "ON r.kind = k.kind COLLATE \"C\" AND r.id = k.id COLLATE \"C\" WHERE r.account_id = $1",
                p);
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                // Positions start at 1 within each slice: in the second slice start is 5000, so n
                // = 1 fills rows[5000]. The check keeps a bad number from writing outside the
                // slice.
                const auto n = std::size_t(number(r.get(), i, 0));
                if (n >= 1 && start + n - 1 < end)
                    rows[start + n - 1] = SeqRow{number(r.get(), i, 1), text(r.get(), i, 2),
                                                 text(r.get(), i, 3), text(r.get(), i, 4)};
            }
        }
        return rows;
    }
    // Deleted rows count as existing, because they are kept with deleted_at set; mergeSteps treats
    // references the same way.
    bool rowExists(const std::string& accountId, std::string_view kind, const std::string& id) override {
        Params p;
        const std::string kindText(kind);
        p.text(accountId).text(kindText).text(id);
        return PQntuples(
                   m_c.run("SELECT 1 FROM rows WHERE account_id = $1 AND kind = $2 AND id = $3", p).get()) >
               0;
    }
    // The query does not look at deleted_at. It relies on deleted rows being stored with a null
    // place, as numberStoredRows does, and null never equals $3.
    std::optional<std::string> liveRowHolding(const std::string& accountId, std::string_view kind,
                                              const std::string& place,
                                              const std::string& exceptId) override {
        Params p;
        const std::string kindText(kind);
        p.text(accountId).text(kindText).text(place).text(exceptId);
        const auto r = m_c.run(
            "SELECT id FROM rows WHERE account_id = $1 AND kind = $2 AND place = $3 AND id <> $4 LIMIT 1", p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return text(r.get(), 0, 0);
    }
    RowPage rowsAfter(const std::string& accountId, std::int64_t afterSeq, std::int64_t upToSeq,
                      std::size_t maxCount, std::size_t maxBytes) override {
        // One row more than asked tells whether any remain; rows past the byte bound come without body.
        Params p;
        p.text(accountId).number(afterSeq).number(upToSeq);
        // Asks for one row extra: with maxCount 100 the limit is 101, and a 101st row is proof
        // that more remain without a second query.
        p.number(std::int64_t(std::min<std::size_t>(maxCount, 1'000'000) + 1));
        p.number(std::int64_t(std::min<std::size_t>(maxBytes, std::size_t(INT64_MAX))));
        // The column before is the size of all bodies ahead of a row. With maxBytes 100 and bodies
        // of 60, 70 and 10 bytes it is 0, 60 and 130: the first two rows are returned, 130 bytes
        // in all, and the third is held back. The first row thus comes whatever its size, as long
        // as maxBytes is above 0, and a body larger than the bound cannot block the reader.
        const auto r = m_c.run(
            "SELECT seq, kind, id, CASE WHEN before < $5 THEN body END, before < $5 FROM ("
            "SELECT seq, kind, id, body, coalesce(sum(octet_length(body)) OVER (ORDER BY seq ROWS BETWEEN "
            "UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS before FROM rows "
            "WHERE account_id = $1 AND seq > $2 AND seq <= $3 ORDER BY seq LIMIT $4) page ORDER BY seq",
            p);
        RowPage page;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            // Ends the page at the first row over either bound. The rows stay contiguous by seq,
            // so the caller can go on from the last one it got, and a row whose body was left out
            // is not returned.
            if (page.rows.size() >= maxCount || !flag(r.get(), i, 4)) {
                page.more = true;
                break;
            }
            page.rows.push_back(seqRow(r.get(), i));
        }
        return page;
    }
    std::optional<SeqRow> currentRow(const std::string& accountId, std::string_view kind,
                                     const std::string& id) override {
        Params p;
        const std::string kindText(kind);
        p.text(accountId).text(kindText).text(id);
        const auto r = m_c.run(
            "SELECT seq, kind, id, body FROM rows WHERE account_id = $1 AND kind = $2 AND id = $3", p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return seqRow(r.get(), 0);
    }
    std::size_t renewEpochs() override {
        // The cached head would keep the old epoch, so its count is written out and it is dropped;
        // the next use reads it again.
        flushHead();
        m_head.reset();
        Params none;
        const auto r = m_c.run("SELECT account_id FROM account_heads", none);
        std::vector<std::pair<std::string, std::string>> epochs;
        // Collected first, since the connection has to be done with this query before runEach
        // starts its batches. The count covers accounts that have a head; one without gets a new
        // epoch anyway when lockedHead makes it.
        for (int i = 0; i < PQntuples(r.get()); ++i)
            epochs.emplace_back(text(r.get(), i, 0), newUuid());
        m_c.runEach("UPDATE account_heads SET epoch = $2 WHERE account_id = $1", epochs.size(),
                    [&](std::size_t i, Params& p) { p.text(epochs[i].first).text(epochs[i].second); });
        return epochs.size();
    }
    // Visits deleted rows as well, ordered by id. The view points into the result and is valid
    // only during the call, so visit must copy what it wants to keep. The whole result is already
    // in memory, so visit may use the transaction for other statements.
    void forEachRow(const std::string& accountId, std::string_view kind,
                    const std::function<void(std::string_view body)>& visit) override {
        Params p;
        const std::string kindText(kind);
        p.text(accountId).text(kindText);
        const auto r = m_c.run("SELECT body FROM rows WHERE account_id = $1 AND kind = $2 ORDER BY id", p);
        for (int i = 0; i < PQntuples(r.get()); ++i)
            visit(std::string_view(PQgetvalue(r.get(), i, 0), std::size_t(PQgetlength(r.get(), i, 0))));
    }
    SettingsRecord settings(const std::string& accountId) override {
        Params p;
        p.text(accountId);
        const auto r = m_c.run(
            "SELECT theme, show_kopecks, updated_at, updated_at_micros FROM settings WHERE account_id = $1",
            p);
        // An account that has not saved any settings gets the defaults of SettingsRecord, not an
        // error.
        SettingsRecord s;
        if (PQntuples(r.get()) > 0) {
            s.theme = text(r.get(), 0, 0);
            s.showKopecks = flag(r.get(), 0, 1);
            // A null updated_at stays an empty optional, apart from a stamp that is an empty text.
            if (!isNull(r.get(), 0, 2))
                s.updatedAt = text(r.get(), 0, 2);
            s.updatedAtMicros = number(r.get(), 0, 3);
        }
        return s;
    }
    // Overwrites whatever is stored without comparing stamps; that decision is up to the caller.
    void putSettings(const std::string& accountId, const SettingsRecord& s) override {
        Params p;
        p.text(accountId).text(s.theme).flag(s.showKopecks).optional(s.updatedAt).number(s.updatedAtMicros);
        m_c.run("INSERT INTO settings (account_id, theme, show_kopecks, updated_at, updated_at_micros) "
                "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (account_id) DO UPDATE SET theme = excluded.theme, "
                "show_kopecks = excluded.show_kopecks, updated_at = excluded.updated_at, "
                "updated_at_micros = excluded.updated_at_micros",
                p);
    }

    std::optional<std::string> keyDigest() override {
        Params none;
        const auto r = m_c.run("SELECT digest FROM server_key", none);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return text(r.get(), 0, 0);
    }
    // The table has no key that would limit it to one row, so the old digest is deleted first;
    // keyDigest reads just the first row it gets.
    void putKeyDigest(const std::string& digest) override {
        Params none;
        m_c.run("DELETE FROM server_key", none);
        Params p;
        p.text(digest);
        m_c.run("INSERT INTO server_key (digest) VALUES ($1)", p);
    }

private:
    // Replaces all of a row's values, created_at included. The numbering must match the order in
    // which mergeRow adds its parameters.
    static constexpr const char* kMergeRow =
        "INSERT INTO rows (account_id, kind, id, created_at, updated_at, updated_at_micros, deleted_at, "
        "body, seq, place) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
        "ON CONFLICT (account_id, kind, id) DO UPDATE SET created_at = excluded.created_at, "
        "updated_at = excluded.updated_at, updated_at_micros = excluded.updated_at_micros, "
        "deleted_at = excluded.deleted_at, body = excluded.body, seq = excluded.seq, place = excluded.place";
    // unnest walks the nine arrays side by side, one row per position. A shorter array would be
    // filled up with nulls, so writeRows adds one element to each array for every row. The account
    // is the same for all and goes once, as $1.
    static constexpr const char* kMergeRows =
        "INSERT INTO rows (account_id, kind, id, created_at, updated_at, updated_at_micros, deleted_at, "
        "body, seq, place) SELECT $1, * FROM unnest($2::text[], $3::text[], $4::text[], $5::text[], "
        "$6::bigint[], $7::text[], $8::text[], $9::bigint[], $10::text[]) "
        "ON CONFLICT (account_id, kind, id) DO UPDATE SET created_at = excluded.created_at, "
        "updated_at = excluded.updated_at, updated_at_micros = excluded.updated_at_micros, "
        "deleted_at = excluded.deleted_at, body = excluded.body, seq = excluded.seq, place = excluded.place";

    // Keys or places in one statement's arrays, and the most rows or body bytes written by one statement.
    static constexpr std::size_t kSlice = 5000;
    static constexpr std::size_t kWriteRows = 1000;
    static constexpr std::size_t kWriteBytes = 16 * 1024 * 1024;

    void writeRows(const std::string& accountId,
                   const std::vector<std::pair<const RowWrite*, std::int64_t>>& rows) {
        for (std::size_t start = 0; start < rows.size();) {
            TextArray kinds, ids, created, updated, micros, deleted, bodies, seqs, places;
            std::size_t end = start;
            // The size is tested before a row is added, so a statement may exceed the bound by one
            // body: with bodies of 10 MiB it takes two, 20 MiB in all. At least one row is taken
            // on every turn, because the arrays start empty, so the outer loop always moves on.
            while (end < rows.size() && end - start < kWriteRows && bodies.bytes() < kWriteBytes) {
                const RowWrite& row = *rows[end].first;
                kinds.add(std::string_view(row.kind));
                ids.add(std::string_view(row.id));
                created.add(std::string_view(row.createdAt));
                updated.add(std::string_view(row.updatedAt));
                micros.add(std::int64_t(row.updatedAtMicros));
                deleted.add(row.deletedAt);
                bodies.add(std::string_view(row.body));
                seqs.add(rows[end].second);
                places.add(row.place);
                ++end;
            }
            Params p;
            p.text(accountId).text(kinds.text()).text(ids.text()).text(created.text()).text(updated.text());
            p.text(micros.text())
                .text(deleted.text())
                .text(bodies.text())
                .text(seqs.text())
                .text(places.text());
            m_c.run(kMergeRows, p);
            start = end;
        }
    }

    // For queries that select seq, kind, id and body in this order. currentRows has the key's
    // position in front and reads its columns itself.
    static SeqRow seqRow(const PGresult* r, int row) {
        return {number(r, row, 0), text(r, row, 1), text(r, row, 2), text(r, row, 3)};
    }

    // The statement must take one parameter and select ACCOUNT_COLUMNS. The columns it is used
    // with are unique, so one row at most comes back.
    std::optional<AccountRecord> oneAccount(const char* sql, const std::string& key) {
        Params p;
        p.text(key);
        const auto r = m_c.run(sql, p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return readAccount(r.get());
    }
    std::optional<SessionRecord> oneSession(const char* sql, const std::string& key) {
        Params p;
        p.text(key);
        const auto r = m_c.run(sql, p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return readSession(r.get(), 0);
    }

    // The account's head, locked until the transaction ends: a second writer of the account waits for it
    // and is then run again, so seqs are given in the order the writes commit in. The seqs this
    // transaction gives are counted here and written once (a row updated many times in one transaction
    // makes each update slower than the last).
    AccountHead& lockedHead(const std::string& accountId) {
        if (m_head && m_head->first == accountId)
            return m_head->second;
        // Only one head is cached, so the counted seqs of the previous account are written before
        // it is replaced. Its row stays locked until the transaction ends. A reference returned
        // earlier is no longer valid after this.
        flushHead();
        m_head.reset();
        Params p;
        p.text(accountId);
        const char* const select =
            "SELECT epoch, last_seq FROM account_heads WHERE account_id = $1 FOR UPDATE";
        auto r = m_c.run(select, p);
        // The first write of an account makes its head with last_seq 0, so its first row gets seq
        // 1. DO NOTHING lets a head that exists by then stand, and the second select reads
        // whichever epoch is stored and locks the row.
        if (PQntuples(r.get()) == 0) {
            const std::string epoch = newUuid();
            Params insert;
            insert.text(accountId).text(epoch);
            m_c.run("INSERT INTO account_heads (account_id, epoch, last_seq) VALUES ($1, $2, 0) "
                    "ON CONFLICT (account_id) DO NOTHING",
                    insert);
            r = m_c.run(select, p);
            if (PQntuples(r.get()) == 0)
                throw std::runtime_error("PostgreSQL: the account's sequence head was not made");
        }
        m_head.emplace(accountId, AccountHead{text(r.get(), 0, 0), number(r.get(), 0, 1)});
        return m_head->second;
    }
    // Writes nothing if no seq was given out, so a transaction that only read the head does not
    // touch the row. The flag is cleared afterwards, so calling it again costs nothing.
    void flushHead() {
        if (!m_head || !m_headChanged)
            return;
        Params p;
        p.text(m_head->first).number(m_head->second.lastSeq);
        m_c.run("UPDATE account_heads SET last_seq = $2 WHERE account_id = $1", p);
        m_headChanged = false;
    }

    PgStorage::Connection& m_c;
    bool m_writing;
    // The account id with its locked head. Its lastSeq runs ahead of the database while
    // m_headChanged is true.
    std::optional<std::pair<std::string, AccountHead>> m_head;
    bool m_headChanged = false;
};

// The first schema kept rows without seqs: each account's rows are numbered in the order that puts rows
// referred to before those that refer to them, and get their live places and a new epoch.
void numberStoredRows(PgStorage::Connection& c) {
    // Runs inside the constructor's schema transaction, so a failure halfway leaves no account
    // partly numbered. On a new database there are no rows and it does nothing.
    Params none;
    const auto accounts = c.run("SELECT DISTINCT account_id FROM rows", none);
    for (int a = 0; a < PQntuples(accounts.get()); ++a) {
        const std::string account = text(accounts.get(), a, 0);
        struct Stored {
            std::string kind;
            std::string id;
            std::optional<std::string> place;
        };
        std::vector<Stored> rows;
        {
            Params p;
            p.text(account);
            const auto r =
                c.run("SELECT kind, id, deleted_at IS NULL, body FROM rows WHERE account_id = $1", p);
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                Stored row{text(r.get(), i, 0), text(r.get(), i, 1), std::nullopt};
                // Only live rows get a place; a deleted row must not keep a live one from taking
                // it.
                if (flag(r.get(), i, 2))
                    row.place = storedRowPlace(row.kind, text(r.get(), i, 3));
                rows.push_back(std::move(row));
            }
        }
        // Order by rank first and id second makes the numbering the same on every run. A device
        // that reads rows by rising seq then receives a row before the ones that refer to it.
        std::sort(rows.begin(), rows.end(), [](const Stored& x, const Stored& y) {
            return std::pair(referenceRank(x.kind), x.id) < std::pair(referenceRank(y.kind), y.id);
        });
        c.runEach("UPDATE rows SET seq = $4, place = $5 WHERE account_id = $1 AND kind = $2 AND id = $3",
                  rows.size(), [&](std::size_t i, Params& p) {
                      p.text(account).text(rows[i].kind).text(rows[i].id);
                      // The index starts at 0 and seqs at 1: three rows get 1, 2 and 3, last_seq
                      // becomes 3, and the next write gets 4.
                      p.number(std::int64_t(i) + 1).optional(rows[i].place);
                  });
        const std::string epoch = newUuid();
        Params head;
        head.text(account).text(epoch).number(std::int64_t(rows.size()));
        c.run("INSERT INTO account_heads (account_id, epoch, last_seq) VALUES ($1, $2, $3) "
              "ON CONFLICT (account_id) DO UPDATE SET epoch = excluded.epoch, last_seq = excluded.last_seq",
              head);
    }
}

// A broken connection has an empty state and is not retried. If it broke during COMMIT nobody
// knows whether the work was stored, and running it again could do it twice.
bool retryable(const PgError& error) {
    // serialization_failure and deadlock_detected: the transaction may succeed when run again.
    return error.sqlState == "40001" || error.sqlState == "40P01";
}

} // namespace

// Opens one connection at once, so a bad URL or an unreachable server is reported at startup and
// not by the first request. A pool size of 0 is raised to 1, since borrow would otherwise wait
// forever.
PgStorage::PgStorage(std::string url, std::size_t poolSize)
    : m_url(std::move(url)), m_poolSize(std::max<std::size_t>(poolSize, 1)) {
    auto connection = std::make_unique<Connection>(m_url);
    // Otherwise every start would bring a notice for each table and index that already exists.
    connection->exec("SET client_min_messages = warning");
    connection->exec("BEGIN");
    try {
        // Two processes starting at once must not both create the tables.
        Params lock;
        // The lock goes with the end of the transaction, whether it commits or fails. A second
        // process waits here and then finds the version already recorded.
        lock.number(kSchemaLockKey);
        connection->run("SELECT pg_advisory_xact_lock($1)", lock);
        connection->exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        const auto found = connection->exec("SELECT max(version) FROM schema_version");
        // max over an empty table is null, read as version 0, which is a new database. It goes
        // through the upgrade as well: kSchema has already made the columns and there are no rows
        // to number.
        const int version = isNull(found.get(), 0, 0) ? 0 : int(number(found.get(), 0, 0));
        if (version > kSchemaVersion)
            throw std::runtime_error("the PostgreSQL database was made by a newer server (schema " +
                                     std::to_string(version) + ")");
        connection->exec(kSchema);
        if (version < 2) {
            connection->exec(kRowColumns);
            numberStoredRows(*connection);
        }
        connection->exec(kRowIndexes);
        Params next;
        next.number(kSchemaVersion);
        // Replaces the old version, so the table holds a single row. Since PostgreSQL can roll
        // back changes to tables, the version and the schema it describes are stored together or
        // not at all.
        connection->exec("DELETE FROM schema_version");
        connection->run("INSERT INTO schema_version (version) VALUES ($1)", next);
        connection->exec("COMMIT");
    } catch (...) {
        connection->rollback();
        throw;
    }
    // m_open counts all connections, lent and idle alike. This one was made outside borrow, so it
    // has to be counted by hand before it joins the pool.
    m_open = 1;
    giveBack(std::move(connection));
}

PgStorage::~PgStorage() = default;

// Puts the text together from single parts and leaves the password out. A host that starts with a
// slash is the folder of a Unix socket, for which a port would mean little. It needs a connection
// and waits for one if all are lent.
std::string PgStorage::describe() {
    auto connection = borrow();
    const char* host = PQhost(connection->pg);
    std::string where =
        "database " + std::string(PQdb(connection->pg)) + " on " +
        (host && host[0] == '/' ? "socket folder " + std::string(host)
                                : "host " + std::string(host ? host : "") + ":" + PQport(connection->pg)) +
        " as user " + PQuser(connection->pg);
    giveBack(std::move(connection));
    return where;
}

std::unique_ptr<PgStorage::Connection> PgStorage::borrow() {
    {
        std::unique_lock lock(m_mutex);
        // Goes on when a connection is idle or when the pool may still grow; otherwise waits for
        // giveBack, or for a failed attempt to connect that frees its slot.
        m_returned.wait(lock, [&] { return !m_idle.empty() || m_open < m_poolSize; });
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            // A broken connection is dropped and its slot freed, which the increment below takes
            // again for a new one. The total stays within m_poolSize.
            if (connection->healthy())
                return connection;
            --m_open;
        }
        // The slot is claimed under the lock, but connecting happens after it is released. Others
        // can borrow and give back meanwhile, and still no more than m_poolSize connections are
        // made.
        ++m_open;
    }
    try {
        return std::make_unique<Connection>(m_url);
    } catch (...) {
        // Gives the claimed slot back and wakes one waiter, who may now try; without this each
        // failed attempt would shrink the pool for good.
        std::lock_guard lock(m_mutex);
        --m_open;
        m_returned.notify_one();
        throw;
    }
}

// The connection must be outside any transaction by now, because the next borrower starts with
// BEGIN. A broken or null one is not kept, but its slot becomes free, so one waiter can go on in
// either case.
void PgStorage::giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    if (connection && connection->healthy())
        m_idle.push_back(std::move(connection));
    else
        --m_open;
    m_returned.notify_one();
}

// The work may run up to 50 times, so it must set its results afresh each time and do nothing that
// a rollback cannot undo, such as sending a letter. It must not call read or write on the same
// storage either: that would need a second connection while holding the first, and a pool of one
// would wait forever.
void PgStorage::run(bool write, const std::function<void(StorageTransaction&)>& work) {
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        auto connection = borrow();
        try {
            // Writes that commit behave as if they had run one after another, at the price of the
            // retries. Reads get one unchanging snapshot, so several queries within one read fit
            // together.
            connection->exec(write ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                   : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            PgTransaction transaction(*connection, write);
            work(transaction);
            // Has to come before COMMIT, and is within the try because its update can fail like
            // any other statement.
            transaction.finish();
            connection->exec("COMMIT");
            giveBack(std::move(connection));
            return;
        } catch (const PgError& error) {
            // Rolled back before it is given back, so that no borrower receives an open
            // transaction. A COMMIT refused for a collision arrives here too and is retried.
            connection->rollback();
            giveBack(std::move(connection));
            if (!retryable(error) || attempt >= kMaxAttempts)
                throw;
        } catch (...) {
            connection->rollback();
            giveBack(std::move(connection));
            throw;
        }
        // The longest wait doubles with each attempt: up to 2 ms after the first, 8 ms after the
        // third, and 64 ms from the sixth on. The connection is already back in the pool, so
        // others can use it during the wait.
        const int ceiling = 1 << std::min(attempt, 6);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution(0, ceiling)(jitter)));
    }
}

void PgStorage::read(const std::function<void(StorageTransaction&)>& work) {
    run(false, work);
}

void PgStorage::write(const std::function<void(StorageTransaction&)>& work) {
    run(true, work);
}

// Copies everything or nothing: all inserts share one transaction, and any failure rolls it back.
// It does not go through run(), so a collision is reported and not retried. The SQLite file is
// opened read-only and must already have the current columns, which main ensures by opening it as
// a SqliteStorage first.
PgStorage::Copied PgStorage::copyFrom(const std::filesystem::path& sqliteFile) {
    SQLite::Database source(sqliteFile.string(), SQLite::OPEN_READONLY);
    // One read transaction, so that the copy is of one moment even if a server still runs on the file.
    SQLite::Transaction snapshot(source, SQLite::TransactionBehavior::DEFERRED);
    Copied copied;
    auto connection = borrow();
    connection->exec("BEGIN ISOLATION LEVEL SERIALIZABLE");
    try {
        if (PQntuples(connection->exec("SELECT 1 FROM accounts LIMIT 1").get()) > 0)
            throw std::runtime_error("the PostgreSQL database already holds accounts; copy only into an "
                                     "empty one");
        // A server that was started on this database may have left such rows although it has no
        // accounts. They would clash with the copied ones, and above all the key digest has to be
        // the one that belongs to the source.
        connection->exec("DELETE FROM codes; DELETE FROM sign_in_failures; DELETE FROM mail_requests; "
                         "DELETE FROM server_key");
        // Each source table with its columns in the order of the insert's parameters; every value goes
        // over as a parameter.
        struct Table {
            const char* select;
            const char* insert;
            std::vector<char> kinds; // t text, n number, b flag, o optional text, m optional number
            // Null for tables whose rows are not reported.
            std::size_t* count;
        };
        // Accounts come first because sessions, rows, heads and settings refer to them. Sessions
        // are read in the order they were made, so the seqs PostgreSQL generates keep that order.
        // Rows and heads bring their own seqs and epochs along, so devices can go on syncing from
        // where they were.
        const Table tables[] = {
            {"SELECT id, login, email, passwordHash, mustChangePassword, tempPasswordHash, "
             "tempPasswordExpiresAt, "
             "tempPasswordSentAt, createdAt FROM accounts",
             "INSERT INTO accounts (" ACCOUNT_COLUMNS ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
             {'t', 't', 't', 't', 'b', 't', 'n', 'n', 'n'},
             &copied.accounts},
            {"SELECT login, email, codeDigest, createdAt, expiresAt, wrongTries FROM codes",
             "INSERT INTO codes (login, email, code_digest, created_at, expires_at, wrong_tries) VALUES ($1, "
             "$2, "
             "$3, $4, $5, $6)",
             {'t', 't', 't', 'n', 'n', 'n'},
             nullptr},
            {"SELECT login, client, at FROM sign_in_failures",
             "INSERT INTO sign_in_failures (login, client, at) VALUES ($1, $2, $3)",
             {'t', 't', 'n'},
             nullptr},
            {"SELECT client, sent, at FROM mail_requests",
             "INSERT INTO mail_requests (client, sent, at) VALUES ($1, $2, $3)",
             {'t', 'b', 'n'},
             nullptr},
            {"SELECT id, accountId, tokenDigest, deviceId, platform, deviceName, mustChangePassword, "
             "createdAt, "
             "removedAt FROM sessions ORDER BY createdAt, rowid",
             "INSERT INTO sessions (" SESSION_COLUMNS ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
             {'t', 't', 't', 't', 't', 't', 'b', 'n', 'm'},
             &copied.sessions},
            {"SELECT accountId, kind, id, createdAt, updatedAt, updatedAtMicros, deletedAt, body, seq, place "
             "FROM rows",
             "INSERT INTO rows (account_id, kind, id, created_at, updated_at, updated_at_micros, deleted_at, "
             "body, seq, place) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
             {'t', 't', 't', 't', 't', 'n', 'o', 't', 'n', 'o'},
             &copied.rows},
            {"SELECT accountId, epoch, lastSeq FROM account_heads",
             "INSERT INTO account_heads (account_id, epoch, last_seq) VALUES ($1, $2, $3)",
             {'t', 't', 'n'},
             nullptr},
            {"SELECT digest FROM server_key", "INSERT INTO server_key (digest) VALUES ($1)", {'t'}, nullptr},
            {"SELECT accountId, theme, showKopecks, updatedAt, updatedAtMicros FROM settings",
             "INSERT INTO settings (account_id, theme, show_kopecks, updated_at, updated_at_micros) VALUES "
             "($1, "
             "$2, $3, $4, $5)",
             {'t', 't', 'b', 'o', 'n'},
             nullptr},
        };
        for (const auto& table : tables) {
            SQLite::Statement select(source, table.select);
            while (select.executeStep()) {
                Params p;
                std::vector<std::string> texts;
                // The parameters point into these strings, so the vector must not grow and move
                // them. Each column adds one text at most, so room for all columns is enough.
                texts.reserve(table.kinds.size());
                for (int i = 0; i < int(table.kinds.size()); ++i) {
                    const auto column = select.getColumn(i);
                    switch (table.kinds[std::size_t(i)]) {
                    case 't':
                        texts.push_back(column.getString());
                        p.text(texts.back());
                        break;
                    case 'o':
                        texts.push_back(column.getString());
                        // Null has to stay null: an empty text in deleted_at would make a live row
                        // look deleted.
                        if (column.isNull())
                            p.optional(std::nullopt);
                        else
                            p.text(texts.back());
                        break;
                    case 'n':
                        p.number(column.getInt64());
                        break;
                    case 'm':
                        p.optionalNumber(column.isNull() ? std::nullopt : std::optional(column.getInt64()));
                        break;
                    default:
                        // Kind b: SQLite keeps flags as whole numbers, and PostgreSQL is sent a
                        // real boolean.
                        p.flag(column.getInt() != 0);
                        break;
                    }
                }
                // The statement is prepared at the table's first row and reused for the rest.
                connection->run(table.insert, p);
                if (table.count)
                    ++*table.count;
            }
        }
        connection->exec("COMMIT");
    } catch (...) {
        // Undoes the clearing above as well, so the target is as it was before and the copy can be
        // tried again.
        connection->rollback();
        giveBack(std::move(connection));
        throw;
    }
    giveBack(std::move(connection));
    return copied;
}

} // namespace vovavev::server
