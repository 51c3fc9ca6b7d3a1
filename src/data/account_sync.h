#pragma once

#include "core/clock.h"
#include "data/access_controller.h"
#include "state/notifier.h"

#include <QDateTime>
#include <QFuture>
#include <functional>
#include <optional>

namespace vovavev {

class AppDatabase;

// How the last exchange of this run went: when it succeeded, or the message of its failure.
struct SyncStatus {
    std::optional<QDateTime> lastSuccess; // UTC
    std::optional<QString> failure;
    // How far the server's clock runs ahead of this device's (negative: behind), when the server said.
    std::optional<qint64> clockSkewSeconds;
    // What the last exchange left out (leftOutMessage), told once: the next exchange replaces it.
    std::optional<QString> leftOut;
    bool operator==(const SyncStatus&) const = default;
};

// The exchange that the window's lifecycle changes start while an account is open: on the open account
// database, sending its rows unless a reset state waits to be replaced by the server's.
//
// The status starts again with every opening of an account: the account opens after its first exchange
// succeeded, so that moment is the first success, or with the failure of an answer that the device could
// not store (the account opens then on the data it had). Outside account mode the status is empty.
class AccountSyncController final : public Notifier<SyncStatus> {
public:
    AccountSyncController(AccessController& access, ValueProvider<AppDatabase>& database,
                          ValueProvider<AccountRestoreStore>& restore, ValueProvider<AccountEntry>& entry,
                          std::shared_ptr<const Clock> clock);

    // Nothing outside account mode or without a token. A failure of the server or the network goes to
    // noteSyncError; every failure is kept in the status and none is passed on.
    QFuture<void> sync();
    // The exchange before signing out, so that changes made offline reach the server first (signing out
    // empties the account database): the failure's message, or none when it succeeded or there was
    // nothing to exchange.
    QFuture<std::optional<QString>> syncBeforeSignOut();

    // Called after every exchange that changed the open database (failed ones too: their applied pages
    // stay).
    void setAfterExchange(std::function<void()> afterExchange) { m_afterExchange = std::move(afterExchange); }

private:
    void followMode();
    QFuture<std::optional<QString>> exchange();

    AccessController& m_access;
    ValueProvider<AppDatabase>& m_database;
    ValueProvider<AccountRestoreStore>& m_restore;
    ValueProvider<AccountEntry>& m_entry;
    std::shared_ptr<const Clock> m_clock;
    std::function<void()> m_afterExchange;
    AccessMode m_mode;
};

} // namespace vovavev
