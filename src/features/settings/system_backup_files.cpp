/*
 * Turns the system's file dialogs into futures. A request makes a shared promise, starts it, opens
 * a dialog without blocking and returns the future at once. When the dialog closes, its handler
 * settles the promise with the chosen path, with the content read on another thread, or with an
 * empty optional if the user cancelled. The folder of an accepted file is remembered under the
 * kind of file, and the next dialog of that kind starts there.
 */
#include "features/settings/system_backup_files.h"

#include "data/database_provider.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace vovavev {

namespace {

const QString backupKind = QStringLiteral("backup");

// The folder a file of each kind ("backup", "export:csv") was last opened from or saved to in this run.
QHash<QString, QString>& lastFolders() {
    // Built on first use and kept until the program ends. There is no lock around it, so it has to
    // be used from the window's thread, where the dialogs live.
    static QHash<QString, QString> folders;
    return folders;
}

} // namespace

QString fileDialogStartFolder(const QString& kind) {
    const QString last = lastFolders().value(kind);
    // The folder may have been deleted or unmounted since it was used. The empty check is needed
    // as well, because a QDir made from an empty path means the program's current folder, which
    // would pass exists().
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    // A missing Documents folder would leave the dialog in the folder the program was started from.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void rememberFileDialogFolder(const QString& kind, const QString& chosenFile) {
    // The file name is cut off: "/a/b/copy.csv" is kept as "/a/b". A later choice of the same kind
    // replaces the earlier one.
    lastFolders().insert(kind, QFileInfo(chosenFile).absolutePath());
}

namespace {

// A file dialog opened with open(); onChosen(path) or onCancelled() once it closes.
template <typename Chosen, typename Cancelled>
void askForFile(QWidget* parent, QFileDialog::AcceptMode mode, const QString& kind, const QString& title,
                const QString& suggestedName, Chosen onChosen, Cancelled onCancelled) {
    auto* dialog = new QFileDialog(parent, title);
    // Nobody keeps the dialog after this function returns, so it deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    // ExistingFile refuses a name that is not there; saving needs AnyFile so that a new name can
    // be typed.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The folder is set before the name is selected, so that the suggested name is taken within
    // this folder.
    dialog->setDirectory(fileDialogStartFolder(kind));
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    // The dialog is also the context of the connection, so the callbacks live as long as it does.
    // If the parent is destroyed first, neither callback runs; the last reference to the promise
    // goes with them, and an unfinished QPromise cancels its future.
    QObject::connect(
        dialog, &QFileDialog::finished, dialog,
        [dialog, kind, onChosen = std::move(onChosen), onCancelled = std::move(onCancelled)](int result) {
            const QStringList files = dialog->selectedFiles();
            // An accepted dialog without a file counts as cancelled, so first() is not called on
            // an empty list.
            if (result == QDialog::Accepted && !files.isEmpty()) {
                rememberFileDialogFolder(kind, files.first());
                onChosen(files.first());
            } else {
                onCancelled();
            }
        });
    // open() makes the dialog modal to its parent and returns at once, so the answer can come only
    // through finished.
    dialog->open();
}

// Hands the result of work on another thread to a promise kept for the dialog's answer.
template <typename T, typename Fn> void fulfil(std::shared_ptr<QPromise<T>> promise, Fn work) {
    (void)QtConcurrent::run([promise, work = std::move(work)] {
        // The future of run() is discarded, so an exception has to be caught here and passed on
        // through the promise, or nobody would hear of it.
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after a result and after an exception alike; without it the future would stay
        // running for good.
        promise->finish();
    });
}

} // namespace

QFuture<std::optional<QByteArray>> SystemBackupFiles::read(QWidget* parent) {
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    // The promise is started before the dialog opens, so the future counts as running while the
    // user is still choosing.
    promise->start();
    QFuture<std::optional<QByteArray>> future = promise->future();
    askForFile(
        parent, QFileDialog::AcceptOpen, backupKind, QStringLiteral("Открыть копию"), QString(),
        [promise](const QString& path) {
            // The path is copied into the work, because the dialog that supplied it may be gone
            // before the other thread reads the file.
            fulfil(promise, [path] { return std::optional<QByteArray>(readBackupFile(path)); });
        },
        [promise] {
            promise->addResult(std::nullopt);
            promise->finish();
        });
    return future;
}

QFuture<std::optional<ChosenBackupFile>> SystemBackupFiles::choose(QWidget* parent) {
    auto promise = std::make_shared<QPromise<std::optional<ChosenBackupFile>>>();
    promise->start();
    QFuture<std::optional<ChosenBackupFile>> future = promise->future();
    // Only the path: the file is read as it is needed, never held whole.
    askForFile(
        parent, QFileDialog::AcceptOpen, backupKind, QStringLiteral("Открыть копию"), QString(),
        [promise](const QString& path) {
            // The second member stays empty, since no bytes are read at this point.
            promise->addResult(std::optional<ChosenBackupFile>(ChosenBackupFile{path, QByteArray()}));
            promise->finish();
        },
        [promise] {
            promise->addResult(std::nullopt);
            promise->finish();
        });
    return future;
}

namespace {

// The common part of the choosers that return just a path. Both dialog callbacks end in the same
// answer, and one of them runs per dialog, so the promise gets a single result.
QFuture<std::optional<QString>> askPath(QWidget* parent, QFileDialog::AcceptMode mode, const QString& kind,
                                        const QString& title, const QString& suggestedName) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    auto answer = [promise](std::optional<QString> path) {
        promise->addResult(std::move(path));
        promise->finish();
    };
    askForFile(
        parent, mode, kind, title, suggestedName, [answer](const QString& path) { answer(path); },
        [answer] { answer(std::nullopt); });
    return future;
}

} // namespace

QFuture<std::optional<QString>> SystemBackupFiles::chooseSavePath(QWidget* parent,
                                                                  const QString& suggestedName) {
    return askPath(parent, QFileDialog::AcceptSave, backupKind, QStringLiteral("Сохранить копию"),
                   suggestedName);
}

QFuture<std::optional<QString>> SystemExportFiles::chooseSavePath(QWidget* parent, const QString& title,
                                                                  const QString& suggestedName) {
    // The suffix is part of the kind, so each export format remembers its own folder: "report.csv"
    // gives "export:csv". Only the part after the last dot counts.
    return askPath(parent, QFileDialog::AcceptSave,
                   QStringLiteral("export:") + QFileInfo(suggestedName).suffix(), title, suggestedName);
}

QFuture<std::optional<QString>> SystemExportFiles::chooseOpenPath(QWidget* parent, const QString& title) {
    // Imports have a kind of their own, so opening a file does not move the folder where exports
    // start.
    return askPath(parent, QFileDialog::AcceptOpen, QStringLiteral("import"), title, QString());
}

void installSystemFileDialogs(Providers& providers) {
    providers.backupFilesProvider.setFactory([] { return std::make_shared<SystemBackupFiles>(); });
    providers.exportFilesProvider.setFactory([] { return std::make_shared<SystemExportFiles>(); });
}

} // namespace vovavev
