/*
 * Invalidates the account list provider, then the reports, so both get read again.
 */
#include "features/accounts/account_refresh.h"

#include "data/database_provider.h"

namespace vovavev {

void refreshAfterAccountChange(Providers& providers) {
    providers.accountListProvider.invalidate();
    providers.invalidateReports();
}

} // namespace vovavev
