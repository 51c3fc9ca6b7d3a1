#include "data/local_lists.h"

#include "data/database_provider.h"

namespace vovavev {

void refreshLocalLists(Providers& providers) {
    // Every kind of write at once: whatever a screen reads was replaced or added to.
    for (const WriteGroup group : allWriteGroups)
        providers.invalidate(group);
}

} // namespace vovavev
