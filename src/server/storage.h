#pragma once

#include "server/instant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vovavev::server {

// Server-side moments (expiry, rate limits) are milliseconds since 1970 from the server's clock.
using Millis = std::int64_t;

struct AccountRecord {
    std::string id;
    std::string login;
    std::string email;
    std::string passwordHash;
    bool mustChangePassword = false;
    // A temporary password from a recovery request, valid until its expiry; none when empty.
    std::string tempPasswordHash{};
    Millis tempPasswordExpiresAt = 0;
    Millis tempPasswordSentAt = 0;
    Millis createdAt = 0;
};

// A registration waiting for its code.
struct CodeRecord {
    std::string login;
    std::string email;
    std::string codeDigest;
    Millis createdAt = 0;
    Millis expiresAt = 0;
    int wrongTries = 0;
};

// One signed-in device of an account. A session removed from another device stays as a marker so that
// its token is told apart from an unknown one.
struct SessionRecord {
    std::string id;
    std::string accountId;
    std::string tokenDigest;
    std::string deviceId;
    std::string platform;
    std::string deviceName;
    bool mustChangePassword = false;
    Millis createdAt = 0;
    std::optional<Millis> removedAt;
};

struct SettingsRecord {
    std::string theme = "system";
    bool showKopecks = true;
    std::optional<std::string> updatedAt;
    Micros updatedAtMicros = 0;
};

// One record of a sync change as it is stored: its kind and id, its stamps and its body as compact JSON,
// and the place it takes alone among the live rows of its kind (none when deleted or its kind has none).
struct RowWrite {
    std::string kind;
    std::string id;
    std::string createdAt;
    std::string updatedAt;
    Micros updatedAtMicros = 0;
    std::optional<std::string> deletedAt;
    std::string body;
    std::optional<std::string> place{};
};

// How a row sent by a device fared against the stored version of the same kind and id.
enum class MergeOutcome {
    stored,       // it is the current version now, with the next seq of its account
    notNewer,     // the stored version is as new or newer
    deletionWins, // the stored version is a deletion with a seq the device had not reached
};
// A deletion sent by a device whose cursor is below the stored live version's seq is stored whatever the
// stamps say: neither side had seen the other.

// A row named by its kind and id.
struct RowKey {
    std::string_view kind;
    std::string_view id;
};

// One change of a request to merge: the row and the rows it refers to, which must exist (live or deleted)
// when it comes to be merged.
struct MergeStep {
    const RowWrite* row = nullptr;
    std::vector<RowKey> references;
};

// How a step fared: refused for its first missing reference or for the live row holding its place, or
// merged with its outcome.
struct MergeStepResult {
    std::optional<std::size_t> missingReference;
    std::optional<std::string> placeHolder;
    MergeOutcome outcome = MergeOutcome::stored;
    bool merged() const { return !missingReference && !placeHolder; }
};

// The state of an account's exchange: the epoch its devices' cursors belong to and the last seq given.
struct AccountHead {
    std::string epoch;
    std::int64_t lastSeq = 0;
    bool operator==(const AccountHead&) const = default;
};

// The current version of a row with the seq it was last given.
struct SeqRow {
    std::int64_t seq = 0;
    std::string kind;
    std::string id;
    std::string body;
    bool operator==(const SeqRow&) const = default;
};

struct RowPage {
    std::vector<SeqRow> rows;
    bool more = false; // rows remain after the last one (within the bounds asked)
};

// A client is the address a request came from (for IPv6 its /64 network).
struct LoginFailures {
    int fromClient = 0;
    int total = 0;
};

struct MailRequests {
    int fromClient = 0; // every request of that client, whether or not a letter went out
    int sentTotal = 0;  // letters sent to anyone
};

// What one request may read and write. Every call of a transaction runs inside the same database
// transaction; the storage commits when the request's function returns and rolls back when it throws.
class StorageTransaction {
public:
    virtual ~StorageTransaction() = default;

    virtual std::optional<AccountRecord> accountById(const std::string& id) = 0;
    virtual std::optional<AccountRecord> accountByLogin(const std::string& login) = 0;
    virtual std::optional<AccountRecord> accountByEmail(const std::string& email) = 0;
    virtual void insertAccount(const AccountRecord& account) = 0;
    // Sets the password and the required-change mark, and drops any temporary password.
    virtual void setPassword(const std::string& accountId, const std::string& hash, bool mustChange) = 0;
    virtual void setTemporaryPassword(const std::string& accountId, const std::string& hash, Millis expiresAt,
                                      Millis sentAt) = 0;
    // Removes the account with its sessions, rows and settings.
    virtual void deleteAccount(const std::string& accountId) = 0;

    virtual std::optional<CodeRecord> code(const std::string& login) = 0;
    // The newest moment a code was made for this login or this address, or none.
    virtual std::optional<Millis> lastCodeAt(const std::string& login, const std::string& email) = 0;
    virtual void putCode(const CodeRecord& code) = 0;
    virtual void countWrongCode(const std::string& login) = 0;
    virtual void deleteCode(const std::string& login) = 0;
    virtual void deleteCodesExpiredBefore(Millis moment) = 0;

    // Failed sign-ins of a login after `since`: from one client and from all clients together.
    virtual LoginFailures loginFailuresSince(const std::string& login, const std::string& client,
                                             Millis since) = 0;
    // Records a failure and forgets every failure at or before forgetBefore.
    virtual void addLoginFailure(const std::string& login, const std::string& client, Millis at,
                                 Millis forgetBefore) = 0;
    // Forgets the failures of a login from one client (it has signed in from there).
    virtual void clearLoginFailuresFrom(const std::string& login, const std::string& client) = 0;
    virtual void clearLoginFailures(const std::string& login) = 0;

