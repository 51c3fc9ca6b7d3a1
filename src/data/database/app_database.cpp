#include "data/database/app_database.h"

#include "data/database/connection.h"
#include "data/database/sync_tables.h"
#include "data/owner_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <sqlite3.h>

namespace vovavev {

namespace {

void tryExec(SQLite::Database& db, const char* sql) noexcept {
    try {
        db.exec(sql);
    } catch (...) {
        // Already rolled back by SQLite (or the connection is gone): nothing left to undo.
    }
}

bool tableExists(SQLite::Database& db, const char* name) {
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, name);
    return query.executeStep();
}

bool tableHasRows(SQLite::Database& db, const char* name) {
    SQLite::Statement query(db, "SELECT 1 FROM " + quoteIdentifier(name) + " LIMIT 1");
    return query.executeStep();
}

bool hasColumn(SQLite::Database& db, const char* table, const char* column) {
    SQLite::Statement query(db, "PRAGMA table_info(" + quoteIdentifier(table) + ")");
    while (query.executeStep())
        if (query.getColumn("name").getString() == column)
            return true;
    return false;
}

void addColumn(SQLite::Database& db, const TableInfo& table, const char* column) {
    const int index = table.columnIndex(column);
    db.exec("ALTER TABLE " + quoteIdentifier(table.name) + " ADD COLUMN " +
            table.columns[size_t(index)].definition());
}

const LiveIndexInfo& liveIndex(std::string_view table) {
    for (const auto& index : liveIndexes())
        if (table == index.table)
            return index;
    throw std::logic_error("no live index");
}

// The banks' own ids (OFX FITID) of imported operations, per account, so that a statement imported again
// is recognised. Kept beside the operations rather than in them: the key is this device's business, not the
// backup's or the server's; a key whose operation is gone no longer counts (readers join the live rows).
const char* const importKeysSql =
    "CREATE TABLE IF NOT EXISTS import_keys (\"accountId\" TEXT NOT NULL, \"fitid\" TEXT NOT NULL, "
    "\"transactionId\" TEXT NOT NULL, PRIMARY KEY (\"accountId\", \"fitid\"))";

void createFresh(SQLite::Database& db) {
    for (const TableInfo* table : allTables())
        db.exec(table->createSql());
    db.exec(importKeysSql);
    for (const TableInfo* table : allTables())
        if (table->ownerIndex)
            db.exec(table->ownerIndexSql());
    for (const auto& index : liveIndexes())
        db.exec(index.createSql());
    createSyncTables(db);
}

// Steps U2..U12 from an older version. Tables made here get no owner index: only a new file has them.
void upgrade(SQLite::Database& db, int from) {
    if (from < 2)
        addColumn(db, Transactions::definition(), "voidedAt");
    if (from < 3) {
        db.exec(Banks::definition().createSql());
        for (const char* column : {"currencyCode", "currencySign", "bankId"})
            addColumn(db, Accounts::definition(), column);
    }
    if (from < 4)
        addColumn(db, Transactions::definition(), "depositId");
    if (from < 5) {
        // The old budgets get a currency keyed with their category. SQLite refuses a NOT NULL column
        // without a default on a table that holds rows; U6 discards this table a moment later anyway,
        // so a table with rows (or none at all) goes straight on to U6.
        if (tableExists(db, "budgets") && !tableHasRows(db, "budgets")) {
            db.exec("ALTER TABLE \"budgets\" ADD COLUMN \"currencyCode\" TEXT NOT NULL");
            db.exec("DROP INDEX IF EXISTS budgets_live_category");
            db.exec("CREATE UNIQUE INDEX budgets_live_category_currency ON budgets (\"categoryId\", "
                    "\"currencyCode\") WHERE \"deletedAt\" IS NULL");
        }
    }
    if (from < 6) {
        db.exec("DROP TABLE IF EXISTS budgets");
        db.exec(Budgets::definition().createSql());
        db.exec(liveIndex("budgets").createSql());
    }
    if (from < 7) {
        if (!tableExists(db, "tasks"))
            db.exec(Tasks::definition().createSql());
        if (!tableExists(db, "task_marks"))
            db.exec(TaskMarks::definition().createSql());
        db.exec(
            "CREATE UNIQUE INDEX IF NOT EXISTS task_marks_live_task_day ON task_marks (\"taskId\", \"day\") "
            "WHERE \"deletedAt\" IS NULL");
    }
    if (from < 8) {
        for (const char* flag : {"vacated", "pinned"})
            if (!hasColumn(db, "task_marks", flag))
                addColumn(db, TaskMarks::definition(), flag);
    }
    if (from < 9) {
        if (!tableExists(db, "plan_payments"))
            db.exec(PlanPayments::definition().createSql());
        if (!tableExists(db, "plan_payment_marks"))
            db.exec(PlanPaymentMarks::definition().createSql());
        db.exec(liveIndex("plan_payment_marks").createSql());
    }
    if (from < 10) {
        // When the theme was last chosen, so that the newer choice wins when it travels to the account.
        if (!hasColumn(db, "settings", "updatedAt"))
            addColumn(db, Settings::definition(), "updatedAt");
    }
    if (from < 11)
        db.exec(importKeysSql);
    if (from < 12)
        createSyncTables(db);
}

// Brings a freshly opened file to the current schema. The version is read before anything that could
// write, so a file of a newer program is never touched; an upgrade is one transaction with the version,
// and the journal becomes WAL only after it, so a failed upgrade leaves the file as it was.
void prepare(SQLite::Database& db, const QString& path, bool tracksSync) {
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version > AppDatabase::schemaVersion)
        throw StorageFailureException({StorageProblem::newerVersion, path});
    // SQLite quietly opens a file it may not write read-only; every save would fail later.
    if (sqlite3_db_readonly(db.getHandle(), "main") == 1)
        throw StorageFailureException({StorageProblem::noFileAccess, path});
    db.exec("PRAGMA synchronous = FULL");
    if (version < AppDatabase::schemaVersion) {
        db.exec("PRAGMA foreign_keys = OFF");
        db.exec("BEGIN IMMEDIATE");
        try {
            if (version == 0)
                createFresh(db);
            else
                upgrade(db, version);
            db.exec("PRAGMA user_version = " + std::to_string(AppDatabase::schemaVersion));
            db.exec("COMMIT");
        } catch (...) {
            tryExec(db, "ROLLBACK");
            throw;
        }
    }
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA foreign_keys = ON");
    if (tracksSync)
        ensureSyncTriggers(db);
}

