/*
 * Exercises the application database on real files: lazy opening, seeding, resetting and clearing,
 * transactions, work on the worker thread, and the reports given when a file can't be used. Most
 * tests take a TempDatabase, call ensureLocalContour to open the file and add the seed rows, and
 * then count or read rows. Totals therefore include the seeded cash account. The failure tests
 * prepare a bad file or folder themselves, expect a StorageFailureException with the problem and
 * the place, and check that nothing on disk changed.
 */
#include "data/storage_failure.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <SQLiteCpp/Statement.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace vovavev {
namespace {

using test::TempDatabase;

// The text is put into the SQL as it stands, so a caller may add a WHERE clause after the table
// name. That suits the fixed strings used here, not outside input.
qint64 countRows(AppDatabase& db, const char* table) {
    return db.connection().execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt64();
}

// A valid account apart from the name, which callers choose, sometimes so that the store refuses
// it. The id is new on each call, so several accounts can be inserted side by side.
AccountsCompanion cardAccount(AppDatabase& db, const QString& name) {
    AccountsCompanion a;
    a.id = db.newId();
    a.name = name;
    a.type = QStringLiteral("card");
    a.openingMinor = 0;
    a.color = QStringLiteral("blue");
    a.sortOrder = 1;
    a.createdAt = db.nowUtc();
    a.updatedAt = db.nowUtc();
    return a;
}

TEST(AppDatabase, OpensLazilyAndCreatesTheFileOnTheFirstStatement) {
    TempDatabase temp;
    // Creating the object must not touch the disk; the file comes with the first use of the
    // connection.
    EXPECT_FALSE(QFileInfo::exists(temp.path()));
    temp->ensureLocalContour();
    EXPECT_TRUE(QFileInfo::exists(temp.path()));
    auto& c = temp->connection();
    EXPECT_EQ(c.execAndGet("PRAGMA user_version").getInt(), AppDatabase::schemaVersion);
    // SQLite keeps this setting per connection, not in the file, so it has to be switched on each
    // time the database is opened.
    EXPECT_EQ(c.execAndGet("PRAGMA foreign_keys").getInt(), 1);
    EXPECT_EQ(c.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(c.execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
}

TEST(AppDatabase, SeedsTheSettingsRowAndTheCashAccount) {
    TempDatabase temp;
    auto& db = temp.db();
    db.ensureLocalContour();

    const auto settings = db.select(db.settings()).all();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0], (SettingsRow{localUserId, QStringLiteral("system"), true}));

    const auto accounts = db.select(db.accounts()).all();
    ASSERT_EQ(accounts.size(), 1u);
    const AccountRow& cash = accounts[0];
    // The form of a random UUID: the third group starts with 4 for the version, the fourth with 8,
    // 9, a or b for the variant.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(cash.id)
                    .hasMatch())
        << cash.id.toStdString();
    // The id is random and is taken from the row itself; all other columns are compared with fixed
    // values. The values go by position and must follow the order of AccountRow's fields.
    const AccountRow expected{cash.id,
                              localUserId,
                              QStringLiteral("Наличные"),
                              QStringLiteral("cash"),
                              QStringLiteral("RUB"),
                              QStringLiteral("₽"),
                              std::nullopt,
                              0,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              QStringLiteral("green"),
                              false,
                              0,
                              TempDatabase::defaultNow(),
                              TempDatabase::defaultNow(),
                              std::nullopt};
    EXPECT_EQ(cash, expected);

    db.ensureLocalContour(); // a second run finds the settings row and adds nothing
    EXPECT_EQ(countRows(db, "accounts"), 1);
    EXPECT_EQ(countRows(db, "settings"), 1);
}

