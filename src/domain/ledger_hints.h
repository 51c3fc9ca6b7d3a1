#pragma once

#include "domain/description_hints.h"
#include "domain/ledger_snapshot.h"
#include "domain/recent_categories.h"

namespace vovavev {

// What the operation form suggests, worked out from a ledger snapshot once per change of the ledger.
struct OperationFormHints {
    DescriptionHints descriptions;
    RecentCategories categories;

    bool operator==(const OperationFormHints&) const = default;
};

inline OperationFormHints operationFormHintsOf(const LedgerSnapshot& ledger) {
    return {descriptionHintsOf(ledger), recentCategoriesOf(ledger)};
}

} // namespace vovavev
