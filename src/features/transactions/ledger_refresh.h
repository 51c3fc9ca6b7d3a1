#pragma once

#include "data/database_provider.h"

namespace vovavev {

// After operations or balances changed: every list and balance is read again.
inline void invalidateLedger(Providers& providers) {
    providers.transactionListProvider.invalidate();
    providers.operationPageProvider.invalidate();
    providers.accountListProvider.invalidate();
    providers.reconciliationProvider.invalidate();
    providers.reconciliationWeekProvider.invalidate();
}

} // namespace vovavev
