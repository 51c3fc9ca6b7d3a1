/*
 * Turns a stored exception into text by rethrowing it, as its type is known only in a catch.
 */
#include "state/future_provider.h"

namespace vovavev {

QString failureMessage(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& unhandled) {
        // Caught before std::exception, its base, so the wrapped failure's own message is used.
        if (unhandled.exception())
            return failureMessage(unhandled.exception());
        return QStringLiteral("unknown failure");
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace vovavev
