/*
 * Records local row changes inside the database itself, so code that writes data need not report
 * them. Triggers on each backup list's table put the changed row's kind and id into sync_outbox,
 * unless the quiet flag in sync_state is 1 at that moment. The tables must exist before the
 * triggers fire or the other functions write to them. Only inserts and updates are watched, so a
 * row removed with DELETE adds no entry.
 */
#include "data/database/sync_tables.h"

#include "data/database/sql.h"
#include "domain/backup.h"

#include <string>

namespace vovavev {

namespace {

// hasSyncTriggers looks up these exact names and ensureSyncTriggers matches their prefix, so a
// change here must be made there too.
std::string triggerName(const BackupList& list, const char* event) {
    return std::string("sync_out_") + list.table + "_" + event;
}

// The kind is one of the twelve fixed list names, never outside input.
std::string triggerSql(const BackupList& list, const char* event, const char* when) {
    // One entry per row: an insert stores version 1 and two later updates make it 3. Each new
    // change also clears refused.
    return "CREATE TRIGGER IF NOT EXISTS " + quoteIdentifier(triggerName(list, event)) + " AFTER " + when +
           " ON " + quoteIdentifier(list.table) +
           " WHEN NOT EXISTS (SELECT 1 FROM \"sync_state\" WHERE \"quiet\" = 1) BEGIN "
           "INSERT INTO \"sync_outbox\" (\"kind\", \"id\", \"version\", \"refused\") VALUES ('" +
           list.name +
           "', NEW.\"id\", 1, NULL) ON CONFLICT (\"kind\", \"id\") DO UPDATE SET \"version\" = \"version\" + "
           "1, "
           "\"refused\" = NULL; END";
}

} // namespace

void createSyncTables(SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS \"sync_state\" (\"one\" INTEGER PRIMARY KEY CHECK (\"one\" = 1), "
            "\"epoch\" TEXT, \"cursor\" INTEGER, \"fullPull\" INTEGER NOT NULL DEFAULT 0, "
            "\"quiet\" INTEGER NOT NULL DEFAULT 0)");
    // OR IGNORE keeps the epoch, cursor and flags of a row already there.
    db.exec("INSERT OR IGNORE INTO \"sync_state\" (\"one\") VALUES (1)");
    db.exec("CREATE TABLE IF NOT EXISTS \"sync_outbox\" (\"kind\" TEXT NOT NULL, \"id\" TEXT NOT NULL, "
            "\"version\" INTEGER NOT NULL, \"refused\" TEXT, PRIMARY KEY (\"kind\", \"id\")) WITHOUT ROWID");
    db.exec("CREATE TABLE IF NOT EXISTS \"sync_seen\" (\"kind\" TEXT NOT NULL, \"id\" TEXT NOT NULL, "
            "PRIMARY KEY (\"kind\", \"id\")) WITHOUT ROWID");
    // waitKind/waitId: the row a held row refers to and waits for, when that is why it is held.
    db.exec("CREATE TABLE IF NOT EXISTS \"sync_held\" (\"kind\" TEXT NOT NULL, \"id\" TEXT NOT NULL, "
            "\"body\" TEXT NOT NULL, \"reason\" TEXT NOT NULL, \"waitKind\" TEXT, \"waitId\" TEXT, "
            "PRIMARY KEY (\"kind\", \"id\")) WITHOUT ROWID");
    db.exec("CREATE INDEX IF NOT EXISTS \"sync_held_wait\" ON \"sync_held\" (\"waitKind\", \"waitId\")");
}

bool hasSyncTriggers(SQLite::Database& db) {
    int found = 0;
    for (const BackupList& list : backupLists())
        for (const char* event : {"insert", "update"}) {
            SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?");
            query.bind(1, triggerName(list, event));
            found += query.executeStep() ? 1 : 0;
        }
    // A partial set counts as missing: with twelve lists, 23 triggers found is still false.
    return found == int(backupLists().size()) * 2;
}

void ensureSyncTriggers(SQLite::Database& db) {
    if (hasSyncTriggers(db))
        return;
    // Takes the write lock at once, so no other connection can add triggers between the check and
    // the fill.
    db.exec("BEGIN IMMEDIATE");
    try {
        // Another connection may have made them meanwhile; the fill below must happen once only.
        bool anyBefore = false;
        {
            // In LIKE a bare underscore matches any character, hence the escapes.
            SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                        "'sync\\_out\\_%' ESCAPE '\\'");
            anyBefore = query.executeStep();
        }
        for (const BackupList& list : backupLists()) {
            db.exec(triggerSql(list, "insert", "INSERT"));
            db.exec(triggerSql(list, "update", "UPDATE"));
        }
        // SQLite needs WHERE true here, or it would read ON CONFLICT as a join condition of the
        // SELECT.
        if (!anyBefore)
            for (const BackupList& list : backupLists())
                db.exec(
                    std::string("INSERT INTO \"sync_outbox\" (\"kind\", \"id\", \"version\", \"refused\") "
                                "SELECT '") +
                    list.name + "', \"id\", 1, NULL FROM " + quoteIdentifier(list.table) +
                    " WHERE true ON CONFLICT (\"kind\", \"id\") DO NOTHING");
        db.exec("COMMIT");
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the caller gets the original error.
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

// The flag is stored in the file, so it stays set until a call with false.
void setSyncQuiet(SQLite::Database& db, bool quiet) {
    SQLite::Statement update(db, "UPDATE \"sync_state\" SET \"quiet\" = ?");
    update.bind(1, quiet ? 1 : 0);
    update.exec();
}

void clearSyncJournal(SQLite::Database& db) {
    db.exec("DELETE FROM \"sync_outbox\"");
    db.exec("DELETE FROM \"sync_seen\"");
    db.exec("DELETE FROM \"sync_held\"");
    forgetSyncCursor(db);
}

// Ids left from an abandoned full pull would otherwise count as received in the next one. The
// quiet flag is untouched.
void forgetSyncCursor(SQLite::Database& db) {
    db.exec("UPDATE \"sync_state\" SET \"epoch\" = NULL, \"cursor\" = NULL, \"fullPull\" = 0");
    db.exec("DELETE FROM \"sync_seen\"");
}

} // namespace vovavev
