#include "data/backup_codec.h"
#include "data/backup_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vovavev;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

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

    ASSERT_TRUE(file.resize(3));
    EXPECT_EQ(readBackupFile(path), QByteArray(3, '\0'));
}

TEST(BackupFiles, WritingReplacesAWholeFileOrLeavesTheOldOneAndNamesTheFileOnFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("копия.json"));
    writeBackupFile(path, "первый");
    writeBackupFile(path, "второй");
    EXPECT_EQ(contents(path), "второй");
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
    QFile other(folder + QStringLiteral("/vovavev-2024-01-01.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const QDateTime start(QDate(2024, 3, 9), QTime(12, 0), Qt::LocalTime);
    QStringList written;
    for (int i = 0; i < 7; ++i)
        written.append(writeSafetyCopy(folder, start.addSecs(i * 61), QByteArray::number(i)));
    EXPECT_EQ(QFileInfo(written.first()).fileName(), "vovavev-before-replace-2024-03-09-12-00-00-000.json");
    EXPECT_EQ(contents(written.last()), "6");

    QStringList expected;
    for (int i = 2; i < 7; ++i)
        expected.append(QFileInfo(written.at(i)).fileName());
    expected.append(QStringLiteral("vovavev-2024-01-01.json"));
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

    // A folder that cannot be made: the copy is refused with a reason.
    QFile blocker(dir.filePath(QStringLiteral("taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writeSafetyCopy(blocker.fileName(), start, "x");
        FAIL() << "written";
    } catch (const BackupFileError& error) {
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("Данные не заменены.")))
            << error.message().toStdString();
    }
}
