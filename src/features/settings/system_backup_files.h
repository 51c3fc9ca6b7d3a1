#pragma once

#include "data/backup_files.h"

namespace vovavev {

class Providers;

// The system file dialogs: any file to open, and where to save with a suggested name. Reading and
// writing run away from the window's thread.
class SystemBackupFiles final : public BackupFiles {
public:
    QFuture<std::optional<QByteArray>> read(QWidget* parent) override;
    QFuture<bool> write(QWidget* parent, const QString& suggestedName, const QByteArray& text) override;
};

// Sets the factory of providers.backupFilesProvider; the window calls it once at start.
void installSystemBackupFiles(Providers& providers);

} // namespace vovavev