// The folder of the file must be a folder that can be written (the journal lives beside the file). Checked
// before SQLite sees the path, so that nothing is created or changed on the way.
void checkFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QFileInfo info(folder);
    if ((!info.exists() && !QDir().mkpath(folder)) || !QFileInfo(folder).isDir() ||
        !QFileInfo(folder).isWritable())
        throw StorageFailureException({StorageProblem::noFolderAccess, folder});
}

// What an SQLite error while opening means for the user; none for errors that may pass (a busy file).
std::optional<StorageProblem> openingProblem(const SQLite::Exception& error) {
    switch (error.getErrorCode() & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StorageProblem::damaged;
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return StorageProblem::noFileAccess;
    default:
        return std::nullopt;
    }
}

} // namespace

AppDatabase::AppDatabase(QString filePath, std::shared_ptr<const Clock> clock)
    : m_filePath(std::move(filePath)), m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

AppDatabase::~AppDatabase() {
    close();
}

SQLite::Database& AppDatabase::connection() {
    std::lock_guard lock(m_openMutex);
    if (!m_connection) {
        checkFolder(m_filePath);
        try {
            auto db = openSqliteFile(m_filePath);
            prepare(*db, m_filePath, m_tracksSync);
            m_connection = std::move(db);
        } catch (const SQLite::Exception& error) {
            if (const auto problem = openingProblem(error))
                throw StorageFailureException({*problem, m_filePath});
            throw;
        }
    }
    return *m_connection;
}

void AppDatabase::close() {
    if (!onOwnWorker())
        waitForWorker();
    if (m_connection && m_depth == 0) {
        try {
            countWrites();
        } catch (...) {
            // A file that cannot take the count now makes the next copy anyway: its mark is unsure.
        }
    }
    std::lock_guard lock(m_openMutex);
    if (m_connection)
        m_changeBase += quint64(sqlite3_total_changes64(m_connection->getHandle())) + 1;
    m_connection.reset();
    m_countsWrites.reset();
    m_changesCounted = 0;
    m_depth = 0;
    m_quietDepth = 0;
}

quint64 AppDatabase::changeCount() {
    SQLite::Database& db = connection();
    return m_changeBase + quint64(sqlite3_total_changes64(db.getHandle()));
}

int AppDatabase::begin() {
    auto& db = connection();
    if (m_depth == 0) {
        // Writes made outside a transaction since the last count are counted on their own first.
        countWrites();
        db.exec("BEGIN IMMEDIATE");
    } else
        db.exec("SAVEPOINT sp" + std::to_string(m_depth));
    return ++m_depth;
}

