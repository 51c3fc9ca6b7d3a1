/*
 * Checks that AppDatabase upgrades files of versions 1 to 9 to the current schema, and that a
 * failed upgrade or a file of a newer version leaves the old state in place. buildOldFile() writes
 * an old file through a plain SQLite connection, using the current table definitions minus what
 * later versions brought. The first connection() on that path runs the upgrade, so the old file
 * must be complete before it. storedColumns() and declaredColumns() then bring the file and the
 * definitions into one comparable form. A column added to a definition must also be added to the
 * lists given to createWithout(), or the old files would already contain it.
 */
#include "support/temp_database.h"

#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace vovavev {
namespace {

using test::TempDatabase;

// ---- files of older versions, rebuilt from what each upgrade step adds ----

std::string createWithout(const TableInfo& table, std::set<std::string> skipped) {
    // Writes the CREATE TABLE statement of a definition without the named columns. A name in
    // skipped that matches no column is ignored without notice, so a misspelt one leaves the
    // column in. The table constraints are copied whole, whatever is skipped.
    std::string sql = "CREATE TABLE " + quoteIdentifier(table.name) + " (";
    bool first = true;
    for (const auto& column : table.columns) {
        if (skipped.count(column.name))
            continue;
        // first turns false at the first column written, not at the first one declared, so
        // skipping the leading columns leaves no stray comma.
        sql += (first ? "" : ", ") + column.definition();
        first = false;
    }
    for (const char* check : table.constraints)
        sql += std::string(", ") + check;
    return sql + ")";
}

// The shape of budgets before version 6, written out because it differs from the definition by
// more than missing columns: here a category is required, while the upgraded table accepts a
// budget without one.
const char* const oldBudgets =
    "CREATE TABLE \"budgets\" (\"id\" TEXT NOT NULL PRIMARY KEY, \"userId\" TEXT NOT NULL, \"categoryId\" "
    "TEXT NOT "
    "NULL REFERENCES categories (id) ON DELETE RESTRICT, \"limitMinor\" INTEGER NOT NULL, \"createdAt\" TEXT "
    "NOT "
    "NULL, \"updatedAt\" TEXT NOT NULL, \"deletedAt\" TEXT, CHECK (\"limitMinor\" > 0))";

struct OldFile {
    int version;
    bool budgetRows = false;
};

// Builds the whole file in one transaction: tables, indexes, a few rows, then the version number.
// The path must not hold these tables yet, or CREATE TABLE fails. The connection is a plain one,
// so nothing of AppDatabase, such as WAL mode or seeding, touches the file before the test opens
// it.
void buildOldFile(const QString& path, const OldFile& old) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("BEGIN");
    const int v = old.version;
    std::vector<const TableInfo*> tables; // those that get an owner index
    // Creates a table and notes it for the owner index added further down. Tables created by
    // db.exec() directly get none there: settings has none at all, and the old budgets table gets
    // its index by hand.
    auto create = [&](const TableInfo& table, const std::string& sql) {
        db.exec(sql);
        tables.push_back(&table);
    };
    if (v >= 3)
        create(Banks::definition(), Banks::definition().createSql());
    create(Accounts::definition(),
           v >= 3 ? Accounts::definition().createSql()
                  : createWithout(Accounts::definition(), {"currencyCode", "currencySign", "bankId"}));
    create(Categories::definition(), Categories::definition().createSql());
    create(RecurringRules::definition(), RecurringRules::definition().createSql());
    // voidedAt came with version 2 and depositId with version 4, so a file of version 1 lacks
    // both, versions 2 and 3 lack depositId, and later ones have the full table.
    create(Transactions::definition(),
           v >= 4   ? Transactions::definition().createSql()
           : v >= 2 ? createWithout(Transactions::definition(), {"depositId"})
                    : createWithout(Transactions::definition(), {"voidedAt", "depositId"}));
    if (v >= 6) {
        create(Budgets::definition(), Budgets::definition().createSql());
    } else {
        db.exec(oldBudgets);
        if (v == 5)
            db.exec("ALTER TABLE budgets ADD COLUMN \"currencyCode\" TEXT NOT NULL DEFAULT 'RUB'");
        db.exec("CREATE INDEX idx_budgets_user ON budgets (userId)");
    }
    create(RecurringApplications::definition(), RecurringApplications::definition().createSql());
    // No version creates import_keys here, so the insert into it after the upgrade relies on the
    // upgrade having made that table.
    db.exec(v >= 10 ? Settings::definition().createSql()
                    : createWithout(Settings::definition(), {"updatedAt"}));
    create(ActualBalances::definition(), createWithout(ActualBalances::definition(), {}));
    if (v >= 7) {
        create(Tasks::definition(), Tasks::definition().createSql());
        create(TaskMarks::definition(), v >= 8
                                            ? TaskMarks::definition().createSql()
                                            : createWithout(TaskMarks::definition(), {"vacated", "pinned"}));
    }
    if (v >= 9) {
        create(PlanPayments::definition(), PlanPayments::definition().createSql());
        create(PlanPaymentMarks::definition(), PlanPaymentMarks::definition().createSql());
    }
    for (const TableInfo* table : tables)
        db.exec(table->ownerIndexSql());
    // Passes over an index whose table does not exist in this version yet. The one on budgets is
    // also passed over before version 6, because that table still has its old shape and gets the
    // matching older index below.
    for (const auto& index : liveIndexes()) {
        const std::string table = index.table;
        if ((table == "plan_payment_marks" && v < 9) || (table == "task_marks" && v < 7) ||
            (table == "budgets" && v < 6))
            continue;
        db.exec(index.createSql());
    }
    if (v < 5)
        db.exec("CREATE UNIQUE INDEX budgets_live_category ON budgets (\"categoryId\") WHERE \"deletedAt\" "
                "IS NULL");
    if (v == 5)
        db.exec("CREATE UNIQUE INDEX budgets_live_category_currency ON budgets (\"categoryId\", "
                "\"currencyCode\") "
                "WHERE \"deletedAt\" IS NULL");