// Three callers seed at about the same time: a thread of its own, the database's worker and the
// test's thread. If the check for existing rows and the insert were not one step, two of them
// could both find nothing and add an account each.
TEST(AppDatabase, ConcurrentSeedRunsInsertOneCashAccount) {
    for (int round = 0; round < 5; ++round) {
        TempDatabase temp;
        auto& db = temp.db();
        db.connection(); // open first, so both threads race on the seed and not on the creation
        std::atomic<bool> go{false};
        std::exception_ptr failure;
        // Spins until go is set, so that it starts as close as possible to the call on the test's
        // thread.
        std::thread other([&] {
            while (!go) {
            }
            try {
                db.ensureLocalContour();
            } catch (...) {
                // An exception leaving a std::thread would end the whole program, so it is kept
                // here and looked at after join(), when the other thread can no longer write to
                // it.
                failure = std::current_exception();
            }
        });
        auto onWorker = db.run([&db] { db.ensureLocalContour(); });
        go = true;
        db.ensureLocalContour();
        other.join();
        // Rethrows what the worker's task threw, so an error there fails the test too.
        onWorker.waitForFinished();
        EXPECT_FALSE(failure);
        EXPECT_EQ(countRows(db, "accounts"), 1);
        EXPECT_EQ(countRows(db, "settings"), 1);
    }
}

TEST(AppDatabase, AnotherProgramHoldingTheWriteLockDoesNotHoldUpReading) {
    TempDatabase temp;
    temp->ensureLocalContour();
    temp->close();

    // Another program is in the middle of a write.
    SQLite::Database other(temp.path().toStdString(), SQLite::OPEN_READWRITE);
    // Takes the write lock at once, and the update that changes nothing keeps a write in progress
    // until the ROLLBACK. In WAL mode readers can go on beside it.
    other.exec("BEGIN IMMEDIATE");
    other.exec("UPDATE accounts SET \"name\" = \"name\"");

    AppDatabase& db = temp.reopen();
    // The seed rows are there: no write lock is asked for, so neither a wait nor SQLITE_BUSY.
    db.connection().setBusyTimeout(0);
    EXPECT_NO_THROW(db.ensureLocalContour());
    EXPECT_EQ(countRows(db, "accounts"), 1);
    other.exec("ROLLBACK");
}

TEST(AppDatabase, ResetLeavesOnlyNewSeedRows) {
    TempDatabase temp;
    auto& db = temp.db();
    db.ensureLocalContour();
    const QString oldCash = db.select(db.accounts()).one()->id;
    BanksCompanion bank;
    bank.id = db.newId();
    bank.name = QStringLiteral("Банк");
    bank.createdAt = db.nowUtc();
    bank.updatedAt = db.nowUtc();
    db.insert(db.banks(), bank);
    auto card = cardAccount(db, QStringLiteral("Карта"));
    // Ties the card to the bank, so the reset must remove the account before the bank it refers
    // to.
    card.bankId = bank.id.value();
    db.insert(db.accounts(), card);
    db.connection().exec("UPDATE settings SET theme = 'dark'");

    db.resetLocalContour();

    const auto accounts = db.select(db.accounts()).all();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, QStringLiteral("Наличные"));
    // A new id shows that the cash account was created afresh and not merely kept.
    EXPECT_NE(accounts[0].id, oldCash);
    EXPECT_EQ(db.select(db.settings()).one()->theme, QStringLiteral("system"));
    EXPECT_EQ(countRows(db, "banks"), 0);
}

