#include "data/local_lists.h"

#include "data/database_provider.h"

namespace vovavev {

void refreshLocalLists(Providers& providers) {
    providers.themeChoiceProvider.invalidate();
    // Every kind of write at once: whatever a screen reads was replaced or added to.
    for (const WriteGroup group : {WriteGroup::operations, WriteGroup::accounts, WriteGroup::categories,
                                   WriteGroup::banks, WriteGroup::facts, WriteGroup::plan})
        providers.invalidate(group);
}

} // namespace vovavev