    const std::string stamp = "'2024-05-01T10:20:30.481Z'";
    // The values differ from the seeded ones, system and true, so finding the theme dark after the
    // upgrade shows that this row was kept and not seeded anew.
    db.exec("INSERT INTO settings (userId, theme, showKopecks) VALUES ('" + localUserId.toStdString() +
            "', 'dark', 0)");
    db.exec(
        "INSERT INTO accounts (id, userId, name, type, openingMinor, color, archived, sortOrder, createdAt, "
        "updatedAt) VALUES ('acc', '" +
        localUserId.toStdString() + "', 'Кошелёк', 'cash', 1500, 'green', 0, 0, " + stamp + ", " + stamp +
        ")");
    db.exec(
        "INSERT INTO categories (id, userId, name, kind, color, iconKey, sortOrder, createdAt, updatedAt) "
        "VALUES ('cat', 'u', 'Еда', 'expense', 'red', 'food', 0, " +
        stamp + ", " + stamp + ")");
    // A second category is needed for the budget rows: up to version 4 a unique index allows one
    // live budget per category, so b-cat and b-cat2 cannot share one.
    db.exec(
        "INSERT INTO categories (id, userId, name, kind, color, iconKey, sortOrder, createdAt, updatedAt) "
        "VALUES ('cat2', 'u', 'Дом', 'expense', 'red', 'home', 1, " +
        stamp + ", " + stamp + ")");
    db.exec(
        "INSERT INTO transactions (id, userId, type, accountId, categoryId, amountMinor, happenedOn, "
        "happenedMinute, description, createdAt, updatedAt) VALUES ('tx', 'u', 'expense', 'acc', 'cat', 250, "
        "'2024-05-01', 600, 'хлеб', " +
        stamp + ", " + stamp + ")");
    if (old.budgetRows) {
        for (const char* category : {"cat", "cat2"})
            db.exec(
                std::string("INSERT INTO budgets (id, userId, categoryId, limitMinor, createdAt, updatedAt) "
                            "VALUES ('b-") +
                category + "', 'u', '" + category + "', 1000, " + stamp + ", " + stamp + ")");
    }
    if (v >= 7) {
        db.exec(
            "INSERT INTO tasks (id, userId, title, schedule, startOn, createdAt, updatedAt) VALUES ('task', "
            "'u', 'Полить цветы', 'daily', '2024-05-01', " +
            stamp + ", " + stamp + ")");
        db.exec("INSERT INTO task_marks (id, userId, taskId, day, done, createdAt, updatedAt) VALUES "
                "('mark', 'u', "
                "'task', '2024-05-01', 1, " +
                stamp + ", " + stamp + ")");
    }
    // The version number lies in the file header and is covered by the transaction, so it is
    // committed together with the schema it describes.
    db.exec("PRAGMA user_version = " + std::to_string(v));
    db.exec("COMMIT");
}

// ---- what an opened file holds ----

struct ColumnShape {
    std::string type;
    bool notNull;
    std::string defaultSql;
    bool operator==(const ColumnShape&) const = default;
};

