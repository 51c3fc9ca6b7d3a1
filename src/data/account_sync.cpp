/*
 * Runs the exchange of the open account and publishes how it went as a SyncStatus. Both public
 * calls go through exchange(), which leaves the work to AccountEntry and turns success and failure
 * alike into a value, an empty one or a message. The restore flag decides whether local rows are
 * sent, and it is cleared only after a success. Separately, followMode starts the status afresh
 * when the access mode changes.
 */
#include "data/account_sync.h"

#include "state/when_finished.h"

#include <QPromise>

namespace vovavev {

// The mode at construction is only remembered, so the status stays empty until a change of mode or
// an exchange sets it.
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
    // The signal can come without a new mode; returning here keeps the status of the last exchange
    // from being overwritten.
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Leaving the account empties the status. An account opened despite a failure gets the message
    // and no success time; otherwise the moment of opening counts as the first success.
    if (mode != AccessMode::account)
        setState({});
    else if (const std::optional<QString> failure = m_access.openFailure())
        setState({std::nullopt, failure, m_entry.read().clockSkewSeconds(), std::nullopt});
    else
        setState({m_clock->now().toUTC(), std::nullopt, m_entry.read().clockSkewSeconds(),
                  leftOutMessage(m_entry.read().lastLeftOut())});
}

QFuture<void> AccountSyncController::sync() {
    // Drops the message: a caller learns only that the exchange is over and finds the outcome in
    // the status.
    return exchange().then([](const std::optional<QString>&) {});
}

QFuture<std::optional<QString>> AccountSyncController::syncBeforeSignOut() {
    return exchange();
}

QFuture<std::optional<QString>> AccountSyncController::exchange() {
    const QString token = m_access.accessToken();
    // Nothing to exchange gives the same empty result as a success, so signing out can go on.
    if (m_access.read() != AccessMode::account || token.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Read once and carried along, so that the handler below clears the flag only if this very
    // exchange ran without sending.
    const bool restorePending = m_restore.read().pending();
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    whenFinished(
        m_entry.read().exchange(m_database.shared(), token, !restorePending), this,
        [this, promise, restorePending] {
            if (restorePending)
                m_restore.read().clear();
            const AccountEntry& entry = m_entry.read();
            setState({m_clock->now().toUTC(), std::nullopt, entry.clockSkewSeconds(),
                      leftOutMessage(entry.lastLeftOut())});
            // Called after the status is set and before the promise is settled, so whoever waits
            // on the future continues after this callback.
            if (m_afterExchange && entry.lastExchangeChanged())
                m_afterExchange();
            promise->addResult(std::nullopt);
            promise->finish();
        },
        [this, promise](std::exception_ptr error) {
            QString message = syncFailedMessage;
            try {
                std::rethrow_exception(error);
            } catch (const ApiException& failure) {
                message = failure.message();
            } catch (const BackupException&) {
                // An answer the database refused: the account stays as it was, and the line says which row.
                message = refusedAnswerMessage(std::current_exception());
            } catch (...) {
                // The database itself: the account stays as it was.
            }
            // A failure keeps the time of the last success and the known skew. The left-out rows
            // are still read from the entry, as pages stored before the failure may have added
            // some.
            setState({read().lastSuccess, message, read().clockSkewSeconds,
                      leftOutMessage(m_entry.read().lastLeftOut())});
            if (m_afterExchange && m_entry.read().lastExchangeChanged())
                m_afterExchange();
            auto done = [promise, message] {
                promise->addResult(message);
                promise->finish();
            };
            // The result is given only after the access controller has dealt with the message. If
            // that fails in turn, the caller still gets the message of the exchange.
            whenFinished(m_access.noteSyncError(message), this, done, [done](std::exception_ptr) { done(); });
        });
    return promise->future();
}

} // namespace vovavev
