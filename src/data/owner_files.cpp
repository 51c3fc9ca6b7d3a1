#include "data/owner_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace vovavev {

namespace {

constexpr QFileDevice::Permissions ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Below this much free space a disk counts as full: a write fails there a block or a buffer early.
constexpr qint64 nearlyFull = 1 << 20;

// The reason of a failed write to a file in `folder` after `bytesWritten`: no space when the disk is (or,
// with the written part gone again, would be) full, else the system's text.
QString writeFailureReason(const QString& folder, qint64 bytesWritten, const QString& systemText) {
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < bytesWritten + nearlyFull)
        return QStringLiteral("на диске нет места");
    return systemText;
}

} // namespace

bool makeOwnerOnlyFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::permissions(path) & others)
        QFile::setPermissions(path, ownerFolder);
    return true;
}

void restrictToOwner(const QString& path) {
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, ownerFile);
}

std::optional<QString> writeOwnerOnlyFile(const QString& path, const std::function<bool(QIODevice&)>& fill) {
    const QString folder = QFileInfo(path).absolutePath();
    QSaveFile file(path);
    const auto failure = [&] {
        // The reason is taken while the written part is still on the disk.
        const QString reason = writeFailureReason(folder, file.pos(), file.errorString());
        file.cancelWriting();
        return reason;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure();
    // The temporary file is made as the umask allows (often readable by all); the rename keeps its mode.
    // A disk without modes (a FAT stick) refuses this, and the file is still worth writing.
    file.setPermissions(ownerFile);
    if (!fill(file) || !file.flush())
        return failure();
    const qint64 written = file.pos();
    if (!file.commit())
        return writeFailureReason(folder, written, file.errorString());
    return std::nullopt;
}

} // namespace vovavev