// Keyed by name, so the order of columns does not matter; an upgrade appends columns that a new
// file has in the middle. A missing table gives an empty map, and a column without a default gives
// an empty text.
std::map<std::string, ColumnShape> storedColumns(SQLite::Database& db, const std::string& table) {
    std::map<std::string, ColumnShape> out;
    SQLite::Statement info(db, "PRAGMA table_info(" + quoteIdentifier(table) + ")");
    while (info.executeStep())
        out[info.getColumn("name").getString()] = {info.getColumn("type").getString(),
                                                   info.getColumn("notnull").getInt() != 0,
                                                   info.getColumn("dflt_value").getString()};
    return out;
}

std::map<std::string, ColumnShape> declaredColumns(const TableInfo& table) {
    std::map<std::string, ColumnShape> out;
    for (const auto& c : table.columns)
        out[c.name] = {(c.kind == ColumnKind::integer || c.kind == ColumnKind::flag) ? "INTEGER" : "TEXT",
                       !c.nullable, c.defaultSql ? c.defaultSql : ""};
    return out;
}

// SQLite lists the indexes it makes itself for keys with a null sql, so the condition leaves those
// with a CREATE INDEX statement.
std::set<std::string> storedIndexes(SQLite::Database& db) {
    std::set<std::string> out;
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    while (query.executeStep())
        out.insert(query.getColumn(0).getString());
    return out;
}

// Reads the version through a separate read-only connection. Going through AppDatabase would start
// the upgrade whose absence is being checked.
int userVersion(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

TEST(Migration, EveryOlderVersionUpgradesToTheCurrentSchema) {
    const std::vector<OldFile> files = {{1, true}, {2, true}, {3, false}, {4, true}, {4, false},
                                        {5, true}, {6},       {7},        {8},       {9}};
    for (const auto& old : files) {
        SCOPED_TRACE("version " + std::to_string(old.version) + (old.budgetRows ? " with budgets" : ""));
        TempDatabase temp;
        buildOldFile(temp.path(), old);
        auto& db = temp.db();
        // The upgrade runs inside this call, as the file is not opened before it.
        auto& c = db.connection();

        EXPECT_EQ(c.execAndGet("PRAGMA user_version").getInt(), AppDatabase::schemaVersion);
        EXPECT_EQ(c.execAndGet("PRAGMA foreign_keys").getInt(), 1);
        for (const TableInfo* table : allTables())
            EXPECT_EQ(storedColumns(c, table->name), declaredColumns(*table)) << table->name;

        const auto indexes = storedIndexes(c);
        for (const auto& index : liveIndexes())
            EXPECT_TRUE(indexes.count(index.name)) << index.name;
        EXPECT_FALSE(indexes.count("budgets_live_category"));
        EXPECT_FALSE(indexes.count("budgets_live_category_currency"));
        // Tables made by an upgrade get no owner index.
        EXPECT_EQ(indexes.count("idx_budgets_user"), old.version >= 6 ? 1u : 0u);
        // The owner index therefore tells who made a table. From a version 7 file, tasks brings
        // its index along, while plan_payments is made by the upgrade and has none.
        EXPECT_EQ(indexes.count("idx_tasks_user"), old.version >= 7 ? 1u : 0u);
        EXPECT_EQ(indexes.count("idx_plan_payments_user"), old.version >= 9 ? 1u : 0u);
        EXPECT_TRUE(indexes.count("idx_transactions_user"));
        {
            // The check gives a row for each broken reference, so no row means none. The braces
            // finalize the statement before the reopening below, since an open one would keep the
            // connection from closing.
            SQLite::Statement broken(c, "PRAGMA foreign_key_check");
            EXPECT_FALSE(broken.executeStep()) << "a reference points nowhere";
        }

        // Old rows read back through the declarations, whatever order the columns now stand in.
        const auto accounts = db.select(db.accounts()).all();
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0].name, QStringLiteral("Кошелёк"));
        EXPECT_EQ(accounts[0].openingMinor, 1500);
        EXPECT_EQ(accounts[0].currencyCode, QStringLiteral("RUB"));
        EXPECT_EQ(accounts[0].currencySign, QStringLiteral("₽"));
        EXPECT_EQ(accounts[0].bankId, std::nullopt);
        const auto op = *db.select(db.transactions()).one();
        EXPECT_EQ(op.description, QStringLiteral("хлеб"));
        EXPECT_EQ(op.amountMinor, 250);
        EXPECT_EQ(op.voidedAt, std::nullopt);
        EXPECT_EQ(op.depositId, std::nullopt);
        EXPECT_EQ(op.happenedMinute, 600);
        if (old.version <= 5) {
            EXPECT_EQ(db.select(db.budgets()).count(), 0) << "old budgets are discarded";
        }
        if (old.version == 7) {
            const auto mark = *db.select(db.taskMarks()).one();
            EXPECT_TRUE(mark.done);
            EXPECT_FALSE(mark.vacated);
            EXPECT_FALSE(mark.pinned);
        }

        // The settings row exists, so seeding adds nothing; new rows fit the new columns and tables.
        db.ensureLocalContour();
        EXPECT_EQ(db.select(db.accounts()).count(), 1);
        EXPECT_EQ(db.select(db.settings()).one()->theme, QStringLiteral("dark"));
        EXPECT_EQ(db.select(db.settings()).one()->updatedAt, std::nullopt) << "no theme was chosen since";
        const auto now = db.nowUtc();
        // The budget names no category, which the old table would have refused, so this also shows
        // that the table was replaced and not just extended.
        db.insert(db.budgets(), {.id = QStringLiteral("b"),
                                 .currencyCode = QStringLiteral("RUB"),
                                 .limitMinor = 100,
                                 .createdAt = now,
                                 .updatedAt = now});
        db.insert(db.planPaymentMarks(), {.id = QStringLiteral("pm"),
                                          .paymentId = QStringLiteral("p"),
                                          .day = QStringLiteral("2024-05-01"),
                                          .createdAt = now,
                                          .updatedAt = now});
        db.update(db.transactions()).set({.depositId = QStringLiteral("acc"), .voidedAt = now}).run();
        EXPECT_EQ(db.connection().exec("INSERT INTO import_keys VALUES ('acc', 'F-1', 't')"), 1);

        // A second opening finds nothing to do.
        temp.reopen();
        EXPECT_EQ(temp->connection().execAndGet("PRAGMA user_version").getInt(), AppDatabase::schemaVersion);
        EXPECT_EQ(temp->select(temp->transactions()).one()->voidedAt, now);
    }
}

