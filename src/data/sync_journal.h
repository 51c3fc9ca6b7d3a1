#pragma once

// The account database's side of the exchange that follows the changes: which rows to send, and how an
// answer of the server goes in (data/database/sync_tables.h holds the tables). Synchronous, on the
// database worker; every write is quiet, so nothing applied here travels back.

#include "data/api_client.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace vovavev {

class AppDatabase;

// One row that did not make it: the list, the id and why.
struct LeftOutRow {
    QString list;
    QString id;
    QString reason;
    bool operator==(const LeftOutRow&) const = default;
};

// What an exchange left out: server rows this device newly keeps out of its tables, and rows of this
// device the server refused; a count and the first of each.
struct SyncLeftOut {
    int held = 0;
    std::optional<LeftOutRow> firstHeld;
    int refused = 0;
    std::optional<LeftOutRow> firstRefused;
    bool empty() const { return held == 0 && refused == 0; }
    void add(const SyncLeftOut& other);
    bool operator==(const SyncLeftOut&) const = default;
};

// The status line's words for it; none when nothing was left out.
std::optional<QString> leftOutMessage(const SyncLeftOut& leftOut);

// An outbox entry as it was sent: the row and the version of its change at that moment.
struct OutboxEntry {
    std::string kind;
    std::string id;
    qint64 version = 0;
    bool operator==(const OutboxEntry&) const = default;
};

struct OutboxBatch {
    std::vector<OutboxEntry> entries;
    nlohmann::ordered_json changes = nlohmann::ordered_json::array(); // the change records, same order
};

struct SyncPosition {
    std::optional<QString> epoch;
    std::optional<qint64> cursor;
    bool fullPull = false;
    bool operator==(const SyncPosition&) const = default;
};

// What one applied answer did.
struct PageOutcome {
    bool changed = false; // rows or settings of the database changed
    bool settled = false; // at least one sent change was taken or refused
    SyncLeftOut leftOut;
};

class SyncJournal {
public:
    // The most changes of one request, and about the most text they may take.
    static constexpr int maxChanges = 1000;
    static constexpr qsizetype maxChangeBytes = 8 * 1024 * 1024;

    explicit SyncJournal(AppDatabase& database);

    SyncPosition position();
    // Whether changes wait that the server has not refused.
    bool hasUnsent();
    // The next unsent changes, referred rows first (banks, accounts, categories, ... plan payment marks),
    // each kind by id, built from the rows as they are now. Entries whose row is gone are dropped.
    OutboxBatch nextBatch(int limit = maxChanges);

    // One answer in one transaction: a full pull started or continued, the refused changes marked, the
    // settled ones cleared, the rows put in by id (a local change not yet taken stays when it is as new
    // or newer, unless the server deleted the row), rows the database cannot store held with their
    // reason and tried again when what they wait for arrives, the epoch and cursor stored, and the
    // settings taken unless the local row changed since `settingsStamp` was read. The end of a full pull
    // removes the rows the server does not hold that wait in no outbox (unless a kept row refers to them).
    PageOutcome apply(const SyncChangesAnswer& answer, const std::vector<OutboxEntry>& sent,
                      const std::optional<QDateTime>& settingsStamp);

    // Before an exchange that only receives: the local changes are dropped, and without a full pull
    // under way the cursor is forgotten, so the server's whole state replaces this one.
    void dropLocalChanges();
    // After the full exchange of an older server: the state is the server's, nothing waits, no cursor.
    void forgetAll();

private:
    AppDatabase& m_database;
};

} // namespace vovavev
