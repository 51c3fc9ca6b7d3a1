#include "data/local_lists.h"

#include "data/database_provider.h"

namespace vovavev {

void refreshLocalLists(Providers& providers) {
    providers.themeChoiceProvider.invalidate();
    providers.accountListProvider.invalidate();
    providers.transactionListProvider.invalidate();
    providers.categoryListProvider.invalidate();
    providers.bankListProvider.invalidate();
    providers.operationPageProvider.invalidate();
    providers.categoryPageProvider.invalidate();
}

} // namespace vovavev