TEST(AppDatabase, ClearRowsEmptiesEveryTableInReferenceOrder) {
    TempDatabase temp;
    auto& db = temp.db();
    db.ensureLocalContour();
    // One row in each table that refers to another, so a wrong order would fail on a reference.
    const auto now = db.nowUtc();
    const QString cash = db.select(db.accounts()).one()->id;
    CategoriesCompanion category;
    category.id = db.newId();
    category.name = QStringLiteral("Еда");
    category.kind = QStringLiteral("expense");
    category.color = QStringLiteral("red");
    category.iconKey = QStringLiteral("food");
    category.sortOrder = 0;
    category.createdAt = now;
    category.updatedAt = now;
    db.insert(db.categories(), category);
    TransactionsCompanion t;
    t.id = db.newId();
    t.type = QStringLiteral("expense");
    t.accountId = cash;
    t.categoryId = category.id.value();
    t.amountMinor = 100;
    t.happenedOn = QStringLiteral("2024-05-01");
    t.happenedMinute = 600;
    t.createdAt = now;
    t.updatedAt = now;
    db.insert(db.transactions(), t);
    ActualBalancesCompanion counted;
    counted.id = db.newId();
    counted.accountId = cash;
    counted.day = QStringLiteral("2024-05-01");
    counted.actualMinor = 5;
    counted.createdAt = now;
    counted.updatedAt = now;
    db.insert(db.actualBalances(), counted);

    db.clearRows();
    // Goes through the list the program itself keeps, so a table added there later is covered
    // without a change here; import_keys is checked separately.
    for (const TableInfo* table : allTables())
        EXPECT_EQ(countRows(db, table->name), 0) << table->name;
    EXPECT_EQ(countRows(db, "import_keys"), 0);
    // The schema stays: import_keys and the four tables of the exchange too.
    EXPECT_EQ(countRows(db, "sqlite_master WHERE type = 'table'"), 18);
}

TEST(AppDatabase, TransactionCommitsOrRollsBackAsAWhole) {
    TempDatabase temp;
    auto& db = temp.db();
    db.ensureLocalContour();

    // The block's return value comes back through transaction().
    const int inserted = db.transaction([&] {
        db.insert(db.accounts(), cardAccount(db, QStringLiteral("Первая")));
        return 1;
    });
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(countRows(db, "accounts"), 2);

    EXPECT_THROW(db.transaction([&] {
        // Valid by itself, but the next insert is refused for its 41-character name, so this one
        // must vanish with it and the count stay at 2.
        db.insert(db.accounts(), cardAccount(db, QStringLiteral("Вторая")));
        db.insert(db.accounts(), cardAccount(db, QString(41, QLatin1Char('x')))); // too long: refused
    }),
                 SQLite::Exception);
    EXPECT_EQ(countRows(db, "accounts"), 2);

    // The connection is usable again after a rollback.
    db.insert(db.accounts(), cardAccount(db, QStringLiteral("Третья")));
    EXPECT_EQ(countRows(db, "accounts"), 3);
}

TEST(AppDatabase, NestedTransactionsUseSavepoints) {
    TempDatabase temp;
    auto& db = temp.db();
    db.ensureLocalContour();

    db.transaction([&] {
        db.insert(db.accounts(), cardAccount(db, QStringLiteral("Внешняя")));
        // The inner exception is caught here, inside the outer block, so the outer transaction
        // goes on and keeps what it wrote before.
        EXPECT_THROW(db.transaction([&] {
            db.insert(db.accounts(), cardAccount(db, QStringLiteral("Внутренняя")));
            throw std::runtime_error("inner block fails");
        }),
                     std::runtime_error);
        // Only the inner block is undone; a later inner block commits with the outer one.
        db.transaction([&] { db.insert(db.accounts(), cardAccount(db, QStringLiteral("Ещё одна"))); });
    });
    QStringList names;
    for (const auto& a : db.select(db.accounts()).orderBy(db.accounts().name.asc()).all())
        names << a.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Внешняя"), QStringLiteral("Ещё одна"),
                                  QStringLiteral("Наличные")}));

    // An inner failure that escapes the outer block undoes everything.
    EXPECT_THROW(db.transaction([&] {
        db.insert(db.accounts(), cardAccount(db, QStringLiteral("Пропадёт")));
        // Not caught in the outer block this time: the exception leaves both levels, and the
        // account added before it goes too. The count stays at 3, the cash account and the two
        // kept above.
        db.transaction([&] { throw std::runtime_error("escapes"); });
    }),
                 std::runtime_error);
    EXPECT_EQ(countRows(db, "accounts"), 3);
}

