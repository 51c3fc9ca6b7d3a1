#pragma once

#include "data/database_worker.h"
#include "state/provider.h"

namespace vovavev {

// Runs fn(repository) on the worker of the open database and gives its result as a future. The
// repository is held for the run, so a recomputation of the providers meanwhile cannot pull it away.
template <typename Repository, typename Fn>
auto runOnDatabase(ValueProvider<AppDatabase>& database, ValueProvider<Repository>& repository, Fn fn)
    -> QFuture<std::invoke_result_t<Fn, Repository&>> {
    std::shared_ptr<Repository> held = repository.shared();
    return workerOf(database.read()).run([held, fn = std::move(fn)]() mutable { return fn(*held); });
}

} // namespace vovavev
