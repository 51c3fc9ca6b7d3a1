#pragma once

#include "data/database_provider.h"
#include "domain/reference_refusal.h"

#include <exception>
#include <optional>

namespace vovavev {

// After a save refused because the account or category it named went out of use: that list is read
// again, so that the form offers what there is now, and the reference is returned for the form's message.
// None for any other failure.
inline std::optional<ReferenceRefusedException::Reference>
rereadRefusedList(Providers& providers, const std::exception_ptr& error) {
    const std::optional<ReferenceRefusedException::Reference> reference = refusedReference(error);
    if (reference)
        providers.invalidate(*reference == ReferenceRefusedException::Reference::account
                                 ? WriteGroup::accounts
                                 : WriteGroup::categories);
    return reference;
}

} // namespace vovavev