void AppDatabase::commit(int depth) {
    auto& db = connection();
    if (depth == 1) {
        countWrites();
        db.exec("COMMIT");
    } else
        db.exec("RELEASE sp" + std::to_string(depth - 1));
    m_depth = depth - 1;
}

void AppDatabase::rollback(int depth) noexcept {
    m_depth = depth - 1;
    std::lock_guard lock(m_openMutex);
    if (!m_connection)
        return;
    if (depth == 1) {
        tryExec(*m_connection, "ROLLBACK");
    } else {
        const std::string name = "sp" + std::to_string(depth - 1);
        tryExec(*m_connection, ("ROLLBACK TO " + name).c_str());
        tryExec(*m_connection, ("RELEASE " + name).c_str());
    }
}

void AppDatabase::countsWrites() {
    m_countsWrites = true;
    m_changesCounted = sqlite3_total_changes64(connection().getHandle());
}

void AppDatabase::countWrites() {
    SQLite::Database& db = *m_connection;
    const qint64 changes = sqlite3_total_changes64(db.getHandle());
    if (changes == m_changesCounted)
        return;
    if (!m_countsWrites) {
        SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        query.bind(1, writeCounterTable);
        m_countsWrites = query.executeStep();
    }
    if (*m_countsWrites)
        // Only the first write after a copy moves the count: the copy's mark differs from then on.
        db.exec(std::string("UPDATE ") + quoteIdentifier(writeCounterTable) +
                " SET \"count\" = \"count\" + 1 WHERE \"count\" = \"copied\"");
    m_changesCounted = sqlite3_total_changes64(db.getHandle());
}

void AppDatabase::setQuiet(bool quiet) {
    setSyncQuiet(connection(), quiet);
}

void AppDatabase::ensureLocalContour() {
    // Read first: once the seed rows are there (nearly always) no write lock is needed, so another program
    // holding the file for writing does not hold up the lists.
    {
        std::lock_guard lock(m_transactionMutex);
        if (select(settings()).where(settings().userId == localUserId).one())
            return;
    }
    // The transaction holds the connection, so a second caller waits and then finds the settings row. Seed
    // rows are every device's own and never travel.
    quietly([this] {
        if (select(settings()).where(settings().userId == localUserId).one())
            return;
        const QDateTime now = nowUtc();
        insert(settings(), settingsInsertForm());
        AccountsCompanion cash;
        cash.id = newId();
        cash.name = QStringLiteral("Наличные");
        cash.type = QStringLiteral("cash");
        cash.currencyCode = QStringLiteral("RUB");
        cash.currencySign = QStringLiteral("₽");
        cash.openingMinor = 0;
        cash.color = QStringLiteral("green");
        cash.archived = false;
        cash.sortOrder = 0;
        cash.createdAt = now;
        cash.updatedAt = now;
        insert(accounts(), std::move(cash));
    });
}

void AppDatabase::resetLocalContour() {
    transaction([this] {
        clearRows();
        ensureLocalContour();
    });
}

void AppDatabase::clearRows() {
    transaction([this] {
        const Table* order[] = {
            &planPaymentMarks(), &planPayments(),   &taskMarks(), &tasks(),          &recurringApplications(),
            &transactions(),     &actualBalances(), &budgets(),   &recurringRules(), &categories(),
            &accounts(),         &banks(),          &settings()};
        for (const Table* table : order)
            deleteFrom(*table).run();
        connection().exec("DELETE FROM import_keys");
        clearSyncJournal(connection());
    });
}

QString AppDatabase::newId() const {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QDateTime AppDatabase::nowUtc() const {
    return m_clock->now().toUTC();
}

QString appSupportDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    makeOwnerOnlyFolder(dir);
    return dir;
}

std::unique_ptr<AppDatabase> openAppDatabase(std::shared_ptr<const Clock> clock) {
    return std::make_unique<AppDatabase>(appSupportDir() + QStringLiteral("/vovavev.sqlite"),
                                         std::move(clock));
}

std::unique_ptr<AppDatabase> openAccountDatabase(std::shared_ptr<const Clock> clock) {
    auto database = std::make_unique<AppDatabase>(appSupportDir() + QStringLiteral("/vovavev-account.sqlite"),
                                                  std::move(clock));
    database->setKeepsDeletions(true);
    database->setTracksSync(true);
    return database;
}

} // namespace vovavev
