#include "data/account_sync_hook.h"

namespace vovavev {

AccountSyncHook::AccountSyncHook(std::function<void()> sync, QObject* parent, int quietMs)
    : QObject(parent), m_sync(std::move(sync)) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_sync(); });
}

void AccountSyncHook::lifecycleChanged(Qt::ApplicationState) {
    // Every state counts, active included (the window came back: another device may have written).
    m_quiet.start();
}

} // namespace vovavev
