/*
 * Looks list names up in kRecordKinds by exact, case-sensitive comparison.
 */
#include "core/record_kinds.h"

#include <algorithm>

namespace vovavev {

std::optional<std::size_t> recordKindIndex(std::string_view name) {
    const auto found = std::find(kRecordKinds.begin(), kRecordKinds.end(), name);
    if (found == kRecordKinds.end())
        return std::nullopt;
    // "banks" gives 0 and "accounts" 1, so reordering the array changes these results.
    return std::size_t(found - kRecordKinds.begin());
}

bool isSyncKind(std::string_view name) {
    return recordKindIndex(name).has_value();
}

bool recordKindMayBeMissing(std::string_view name) {
    return name == "banks" || name == "tasks" || name == "taskMarks" || name == "planPayments" ||
           name == "planPaymentMarks";
}

} // namespace vovavev
