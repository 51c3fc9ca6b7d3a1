#pragma once

#include "domain/backup.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vovavev {

class Providers;
class WaitingDialog;
struct BackupRoot;
struct ChosenBackupFile;

// The user's message for a failure of a backup flow: the kind's own text for a BackupException (with the
// reason when the storage failed), the file and the reason for a file that could not be read or written,
// "Не удалось открыть копию" for the rest.
QString backupFailureMessage(BackupFailure failure);
QString backupFlowMessage(const std::exception_ptr& error);

// "Счетов: 2. Операций: 15. Выгружена 01.05.2024, 13:20." in local time.
QString backupPreviewText(const BackupPreview& preview);

// The backup part of the settings page: saving the open database to a file, open or sealed with a pass
// phrase, and opening a file to add its new records or to replace everything (after a safety copy of
// the current data). Long work runs away from the window's thread behind a waiting dialog; every outcome
// is one snack-bar message. A flow whose section is gone ends silently.
class BackupSection final : public QWidget {
    Q_OBJECT
public:
    explicit BackupSection(Providers& providers, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLastAutomatic();
    void save();
    void exportText(bool sealed, const QString& phrase);
    // Asks where to save; write(path) then, or the end of the flow when the user cancels.
    void chooseSavePath(std::function<void(const QString&)> write);

    void open();
    // The file is read as a stream each time it is needed: once for what it holds, once for the restore.
    void readFile(std::shared_ptr<const ChosenBackupFile> file);
    void askPhrase(std::shared_ptr<const ChosenBackupFile> file, std::shared_ptr<const BackupRoot> root);
    void unseal(std::shared_ptr<const ChosenBackupFile> file, std::shared_ptr<const BackupRoot> root,
                const QString& phrase);
    void showPreview(std::shared_ptr<const ChosenBackupFile> file, std::shared_ptr<const BackupRoot> root,
                     const std::optional<QString>& phrase, const BackupPreview& preview);
    void restore(std::shared_ptr<const ChosenBackupFile> file, std::shared_ptr<const BackupRoot> root,
                 const std::optional<QString>& phrase, BackupMode mode);

    void begin();
    // Ends the flow, with a message when there is one.
    void end(const QString& message = {});
    void fail(const std::exception_ptr& error, bool sealedSave = false);
    void wait(const QString& text);
    void stopWaiting();

    Providers& m_providers;
    QPushButton* m_save;
    QPushButton* m_open;
    QPointer<WaitingDialog> m_waiting;
    QCheckBox* m_automatic = nullptr;
    QLabel* m_lastAutomatic = nullptr;
    bool m_watchingAutomatic = false;
};

} // namespace vovavev
