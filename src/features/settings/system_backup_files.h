#pragma once

#include "data/backup_files.h"
#include "data/export_files.h"

namespace vovavev {

class Providers;

// The system file dialogs: any file to open, and where to save with a suggested name. Reading runs away
// from the window's thread.
class SystemBackupFiles final : public BackupFiles {
public:
    QFuture<std::optional<QByteArray>> read(QWidget* parent) override;
    QFuture<std::optional<ChosenBackupFile>> choose(QWidget* parent) override;
    QFuture<std::optional<QString>> chooseSavePath(QWidget* parent, const QString& suggestedName) override;
};

// The system save dialog for exports.
class SystemExportFiles final : public ExportFiles {
public:
    QFuture<std::optional<QString>> chooseSavePath(QWidget* parent, const QString& title,
                                                   const QString& suggestedName) override;
    QFuture<std::optional<QString>> chooseOpenPath(QWidget* parent, const QString& title) override;
};

// Where a file dialog for a kind of file starts: the folder last used for that kind in this run, else
// the Documents folder when there is one, else the home folder.
QString fileDialogStartFolder(const QString& kind);
void rememberFileDialogFolder(const QString& kind, const QString& chosenFile);

// Sets the factories of providers.backupFilesProvider and exportFilesProvider; the window calls it once
// at start.
void installSystemFileDialogs(Providers& providers);

} // namespace vovavev
