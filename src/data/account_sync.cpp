#include "data/account_sync.h"

#include "state/when_finished.h"

#include <QPromise>

namespace vovavev {

AccountSyncController::AccountSyncController(AccessController& access, ValueProvider<AppDatabase>& database,
                                             ValueProvider<AccountRestoreStore>& restore,
                                             ValueProvider<AccountEntry>& entry,
                                             std::shared_ptr<const Clock> clock)
    : m_access(access), m_database(database), m_restore(restore), m_entry(entry), m_clock(std::move(clock)),
      m_mode(access.read()) {
    QObject::connect(&m_access, &ProviderBase::changed, this, &AccountSyncController::followMode);
}

void AccountSyncController::followMode() {
    const AccessMode mode = m_access.read();
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (mode == AccessMode::account)
        setState({m_clock->now().toUTC(), std::nullopt});
    else
        setState({});
}

QFuture<void> AccountSyncController::sync() {
    const QString token = m_access.accessToken();
    if (m_access.read() != AccessMode::account || token.isEmpty())
        return QtFuture::makeReadyFuture();
    const bool restorePending = m_restore.read().pending();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    whenFinished(
        m_entry.read().exchange(m_database.shared(), token, !restorePending), this,
        [this, promise, restorePending] {
            if (restorePending)
                m_restore.read().clear();
            setState({m_clock->now().toUTC(), std::nullopt});
            if (m_afterExchange)
                m_afterExchange();
            promise->finish();
        },
        [this, promise](std::exception_ptr error) {
            QString message = syncFailedMessage;
            try {
                std::rethrow_exception(error);
            } catch (const ApiException& failure) {
                message = failure.message();
            } catch (...) {
                // An answer the database refused, or the database itself: the account stays as it was.
            }
            setState({read().lastSuccess, message});
            whenFinished(
                m_access.noteSyncError(message), this, [promise] { promise->finish(); },
                [promise](std::exception_ptr) { promise->finish(); });
        });
    return promise->future();
}

} // namespace vovavev
