/*
 * Checks how a ledger's files land on disk: with which permissions, what a full disk or an
 * unreachable path leaves behind, and which safety copies stay in their folder. The helpers read
 * modes and contents back through stat and QFile, apart from the code under test. ScopedUmask and
 * SmallDisk change state outside the test and undo it in their destructors, so a test creates them
 * before the files they should affect. Failures are compared by message text, so rewording a
 * message in the program breaks these tests.
 */
#include "data/automatic_backups.h"
#include "data/backup_codec.h"
#include "data/backup_files.h"
#include "data/database/app_database.h"
#include "data/operations_csv_file.h"
#include "support/qt_printers.h"
#include "support/scoped_data_home.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vovavev;

namespace {

// A file that cannot be opened gives "<missing>", not an empty array, so it cannot pass for an
// empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The mask 07777 drops the file type and keeps setuid, setgid and sticky beside the nine
// permission bits, so a stray special bit fails a comparison too. The -1 for a failed stat equals
// no mode, so a missing file fails as well.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The usual umask, under which files are made readable by all unless the program says otherwise.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the old one. Under 022 a file asked for as 0666
    // becomes 0644 and a folder asked for as 0777 becomes 0755, so 0600 and 0700 must come from
    // the program.
    ScopedUmask() : m_old(::umask(022)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// A folder on a disk of its own of `kilobytes` (a tmpfs), for a full disk; only where mounting is allowed.
class SmallDisk {
public:
    // The tmpfs is mounted over the temporary folder itself, so paths from filePath() land on it.
    // Without root, or when mount() fails, m_mounted stays false and the caller has to skip.
    explicit SmallDisk(int kilobytes) {
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                                                0, size.c_str()) == 0;
    }
    ~SmallDisk() {
        // Runs before m_dir is destroyed, since a mount point cannot be removed as a folder.
        // MNT_DETACH takes the mount out of the tree even if a file on it is still open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

// A person's whole ledger in plain text once was readable by every local user.
TEST(OwnFiles, TheDataFolderBackupsAndExportsAreTheOwnersAlone) {
    const ScopedUmask umask;
    const test::ScopedDataHome home;
    // A folder left by an older version, open to all.
    QDir().mkpath(home.appDataDir());
    // Qt keeps owner, user, group and other in one hex digit each, so 0x7755 is 0755. The folder
    // exists already, so the 0700 expected below cannot come from creating it.
    QFile::setPermissions(home.appDataDir(), QFileDevice::Permissions(0x7755));
    EXPECT_EQ(appSupportDir(), home.appDataDir());

    // Stays open until the modes are read: SQLite deletes the -wal file when the last connection
    // closes.
    AppDatabase database(appSupportDir() + QStringLiteral("/vovavev.sqlite"));
    database.ensureLocalContour();
    const QString copies = safetyCopyFolder();
    const QString copy = writeSafetyCopy(copies, QDateTime(QDate(2024, 3, 9), QTime(12, 0)), "{}");
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath(QStringLiteral("копия.json"));
    QFile old(backup);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // The old file is 0644, so writing over it must not carry its mode on to the new backup.
    QFile::setPermissions(backup, QFileDevice::Permissions(0x6644));
    writeBackupFile(backup, "{}");
    const QString csv = elsewhere.filePath(QStringLiteral("операции.csv"));
    ASSERT_FALSE(writeOperationsCsv(QList<Operation>(), csv).failure);

    const std::vector<std::pair<QString, int>> expected = {
        {home.appDataDir(), 0700},
        {home.appDataDir() + QStringLiteral("/vovavev.sqlite"), 0600},
        {home.appDataDir() + QStringLiteral("/vovavev.sqlite-wal"), 0600},
        {copies, 0700},
        {copy, 0600},
        {backup, 0600},
        {csv, 0600},
    };
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString();
}

// A full disk once ended in "Unknown error": the message names the cause and the place, and no part of
// the file is left.
TEST(OwnFiles, AFullDiskIsNamedAndLeavesNothingBehind) {
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk can be mounted only with the right to mount";
    // Four times the size of the 64 KiB disk.
    const QByteArray large(256 * 1024, 'x');

    const QString backup = disk.filePath(QStringLiteral("копия.json"));
    try {
        writeBackupFile(backup, large);
        FAIL() << "written";
    } catch (const BackupFileError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Не удалось записать копию в файл «%1»: на диске нет места").arg(backup));
    }

    const QString folder = disk.filePath(QStringLiteral("backups"));
    try {
        writeSafetyCopy(folder, QDateTime(QDate(2024, 3, 9), QTime(12, 0)), large);
        FAIL() << "written";
    } catch (const BackupFileError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Не удалось сохранить текущие данные в папку «%1»: на диске "
                                 "нет места. Ничего не изменено.")
                      .arg(folder));
    }

    Operation operation;
    operation.type = QStringLiteral("expense");
    operation.happenedOn = QStringLiteral("2024-03-09");
    // Even at one byte a letter, 2000 such rows hold 400,000 bytes, far past the disk.
    operation.description = QString(200, u'ж');
    const QString csv = disk.filePath(QStringLiteral("операции.csv"));
    const CsvExportResult result = writeOperationsCsv(QList<Operation>(2000, operation), csv);
    // The CSV export reports failure in its result, where the two backup writers above throw.
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.failure->endsWith(QStringLiteral("на диске нет места")))
        << result.failure->toStdString();
    EXPECT_TRUE(result.failure->contains(csv));

