#pragma once

#include "core/clock.h"
#include "data/access_controller.h"
#include "state/notifier.h"

#include <QDateTime>
#include <QFuture>
#include <optional>

namespace vovavev {

class AppDatabase;

// How the last exchange of this run went: when it succeeded, or the message of its failure.
struct SyncStatus {
    std::optional<QDateTime> lastSuccess; // UTC
    std::optional<QString> failure;
    bool operator==(const SyncStatus&) const = default;
};

// The exchange that the window's lifecycle changes start while an account is open: on the open account
// database, sending its rows unless a reset state waits to be replaced by the server's.
class AccountSyncController final : public Notifier<SyncStatus> {
public:
    AccountSyncController(AccessController& access, ValueProvider<AppDatabase>& database,
                          ValueProvider<AccountRestoreStore>& restore, ValueProvider<AccountEntry>& entry,
                          std::shared_ptr<const Clock> clock);

    // Nothing outside account mode or without a token. A failure of the server or the network goes to
    // noteSyncError; every failure is kept in the status and none is passed on.
    QFuture<void> sync();

private:
    AccessController& m_access;
    ValueProvider<AppDatabase>& m_database;
    ValueProvider<AccountRestoreStore>& m_restore;
    ValueProvider<AccountEntry>& m_entry;
    std::shared_ptr<const Clock> m_clock;
};

} // namespace vovavev