TEST(Migration, VersionSixGetsPlanTablesWithBothFlags) {
    TempDatabase temp;
    buildOldFile(temp.path(), {6});
    auto& c = temp->connection();
    for (const char* table : {"tasks", "task_marks", "plan_payments", "plan_payment_marks"})
        EXPECT_TRUE(c.tableExists(table)) << table;
    EXPECT_EQ(storedColumns(c, "task_marks"), declaredColumns(TaskMarks::definition()));
}

TEST(Migration, AFailedUpgradeLeavesTheFileAtItsVersion) {
    TempDatabase temp;
    buildOldFile(temp.path(), {1});
    {
        // A column that step U3 will try to add again.
        SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READWRITE);
        // This makes the upgrade fail midway: from version 1 the step that adds voidedAt succeeds
        // first, and then adding currencySign hits a duplicate column.
        db.exec("ALTER TABLE accounts ADD COLUMN currencySign TEXT");
    }
    EXPECT_THROW(temp->connection(), SQLite::Exception);
    EXPECT_THROW(temp->ensureLocalContour(), SQLite::Exception); // the next statement tries again
    // The version and the two checks on banks and voidedAt belong together: the step that had
    // succeeded is undone too, so the steps form one transaction and a retry starts again from
    // version 1.
    EXPECT_EQ(userVersion(temp.path()), 1);
    {
        SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READONLY);
        EXPECT_FALSE(db.tableExists("banks")) << "U3 rolled back";
        EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "delete") << "the journal mode stays";
        EXPECT_EQ(storedColumns(db, "transactions").count("voidedAt"), 0u) << "U2 rolled back";
    }

    {
        SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("ALTER TABLE accounts DROP COLUMN currencySign");
    }
    // The same object succeeds once the obstacle is gone, so a failed opening must not be kept as
    // a lasting state.
    EXPECT_EQ(temp->connection().execAndGet("PRAGMA user_version").getInt(), AppDatabase::schemaVersion);
    EXPECT_EQ(temp->select(temp->accounts()).one()->currencySign, QStringLiteral("₽"));
}

TEST(Migration, AFileOfANewerVersionIsRefusedAndUntouched) {
    TempDatabase temp;
    {
        SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE future (x TEXT)");
        db.exec("INSERT INTO future VALUES ('keep')");
        db.exec("PRAGMA user_version = " + std::to_string(AppDatabase::schemaVersion + 1));
    }
    QFile file(temp.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read after the plain connection has closed, so the bytes are final. They are compared again
    // after temp->close(), when a write held back until closing would show.
    const QByteArray before = file.readAll();
    file.close();

    try {
        temp->connection();
        ADD_FAILURE() << "a file of a newer version was opened";
    } catch (const StorageFailureException& e) {
        EXPECT_EQ(e.failure(), (StorageFailure{StorageProblem::newerVersion, temp.path()}));
    }
    EXPECT_THROW(temp->ensureLocalContour(), StorageFailureException);
    temp->close();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("-wal")));
    EXPECT_EQ(userVersion(temp.path()), AppDatabase::schemaVersion + 1);
}

} // namespace
} // namespace vovavev