TEST(AppDatabase, RunExecutesOnTheWorkerAndPassesErrorsOn) {
    TempDatabase temp;
    auto& db = temp.db();
    const auto caller = std::this_thread::get_id();
    // The block returns a value, which arrives through the future; result() waits for it and would
    // rethrow an error.
    auto future = db.run([&db, caller] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        db.ensureLocalContour();
        return db.select(db.accounts()).count();
    });
    EXPECT_EQ(future.result(), 1);

    auto failing = db.run([&db] {
        db.insert(db.accounts(), cardAccount(db, QString())); // empty name: refused by the store
    });
    EXPECT_THROW(failing.waitForFinished(), SQLite::Exception);
}

TEST(AppDatabase, CloseAndReopenKeepTheData) {
    TempDatabase temp;
    temp->ensureLocalContour();
    temp->insert(temp->accounts(), cardAccount(temp.db(), QStringLiteral("Карта")));
    temp->close();
    // The reopening is evaluated before the argument, so temp->accounts() already belongs to the
    // new object. The two rows are the seeded cash account and the card.
    EXPECT_EQ(temp.reopen().select(temp->accounts()).count(), 2);
}

TEST(AppDatabase, NewIdsAreLowerCaseVersion4WithoutBraces) {
    TempDatabase temp;
    const QString a = temp->newId();
    EXPECT_EQ(a.size(), 36);
    EXPECT_EQ(a, a.toLower());
    // Index 14 is the first character of the third group: eight digits, a hyphen, four digits and
    // a hyphen come before it. With 32 digits and four hyphens the length is 36.
    EXPECT_EQ(a[14], QLatin1Char('4'));
    EXPECT_NE(a, temp->newId());
}

// Gives a fixed marker for a path that can't be read, so a place that is missing or is a folder
// can still be compared before and after.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held. A failed ASSERT leaves just this helper, not the test that
// called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Whatever is wrong, the failure names the problem and the place, and leaves the file as it was.
TEST(AppDatabase, AFileThatCannotBeOpenedIsReportedAndLeftUntouched) {
    struct Case {
        const char* name;
        // Runs before the database object exists and may leave files in the given folder; the
        // listing taken afterwards includes them.
        std::function<QString(const QString& dir)> prepare; // gives the data file's path
        StorageProblem problem;
        // True when the report must name the folder that holds the data file and not the file
        // itself.
        bool folderIsThePlace;
    };
    const Case cases[] = {
        {"text in place of a database",
         [](const QString& dir) {
             const QString path = dir + "/vovavev.sqlite";
             writeFile(path, QByteArray("Это не база данных, а просто текст.\n").repeated(200));
             return path;
         },
         StorageProblem::damaged, false},
        {"a database whose header is overwritten",
         [](const QString& dir) {
             const QString path = dir + "/vovavev.sqlite";
             {
                 // The inner scope closes the database before its bytes are read, so the file is
                 // complete and no connection is left on it.
                 AppDatabase db(path);
                 db.ensureLocalContour();
             }
             QByteArray bytes = contentsOf(path);
             // An SQLite file starts with a fixed 16-byte signature. Overwriting just that leaves
             // the pages in place, but the file is no longer recognised as a database.
             bytes.replace(0, 16, QByteArray(16, 'x'));
             writeFile(path, bytes);
             return path;
         },
         StorageProblem::damaged, false},
        {"a file where the data folder should be",
         [](const QString& dir) {
             // An ordinary file takes the name the folder needs, so the folder can't be made, and
             // the file's content must survive the attempt.
             writeFile(dir + "/vovavev", "keep me");
             return dir + "/vovavev/vovavev.sqlite";
         },
         StorageProblem::noFolderAccess, true},
        {"a folder that cannot be made",
         [](const QString&) { return QStringLiteral("/proc/self/vovavev/x.sqlite"); },
         StorageProblem::noFolderAccess, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = c.prepare(dir.path());
        const QString place = c.folderIsThePlace ? QFileInfo(path).absolutePath() : path;
        const QByteArray before = contentsOf(place);
        const QStringList filesBefore =
            QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        AppDatabase db(path);
        // The second attempt must fail in the same way: a failed opening may not leave a half-open
        // connection that later calls would take for a good one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                db.ensureLocalContour();
                ADD_FAILURE() << "opened";
            } catch (const StorageFailureException& error) {
                EXPECT_EQ(error.failure(), (StorageFailure{c.problem, place}));
                // The helper has to find the same failure in a bare exception pointer, the form in
                // which errors from other threads arrive.
                EXPECT_EQ(storageFailureOf(std::current_exception()), error.failure());
            }
        }
        // Closing comes before the comparison, so that files written on closing would be noticed
        // as well.
        db.close();
        EXPECT_EQ(contentsOf(place), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), filesBefore)
            << "no journal or other file beside it";
    }
}