    EXPECT_EQ(QDir(disk.filePath(QString())).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

// The daily copy is written while the program goes on; a disk that fills meanwhile leaves neither a part of
// the compressed copy nor a mark that would count the data as copied.
TEST(OwnFiles, ADailyCopyOnAFullDiskLeavesNoFileAndNoMark) {
    SmallDisk disk(4096);
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk can be mounted only with the right to mount";
    // The database sits on the small disk and the copy's folder is derived from its path, so both
    // compete for the same room.
    AppDatabase database(disk.filePath(QStringLiteral("vovavev.sqlite")));
    database.ensureLocalContour();
    // Names that do not compress, so the copy needs room.
    database.connection().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) INSERT INTO banks "
        "SELECT 'bank-' || i, (SELECT userId FROM settings), hex(randomblob(12)), "
        "'2024-01-01T00:00:00.000Z', "
        "'2024-01-01T00:00:00.000Z', NULL FROM n");
    // Moves the log into the database and cuts it to zero length, so the log does not take up room
    // the copy needs later.
    database.connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // The plan is made while there is room and is used twice, so a failed write must leave it fit
    // for another try.
    const AutomaticBackupPlan plan =
        prepareAutomaticBackup(database, QDate(2024, 3, 9), AutomaticBackupMoment::start);
    const QString folder = automaticBackupFolder(database.filePath());
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile filler(disk.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // Leaves 16 KiB free. The 8000 names hold 12 random bytes each, 96,000 bytes that
        // compression cannot remove, so the copy must run out of room.
        const qint64 room = QStorageInfo(disk.filePath(QString())).bytesAvailable() - 16 * 1024;
        ASSERT_EQ(filler.write(QByteArray(room, 'x')), room);
    }
    try {
        writeAutomaticBackup(plan);
        FAIL() << "written";
    } catch (const BackupFileError& error) {
        EXPECT_EQ(
            error.message(),
            QStringLiteral("Автоматическая копия не сохранена в папку «%1»: на диске нет места").arg(folder));
    }
    // With QDir::Hidden a temporary file whose name starts with a dot is found too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

    // With room again the copy is made whole.
    QFile::remove(disk.filePath(QStringLiteral("filler")));
    const auto copy = writeAutomaticBackup(plan);
    ASSERT_TRUE(copy);
    QFile written(*copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(BackupCodec().open(written.readAll()).banks.size(), 8000u);
}

// One byte over backupFileLimit probes the bound itself. The refusal is a BackupException of kind
// foreign; a path that cannot be opened gives BackupFileError, as the next test shows.
TEST(BackupFiles, AFileFarLargerThanAnyBackupIsRefusedUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: the size is there without the bytes.
    ASSERT_TRUE(file.resize(backupFileLimit + 1));
    file.close();
    try {
        readBackupFile(path);
        FAIL() << "read";
    } catch (const BackupException& error) {
        EXPECT_EQ(error.failure(), BackupFailure::foreign);
    }

    // Shrinks the closed file by its name. The three bytes left are part of the hole and read as
    // zeros, so the reader must not stop at a zero byte.
    ASSERT_TRUE(file.resize(3));
    EXPECT_EQ(readBackupFile(path), QByteArray(3, '\0'));
}

TEST(BackupFiles, WritingReplacesAWholeFileOrLeavesTheOldOneAndNamesTheFileOnFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("копия.json"));
    writeBackupFile(path, "первый");
    writeBackupFile(path, "второй");
    EXPECT_EQ(contents(path), "второй");
    // Exactly one entry: no temporary file stays beside the target after two writes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("копия.json")});

    const QString nowhere = dir.filePath(QStringLiteral("нет/копия.json"));
    try {
        writeBackupFile(nowhere, "текст");
        FAIL() << "written";
    } catch (const BackupFileError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Не удалось записать копию в файл «")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(nowhere)));
    }
    try {
        readBackupFile(nowhere);
        FAIL() << "read";
    } catch (const BackupFileError& error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(nowhere)));
    }
}

TEST(BackupFiles, SafetyCopiesKeepTheFiveNewestAndLeaveOtherFilesAlone) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(folder);
    // Shares the start "vovavev-" with the safety copies but not "before-replace", so clearing old
    // copies by too short a prefix would delete it.
    QFile other(folder + QStringLiteral("/vovavev-2024-01-01.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const QDateTime start(QDate(2024, 3, 9), QTime(12, 0), Qt::LocalTime);
    QStringList written;
    // Steps of 61 seconds give names that differ and sort by time: 12-00-00, 12-01-01, up to
    // 12-06-06.
    for (int i = 0; i < 7; ++i)
        written.append(writeSafetyCopy(folder, start.addSecs(i * 61), QByteArray::number(i)));
    EXPECT_EQ(QFileInfo(written.first()).fileName(), "vovavev-before-replace-2024-03-09-12-00-00-000.json");
    EXPECT_EQ(contents(written.last()), "6");

    QStringList expected;
    // Seven were written and five stay, so those at 0 and 1 are gone.
    for (int i = 2; i < 7; ++i)
        expected.append(QFileInfo(written.at(i)).fileName());
    expected.append(QStringLiteral("vovavev-2024-01-01.json"));
    // The other file was appended last but sorts first, as "2" comes before "b".
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

    // A folder that cannot be made: the copy is refused with a reason.
    QFile blocker(dir.filePath(QStringLiteral("taken")));
    // A plain file where the folder should be stops even root, which missing permissions would
    // not.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writeSafetyCopy(blocker.fileName(), start, "x");
        FAIL() << "written";
    } catch (const BackupFileError& error) {
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("Ничего не изменено.")))
            << error.message().toStdString();
    }
}
