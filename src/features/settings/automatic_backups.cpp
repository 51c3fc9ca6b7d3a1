#include "features/settings/automatic_backups.h"

#include "data/backup_files.h"
#include "data/database_provider.h"
#include "shared/widgets/snack_bar.h"
#include "state/when_finished.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace vovavev {

namespace {

// Long enough for the first screen to be drawn and read before the copy takes the database worker.
constexpr int startDelayMs = 3000;

} // namespace

AutomaticBackups::AutomaticBackups(Providers& providers, QWidget* window)
    : QObject(window), m_providers(providers), m_window(window) {
    // automaticBackupsOf() finds the object by this name among the direct children of the window,
    // so the name and the parent must stay as they are.
    setObjectName(QStringLiteral("automatic-backups"));
    connect(&providers.accessModeProvider, &ProviderBase::changed, this, &AutomaticBackups::dataOpened);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { run(AutomaticBackupMoment::close); });
    // The mode may already be set before the signal was connected, so it is looked at once by
    // hand.
    dataOpened();
}

bool AutomaticBackups::enabled(Providers& providers) {
    // With nothing stored yet the value is true, so copies are on by default.
    return providers.preferences()->value(automaticBackupsPreference, true).toBool();
}

void AutomaticBackups::setEnabled(Providers& providers, bool on) {
    providers.preferences()->setValue(automaticBackupsPreference, on);
}

// Each change of mode starts its own timer, and none is cancelled. run() therefore checks the mode
// again when a timer fires.
void AutomaticBackups::dataOpened() {
    const AccessMode mode = m_providers.accessModeProvider.read();
    if (mode == AccessMode::local || mode == AccessMode::account)
        QTimer::singleShot(startDelayMs, this, [this] { run(AutomaticBackupMoment::start); });
}

void AutomaticBackups::run(AutomaticBackupMoment moment) {
    const AccessMode mode = m_providers.accessModeProvider.read();
    if (m_running || !enabled(m_providers) || (mode != AccessMode::local && mode != AccessMode::account))
        return;
    m_running = true;
    const QDate today = m_providers.clock().now().toLocalTime().date();
    QFuture<std::optional<QString>> done;
    try {
        // The worker only opens the file and notes where the copy stands; the copy itself reads through a
        // connection of its own on a pool thread, so no click waits for it.
        done = m_providers
                   .onDatabase(m_providers.databaseProvider,
                               [today, moment](AppDatabase& database) {
                                   return prepareAutomaticBackup(database, today, moment);
                               })
                   .then(QtFuture::Launch::Async,
                         [](const AutomaticBackupPlan& plan) { return writeAutomaticBackup(plan); });
    } catch (...) {
        // The data could not even be opened: the screens say so; there is nothing to copy.
        m_running = false;
        return;
    }
    // At quit the event loop is gone: the pool thread still finishes the copy before the program ends.
    whenFinished(
        done, this,
        [this](const std::optional<QString>& path) {
            m_running = false;
            if (path)
                emit written();
        },
        [this](const std::exception_ptr& error) {
            m_running = false;
            if (m_failureShown || !m_window)
                return;
            m_failureShown = true;
            QString text = QStringLiteral("Автоматическая копия не сохранена");
            try {
                std::rethrow_exception(error);
            } catch (const BackupFileError& failure) {
                text = failure.message();
            } catch (const std::exception& failure) {
                text += QStringLiteral(": ") + QString::fromUtf8(failure.what());
            }
            showSnackBar(m_window, text);
        });
}

// Gives null for a null widget too, so a caller has a single case to check.
AutomaticBackups* automaticBackupsOf(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    return window ? window->findChild<AutomaticBackups*>(QStringLiteral("automatic-backups"),
                                                         Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace vovavev
