#pragma once

#include <exception>
#include <optional>
#include <stdexcept>

namespace vovavev {

// A save refused because the account or category it names is out of use (deleted, archived or of
// the wrong kind) on the rows read in the save's own transaction; nothing was written. It is an
// argument error named after the field ("accountId", "categoryId"), so callers that only tell fields
// apart keep working; the form turns the kind into its message.
class ReferenceRefusedException : public std::invalid_argument {
public:
    enum class Reference { account, category };

    explicit ReferenceRefusedException(Reference reference)
        : std::invalid_argument(reference == Reference::account ? "accountId" : "categoryId"),
          m_reference(reference) {}

    Reference reference() const { return m_reference; }

private:
    Reference m_reference;
};

// The reference a failed write was refused for; none when it failed for another reason.
inline std::optional<ReferenceRefusedException::Reference> refusedReference(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ReferenceRefusedException& refused) {
        return refused.reference();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace vovavev