    // Requests that send letters (or would, for an unknown address) after `since`.
    virtual MailRequests mailRequestsSince(const std::string& client, Millis since) = 0;
    // Records a request; `sent` when a letter goes out. Forgets every request at or before forgetBefore.
    virtual void addMailRequest(const std::string& client, bool sent, Millis at, Millis forgetBefore) = 0;

    virtual std::optional<SessionRecord> sessionByToken(const std::string& tokenDigest) = 0;
    virtual std::optional<SessionRecord> session(const std::string& id) = 0;
    // Inserts the session, replacing whatever session the account had for the same device id.
    virtual void putSession(const SessionRecord& session) = 0;
    virtual void markSessionRemoved(const std::string& id, Millis at) = 0;
    virtual void deleteSession(const std::string& id) = 0;
    // Sessions not removed, in the order they were made.
    virtual std::vector<SessionRecord> liveSessions(const std::string& accountId) = 0;

    // The account's epoch and last seq. In a write an account without them gets a new epoch and seq 0; a
    // read answers an empty epoch and seq 0 for it.
    virtual AccountHead accountHead(const std::string& accountId) = 0;
    // Stores the row with the account's next seq unless the stored version of that kind and id has the
    // same or a later updatedAt, or is a deletion whose seq is above seenSeq (the last seq the sending
    // device applied) while the row is live.
    virtual MergeOutcome mergeRow(const std::string& accountId, const RowWrite& row,
                                  std::int64_t seenSeq) = 0;
    // Whether the account holds a row of that kind and id, live or deleted.
    virtual bool rowExists(const std::string& accountId, std::string_view kind, const std::string& id) = 0;
    // The id of a live row of that kind, other than exceptId, that holds the place; none when it is free.
    virtual std::optional<std::string> liveRowHolding(const std::string& accountId, std::string_view kind,
                                                      const std::string& place,
                                                      const std::string& exceptId) = 0;
    // The steps one after another, each seeing what the earlier ones stored: a reference is checked with
    // rowExists, the place with liveRowHolding, and the row then merged with mergeRow. A store may do it in
    // fewer trips to its database as long as every result is the same.
    virtual std::vector<MergeStepResult>
    mergeSteps(const std::string& accountId, const std::vector<MergeStep>& steps, std::int64_t seenSeq) {
        std::vector<MergeStepResult> results(steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const RowWrite& row = *steps[i].row;
            MergeStepResult& result = results[i];
            for (std::size_t r = 0; r < steps[i].references.size() && !result.missingReference; ++r) {
                const RowKey& reference = steps[i].references[r];
                if (!rowExists(accountId, reference.kind, std::string(reference.id)))
                    result.missingReference = r;
            }
            if (!result.missingReference && row.place)
                result.placeHolder = liveRowHolding(accountId, row.kind, *row.place, row.id);
            if (result.merged())
                result.outcome = mergeRow(accountId, row, seenSeq);
        }
        return results;
    }
    // The current rows with afterSeq < seq <= upToSeq in seq order: at most maxCount of them, ending with
    // the row whose body takes their total to maxBytes or past it (so one row always fits).
    virtual RowPage rowsAfter(const std::string& accountId, std::int64_t afterSeq, std::int64_t upToSeq,
                              std::size_t maxCount, std::size_t maxBytes) = 0;
    virtual std::optional<SeqRow> currentRow(const std::string& accountId, std::string_view kind,
                                             const std::string& id) = 0;
    // currentRow of each key, in the same order.
    virtual std::vector<std::optional<SeqRow>> currentRows(const std::string& accountId,
                                                           const std::vector<RowKey>& keys) {
        std::vector<std::optional<SeqRow>> rows;
        rows.reserve(keys.size());
        for (const RowKey& key : keys)
            rows.push_back(currentRow(accountId, key.kind, std::string(key.id)));
        return rows;
    }
    // Gives every account that has an epoch a new one (its devices then take the whole state again);
    // answers how many.
    virtual std::size_t renewEpochs() = 0;
    // The stored bodies of one kind, ordered by id.
    virtual void forEachRow(const std::string& accountId, std::string_view kind,
                            const std::function<void(std::string_view body)>& visit) = 0;
    virtual SettingsRecord settings(const std::string& accountId) = 0;
    virtual void putSettings(const std::string& accountId, const SettingsRecord& settings) = 0;

    // The digest of the key the store was first used with (never the key), or none before the first.
    virtual std::optional<std::string> keyDigest() = 0;
    virtual void putKeyDigest(const std::string& digest) = 0;
};

// What every store guarantees, whether one process uses it or several share it:
// - A request's writes are all or nothing: the function's changes are kept together when it returns and
//   none is kept when it throws (the exception then reaches the caller as it was thrown).
// - Writes are serializable across every process on the store: the outcome is as if the writing
//   functions ran one after another, so a check made in a write (a limit not yet met, a login still free,
//   a code not yet used, a stored row older than the incoming one) still holds when its change is kept.
// - A store may run a write's function again from the start when the database could not order it (the
//   SQLite store never does, the PostgreSQL store does on a serialization failure). The function must
//   therefore do nothing outside the transaction but set what it reports back, and set it afresh each run.
// - All state that limits or authorizes a request (sign-in failures, code attempts, letters sent,
//   sessions and their removal) is in the store, never only in a process's memory, so that every process
//   on the store enforces the same limits.
// - A read sees one consistent snapshot and never changes anything.
class Storage {
public:
    virtual ~Storage() = default;
    virtual void read(const std::function<void(StorageTransaction&)>& work) = 0;
    virtual void write(const std::function<void(StorageTransaction&)>& work) = 0;
};

} // namespace vovavev::server
