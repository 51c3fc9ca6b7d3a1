#pragma once

#include "state/future_provider.h"

#include <QFutureWatcher>
#include <QPointer>
#include <exception>
#include <type_traits>

namespace vovavev {

// Continues on the window's thread when the future is done: done(result) (done() for a void future), or
// failed(error) with what the work threw (failureMessage(error) gives its text). Nothing runs when the
// context is gone by then, so a screen closed meanwhile is never called.
template <typename T, typename Done, typename Failed>
void whenFinished(QFuture<T> future, QObject* context, Done done, Failed failed) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done), failed = std::move(failed)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> result = watcher->future();
                         std::exception_ptr error;
                         try {
                             result.waitForFinished();
                         } catch (const QUnhandledException& unhandled) {
                             error = unhandled.exception() ? unhandled.exception() : std::current_exception();
                         } catch (...) {
                             error = std::current_exception();
                         }
                         if (error) {
                             failed(error);
                         } else if constexpr (std::is_void_v<T>) {
                             done();
                         } else if (result.resultCount() > 0) {
                             done(result.result());
                         } else {
                             failed(std::make_exception_ptr(std::runtime_error("the work was cancelled")));
                         }
                     });
    watcher->setFuture(future);
}

} // namespace vovavev