TEST(AppDatabase, AFileThatCannotBeWrittenIsReportedBeforeAnyWrite) {
    // Permission bits don't stop the superuser, so the file would open for writing and the test
    // would fail for no reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes any file";
    TempDatabase temp;
    temp->ensureLocalContour();
    temp->close();
    QFile(temp.path()).setPermissions(QFileDevice::ReadOwner);
    const QByteArray before = contentsOf(temp.path());
    // A second object on the same path, made after the first was closed and the file became
    // read-only, so it has to open the file under the new permissions.
    AppDatabase db(temp.path());
    try {
        db.ensureLocalContour();
        ADD_FAILURE() << "opened";
    } catch (const StorageFailureException& error) {
        EXPECT_EQ(error.failure(), (StorageFailure{StorageProblem::noFileAccess, temp.path()}));
    }
    EXPECT_EQ(contentsOf(temp.path()), before);
}

TEST(StorageErrorText, NamesTheProblemAndTheFolder) {
    const auto text = [](int code) {
        // Wraps a result code in the exception SQLiteCpp would throw, so the wording can be
        // checked without a full disk or a real lock.
        return storageErrorText(std::make_exception_ptr(SQLite::Exception("failed", code)));
    };
    EXPECT_TRUE(text(SQLITE_FULL).startsWith("на диске нет места (папка данных "))
        << text(SQLITE_FULL).toStdString();
    EXPECT_TRUE(text(SQLITE_FULL).contains(appSupportDir()));
    EXPECT_TRUE(text(SQLITE_BUSY).startsWith("файл данных занят другой программой"));
    EXPECT_TRUE(text(SQLITE_IOERR).startsWith("ошибка записи в файл данных"));
    EXPECT_EQ(storageErrorText(std::make_exception_ptr(
                  StorageFailureException({StorageProblem::damaged, QStringLiteral("/d/vovavev.sqlite")}))),
              "файл данных повреждён (/d/vovavev.sqlite)");
    // Errors that have nothing to do with storage give no failure, so callers can tell them apart.
    EXPECT_EQ(storageFailureOf(std::make_exception_ptr(std::runtime_error("other"))), std::nullopt);
}

TEST(AppDatabase, FilesLieInTheApplicationSupportFolder) {
    EXPECT_TRUE(appSupportDir().endsWith(QStringLiteral("/vovavev")));
    // The path is known without opening anything. The account database has a file of its own in
    // the same folder, so the two never share rows.
    EXPECT_EQ(openAppDatabase()->filePath(), appSupportDir() + QStringLiteral("/vovavev.sqlite"));
    EXPECT_EQ(openAccountDatabase()->filePath(), appSupportDir() + QStringLiteral("/vovavev-account.sqlite"));
}

} // namespace
} // namespace vovavev
