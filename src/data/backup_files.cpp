/*
 * Reads backup files under a size limit, writes them through callbacks that stream their content,
 * and keeps a rotating set of safety copies. Writers take a fill function that gets a device and
 * returns false on failure, so a large text can go out in pieces; the overloads taking a byte
 * array wrap it in such a function. Both file writers go through writeOwnerOnlyFile, whose
 * returned reason becomes a BackupFileError, while an oversized input file is a BackupException
 * foreign. Compression is a separate layer: writeGzip wraps any device and can itself be used
 * inside a fill function.
 */
#include "data/backup_files.h"

#include "data/backup_codec.h"
#include "data/database/app_database.h"
#include "data/owner_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>
#include <zlib.h>

namespace vovavev {

namespace {

// Used both to name new copies and to recognise old ones for removal. If it changes, copies saved
// under the earlier prefix no longer match and stay on disk.
const QString safetyCopyPrefix = QStringLiteral("vovavev-before-replace-");

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Deflates what is written to it into another device, a piece at a time.
class GzipWriter : public QIODevice {
public:
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own,
    // which gives the magic bytes that BackupInput looks for. The target device is held by
    // reference and must outlive the writer.
    explicit GzipWriter(QIODevice& out) : m_out(out), m_buffer(1 << 16) {
        // The usual level: the copy is written off the database worker, so its time matters less than its
        // size (about a seventh of the plain text; the faster levels leave it an eighth larger).
        if (deflateInit2(&m_zlib, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            throw std::bad_alloc();
        open(QIODevice::WriteOnly);
    }
    ~GzipWriter() override { deflateEnd(&m_zlib); }

    // Flushes what deflate still holds and writes the gzip trailer. Without it the output is a cut
    // stream.
    bool finish() { return pump(nullptr, 0, Z_FINISH); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Takes the whole block or reports an error, never a partial count.
    qint64 writeData(const char* data, qint64 size) override {
        return pump(data, size, Z_NO_FLUSH) ? size : -1;
    }

private:
    bool pump(const char* data, qint64 size, int flush) {
        m_zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_zlib.avail_in = uInt(size);
        for (;;) {
            m_zlib.next_out = reinterpret_cast<Bytef*>(m_buffer.data());
            m_zlib.avail_out = uInt(m_buffer.size());
            const int result = deflate(&m_zlib, flush);
            // Z_BUF_ERROR is let through on purpose: it only means no progress was possible, as
            // when the previous round filled the buffer exactly and nothing is left to do.
            if (result == Z_STREAM_ERROR)
                return false;
            const qint64 made = qint64(m_buffer.size()) - qint64(m_zlib.avail_out);
            if (made > 0 && m_out.write(m_buffer.data(), made) != made)
                return false;
            // When finishing, only Z_STREAM_END means done. Otherwise spare room in the buffer
            // shows that deflate has used all its input; a completely filled 65536-byte buffer may
            // hide more output, so another round follows.
            if (flush == Z_FINISH ? result == Z_STREAM_END : m_zlib.avail_out != 0)
                return true;
        }
    }

    QIODevice& m_out;
    std::vector<char> m_buffer;
    z_stream m_zlib{};
};

} // namespace

bool writeGzip(QIODevice& out, const std::function<bool(QIODevice&)>& fill) {
    GzipWriter gzip(out);
    // A failed fill skips finish, so the result is false and the output is left without its
    // trailer.
    return fill(gzip) && gzip.finish();
}

QFuture<std::optional<ChosenBackupFile>> BackupFiles::choose(QWidget* parent) {
    // A cancelled choice stays nullopt, while an empty text still counts as a chosen file. The
    // first member is left empty because read yields only the text.
    return read(parent).then([](const std::optional<QByteArray>& text) {
        return text ? std::optional<ChosenBackupFile>(ChosenBackupFile{QString(), *text}) : std::nullopt;
    });
}

std::unique_ptr<QFile> openBackupFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // Checked before opening; a file of exactly the limit, 1073741824 bytes, still passes.
    if (file->size() > backupFileLimit)
        throw BackupException(BackupFailure::foreign, "larger than any backup");
    if (!file->open(QIODevice::ReadOnly))
        throw BackupFileError(
            QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(nativePath(path), file->errorString()));
    return file;
}

QByteArray readBackupFile(const QString& path) {
    const std::unique_ptr<QFile> opened = openBackupFile(path);
    QFile& file = *opened;
    // Sequential files (a pipe) report no size up front: read no more than the limit allows.
    QByteArray text = file.read(backupFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw BackupFileError(
            QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(nativePath(path), file.errorString()));
    // The read asked for one byte over the limit, so a longer result proves the input too large
    // even when its size was reported as smaller.
    if (text.size() > backupFileLimit)
        throw BackupException(BackupFailure::foreign, "larger than any backup");
    return text;
}

void writeBackupFile(const QString& path, const std::function<bool(QIODevice&)>& fill) {
    if (const auto reason = writeOwnerOnlyFile(path, fill))
        throw BackupFileError(
            QStringLiteral("Не удалось записать копию в файл «%1»: %2").arg(nativePath(path), *reason));
}

void writeBackupFile(const QString& path, const QByteArray& text) {
    // A short write counts as failure.
    writeBackupFile(path, [&text](QIODevice& out) { return out.write(text) == text.size(); });
}

QString safetyCopyFolder() {
    return QDir(appSupportDir()).filePath(QStringLiteral("backups"));
}

QString writeSafetyCopy(const QString& folder, const QDateTime& now,
                        const std::function<bool(QIODevice&)>& fill) {
    // The message tells the user that nothing was changed, so call this before touching the
    // current data.
    const auto refuse = [&](const QString& reason) {
        return BackupFileError(
            QStringLiteral("Не удалось сохранить текущие данные в папку «%1»: %2. Ничего не изменено.")
                .arg(nativePath(folder), reason));
    };
    if (!makeOwnerOnlyFolder(folder))
        throw refuse(QStringLiteral("папку нельзя создать"));
    QDir dir(folder);
    // Zero-padded fields from year down to milliseconds make the order of names follow the order
    // of local times.
    const QString path = dir.filePath(safetyCopyPrefix +
                                      now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss-zzz")) +
                                      QStringLiteral(".json"));
    if (const auto reason = writeOwnerOnlyFile(path, fill))
        throw refuse(*reason);

    // Names sort by their time; only the program's own safety copies are ever removed.
    static const QRegularExpression ownName(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(safetyCopyPrefix) +
                                            QStringLiteral(R"(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}\.json)")));
    QStringList copies;
    // Reversed name order puts the newest first, so the entries from index safetyCopiesKept on are
    // the oldest. This runs only after the new copy is written: a failed write throws earlier and
    // costs no older copy.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::Reversed))
        if (ownName.match(name).hasMatch())
            copies.append(name);
    for (qsizetype i = safetyCopiesKept; i < copies.size(); ++i)
        dir.remove(copies.at(i));
    return path;
}

QString writeSafetyCopy(const QString& folder, const QDateTime& now, const QByteArray& text) {
    return writeSafetyCopy(folder, now, [&text](QIODevice& out) { return out.write(text) == text.size(); });
}

} // namespace vovavev
