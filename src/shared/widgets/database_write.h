#pragma once

#include "data/database_provider.h"
#include "shared/widgets/snack_bar.h"
#include "state/when_finished.h"

#include <QWidget>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace vovavev {

// What follows a write: the providers that read again after it succeeds, and the snack-bar text when
// it fails (empty: the caller's `failed` reports it). Name what failed: "Не удалось удалить счёт".
struct WriteOutcome {
    std::optional<WriteGroup> invalidates;
    QString failure;
};

// Runs work(repository) on the database worker. When it succeeds (and the screen still exists) the
// group is invalidated, then done(result) runs (done() for work that returns nothing). When it fails,
// the failure text shows in the snack bar, then failed(error) runs. Nothing runs once the screen is gone.
//
//     writeOnDatabase(this, m_providers, m_providers.accountsRepositoryProvider,
//                     [id](AccountsRepository& accounts) { accounts.setArchived(id, true); },
//                     {WriteGroup::accounts, QStringLiteral("Не удалось изменить счёт")});
//
// A write whose answer decides whether anything changed leaves `invalidates` empty and calls
// m_providers.invalidate(group) in done.
template <typename Repository, typename Work, typename Done = std::nullptr_t,
          typename Failed = std::nullptr_t>
void writeOnDatabase(QWidget* screen, Providers& providers, ValueProvider<Repository>& repository, Work work,
                     WriteOutcome outcome, Done done = nullptr, Failed failed = nullptr) {
    using Result = std::invoke_result_t<Work, Repository&>;
    auto succeeded = [&providers, invalidates = outcome.invalidates,
                      done = std::move(done)](auto&&... result) {
        if (invalidates)
            providers.invalidate(*invalidates);
        if constexpr (!std::is_null_pointer_v<Done>)
            done(std::forward<decltype(result)>(result)...);
    };
    auto refused = [screen, text = outcome.failure,
                    failed = std::move(failed)](const std::exception_ptr& error) {
        if (!text.isEmpty())
            showSnackBar(screen, text);
        if constexpr (!std::is_null_pointer_v<Failed>)
            failed(error);
    };
    QFuture<Result> future;
    try {
        future = providers.onDatabase(repository, std::move(work));
    } catch (...) {
        // The database could not even be opened: reported like a failed write.
        future = QtFuture::makeExceptionalFuture<Result>(std::current_exception());
    }
    if constexpr (std::is_void_v<Result>)
        whenFinished(
            future, screen, [succeeded]() mutable { succeeded(); }, std::move(refused));
    else
        whenFinished(
            future, screen, [succeeded](const Result& result) mutable { succeeded(result); },
            std::move(refused));
}

} // namespace vovavev
