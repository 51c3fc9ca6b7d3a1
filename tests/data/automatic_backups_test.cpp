/*
 * Checks when an automatic backup is written, which older copies it removes, what a copy holds
 * while the ledger is being written, and how a failure is told. The tests go through at(), which
 * gives the path of the new copy, or none when no copy was due. Each copy becomes the mark from
 * which later changes are judged, so an expectation depends on the writes and calls before it, and
 * their order matters. One test prepares the plan itself, to hook a write into the middle of the
 * copy.
 */
#include "data/automatic_backups.h"
#include "data/backup_codec.h"
#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "ledger_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <future>

namespace vovavev {
namespace {

using test::LedgerTest;

class AutomaticBackupTest : public LedgerTest {
protected:
    QString folder() { return automaticBackupFolder(db.filePath()); }
    // Sorted by name, so that tests can compare the whole folder with a fixed list.
    QStringList files() { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    std::optional<QString> at(const QDate& day, AutomaticBackupMoment moment) {
        return writeAutomaticBackup(db, day, moment);
    }

    // The day is passed in, so the results don't depend on the clock of the machine.
    const QDate monday{2024, 3, 4};
};

TEST_F(AutomaticBackupTest, OncePerDayOnlyWhenSomethingChanged) {
    const auto start = AutomaticBackupMoment::start;
    const auto close = AutomaticBackupMoment::close;
    db.ensureLocalContour();

    const auto first = at(monday, start);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(*first).fileName(), "vovavev-auto-2024-03-04.json.gz");
    EXPECT_TRUE(lastAutomaticBackup(db).has_value());
    QFile written(*first);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(inflateBackupText(written.readAll()).contains("\"accounts\""));
    // The mask keeps the owner, group and other bits and drops the user bits (0x0700), which tell
    // what the current user may do. Equality therefore also proves that group and others have no
    // access: 0x7000 is left for the folder, 0x6000 for the file.
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QFileInfo(*first).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_FALSE(at(monday, start)) << "today has its copy";
    EXPECT_FALSE(at(monday, close)) << "nothing changed since";
    addCategory("Еда");
    EXPECT_TRUE(at(monday, close)) << "a change: today's copy is made again at close";
    // The copy at Monday's close already holds the new category, so Tuesday gets no file and the
    // list below goes from the 4th straight to the 6th.
    EXPECT_FALSE(at(monday.addDays(1), start)) << "nothing changed since yesterday's";
    transactions.create(expense(cashId(), addCategory("Кафе").id, 100));
    EXPECT_TRUE(at(monday.addDays(2), start));
    // Monday's two copies share one name, so they count once. The filter leaves out the state file
    // kept in the same folder.
    EXPECT_EQ(files().filter(".json"),
              (QStringList{"vovavev-auto-2024-03-04.json.gz", "vovavev-auto-2024-03-06.json.gz"}));
}

TEST_F(AutomaticBackupTest, OldCopiesGoByTheRetentionRuleAndNothingElseIsTouched) {
    db.ensureLocalContour();
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QDate today(2024, 3, 31);
    // One empty file for each day from 2024-03-30 back to 2024-02-20. All are created now, so only
    // the date in the name tells their age.
    for (int i = 1; i <= 40; ++i) {
        QFile copy(
            QDir(folder()).filePath("vovavev-auto-" + today.addDays(-i).toString(Qt::ISODate) + ".json"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    }
    // Names close to that of an automatic copy, with dates far past the retention, and one
    // unrelated file: all three must stay.
    for (const char* other : {"vovavev-before-replace-2020-01-01-00-00-00-000.json",
                              "vovavev-account-auto-2020-01-01.json", "notes.txt"}) {
        QFile file(QDir(folder()).filePath(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(at(today, AutomaticBackupMoment::start));
    // Left are the seven latest days, the 25th to the 31st, and the four Sundays before them: the
    // 24th, 17th, 10th and 3rd. Sunday 25 February is already too old.
    EXPECT_EQ(files(), (QStringList{"notes.txt", "vovavev-account-auto-2020-01-01.json",
                                    "vovavev-auto-2024-03-03.json", "vovavev-auto-2024-03-10.json",
                                    "vovavev-auto-2024-03-17.json", "vovavev-auto-2024-03-24.json",
                                    "vovavev-auto-2024-03-25.json", "vovavev-auto-2024-03-26.json",
                                    "vovavev-auto-2024-03-27.json", "vovavev-auto-2024-03-28.json",
                                    "vovavev-auto-2024-03-29.json", "vovavev-auto-2024-03-30.json",
                                    "vovavev-auto-2024-03-31.json.gz", "vovavev-auto-state",
                                    "vovavev-before-replace-2020-01-01-00-00-00-000.json"}));
}

TEST_F(AutomaticBackupTest, AnyWriteMakesTheNextCopyWhateverItsStamps) {
    db.ensureLocalContour();
    const Category food = addCategory("Еда");
    ASSERT_TRUE(at(monday, AutomaticBackupMoment::start));
    // Stamped before every other row (a clock set back), and no row more or less.
    db.connection().exec(
        "UPDATE categories SET name = 'Продукты', updatedAt = '2001-01-01T00:00:00.000Z' WHERE id = '" +
        food.id.toStdString() + "'");
    const auto copy = at(monday, AutomaticBackupMoment::close);
    ASSERT_TRUE(copy);
    QFile written(*copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(inflateBackupText(written.readAll()).contains("Продукты"));
    EXPECT_FALSE(at(monday, AutomaticBackupMoment::close)) << "nothing written since";

    // A write in a later run of the program, before anything asked for a copy, and a large one counted as
    // one write.
    db.close();
    addCategory("Кафе");
    EXPECT_TRUE(at(monday.addDays(1), AutomaticBackupMoment::start));
    db.transaction([&] {
        for (int i = 0; i < 50; ++i)
            addCategory("Рубрика " + QString::number(i));
    });
    EXPECT_TRUE(at(monday.addDays(2), AutomaticBackupMoment::start));
    // The one copy at start must settle all fifty rows; if any still counted as new, close would
    // make another.
    EXPECT_FALSE(at(monday.addDays(2), AutomaticBackupMoment::close)) << "nothing written since";
}

TEST_F(AutomaticBackupTest, WritesGoOnWhileACopyIsHalfWayAndTheCopyKeepsItsMoment) {
    db.ensureLocalContour();
    AutomaticBackupPlan plan = prepareAutomaticBackup(db, monday, AutomaticBackupMoment::start);
    // Stays false if the write times out or no list named "banks" comes by, so the test can't pass
    // without the write having happened.
    bool wrote = false;
    plan.listDone = [&](const BackupList& list) {
        if (std::string_view(list.name) != "banks")
            return;
        // The database's own connection writes on another thread while the copy holds its read.
        auto write = std::async(std::launch::async, [&] { addCategory("Во время копии"); });
        wrote = write.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // get() rethrows what the writing thread threw, which would otherwise go unnoticed.
        if (wrote)
            write.get();
    };
    const auto copy = writeAutomaticBackup(plan);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(wrote) << "the write waited for the copy";
    QFile written(*copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = inflateBackupText(written.readAll());
    EXPECT_FALSE(text.contains("Во время копии")) << "the copy saw a moment after it began";

    // The copy opens as any backup; the write after its moment makes the next one.
    test::TempDatabase restored;
    // Opened anew, because the first handle has been read to its end.
    QFile again(*copy);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    BackupRepository(restored.db()).restore(again, std::nullopt, BackupMode::replace);
    EXPECT_EQ(BackupRepository(restored.db()).snapshot().categories.size(),
              BackupCodec().open(text).categories.size());
    // The late write must still count as a change although it came before the copy was finished;
    // otherwise it would be in no backup until the next write.
    EXPECT_TRUE(at(monday, AutomaticBackupMoment::close));
}

TEST_F(AutomaticBackupTest, AFailureNamesTheFolderAndTheCause) {
    db.ensureLocalContour();
    // A plain file where the folder should be.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        at(monday, AutomaticBackupMoment::start);
        // Reached only when no exception came; one of another type passes the handler below and
        // fails the test too.
        FAIL() << "written through a file";
    } catch (const BackupFileError& failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("Автоматическая копия не сохранена в папку «%1»: папку нельзя создать")
                      .arg(QDir::toNativeSeparators(folder())));
    }
}

} // namespace
} // namespace vovavev
