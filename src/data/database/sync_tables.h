#pragma once

// The device's side of the exchange with the account server, kept beside the data tables: the epoch and
// cursor of the server's sequence, the outbox of rows changed since the server last took them, the ids a
// full pull has received, and the server rows this device could not store. Every file has the tables;
// only the account database has the triggers that fill the outbox.

#include <SQLiteCpp/Database.h>

namespace vovavev {

// Creates the four tables and the state row when missing.
void createSyncTables(SQLite::Database& db);

// The insert and update triggers of the twelve data tables (not the settings), made when missing. When
// they are made on a file that already holds rows, every row goes to the outbox once: those rows may have
// been edited before the file tracked anything, and the server keeps the newer of two versions anyway.
// One transaction; the caller must not be inside one.
void ensureSyncTriggers(SQLite::Database& db);

// Whether the file has the outbox triggers.
bool hasSyncTriggers(SQLite::Database& db);

// Sets or clears the mark that keeps the outbox still (see AppDatabase::quietly).
void setSyncQuiet(SQLite::Database& db, bool quiet);

// Empties the outbox, the held rows and the received ids and forgets the epoch and cursor: the next
// exchange starts a full pull.
void clearSyncJournal(SQLite::Database& db);

// Forgets the epoch and cursor (and a full pull under way); the outbox stays.
void forgetSyncCursor(SQLite::Database& db);

} // namespace vovavev
