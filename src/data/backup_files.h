#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QFile;
class QIODevice;
class QWidget;

namespace vovavev {

// A backup file the user chose: its path, so that it is read from disk as it is needed, or its whole text
// when it came from somewhere without one.
struct ChosenBackupFile {
    QString path;
    QByteArray text;
};

// Where backup files come from and go to: the system file dialogs in the program, a fake in tests.
// Both operations finish later (the dialogs are not modal loops of their own); reading failures reach
// the future as exceptions (BackupFileError, or BackupException foreign for a file far larger than any
// backup).
class BackupFiles {
public:
    virtual ~BackupFiles() = default;

    // The chosen file's UTF-8 text, or none when the user cancels.
    virtual QFuture<std::optional<QByteArray>> read(QWidget* parent) = 0;
    // The chosen file, or none when the user cancels; by default its text as read() gives it.
    virtual QFuture<std::optional<ChosenBackupFile>> choose(QWidget* parent);
    // Where the user chooses to save a backup, suggesting the name; none when the user cancels. The
    // caller writes the file (writeBackupFile), so that a large open backup goes there as it is made.
    virtual QFuture<std::optional<QString>> chooseSavePath(QWidget* parent, const QString& suggestedName) = 0;
};

// A file could not be read or written; the message tells the user which and why.
class BackupFileError : public std::runtime_error {
public:
    explicit BackupFileError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The whole file; a file larger than backupFileLimit is refused as foreign before it is read.
QByteArray readBackupFile(const QString& path);
// The file open for reading, refused the same way (BackupFileError naming it when it cannot be opened).
std::unique_ptr<QFile> openBackupFile(const QString& path);
// Through a temporary file renamed into place at the end, so a crash or a full disk never leaves a
// half-written file under that name (an older file of that name stays as it was); readable by its owner
// only. `fill` writes the text a piece at a time and returns false when a write failed. A failure is a
// BackupFileError naming the file and the cause ("на диске нет места" and the folder).
void writeBackupFile(const QString& path, const std::function<bool(QIODevice&)>& fill);
void writeBackupFile(const QString& path, const QByteArray& text);

// What `fill` writes, compressed as one gzip member into `out` as it comes (a .json.gz any archiver
// opens); false when `fill` or a write to `out` failed.
bool writeGzip(QIODevice& out, const std::function<bool(QIODevice&)>& fill);

// Before everything is replaced from a backup, the current data is saved here: "backups" in the
// application-support folder.
QString safetyCopyFolder();
// How many safety copies are kept; older ones are removed.
inline constexpr int safetyCopiesKept = 5;
// Writes the text as a safety copy named by the local date and time of `now`, then removes all but the
// newest safetyCopiesKept copies (other files of the folder are never touched). Returns the file's path.
// The folder and the copies are their owner's alone.
QString writeSafetyCopy(const QString& folder, const QDateTime& now,
                        const std::function<bool(QIODevice&)>& fill);
QString writeSafetyCopy(const QString& folder, const QDateTime& now, const QByteArray& text);

} // namespace vovavev
