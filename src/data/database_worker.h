#pragma once

// The background worker of one database file, apart from the connection: what screens and providers
// need to hand work to the database without seeing how it is stored.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>

namespace vovavev {

class AppDatabase;

// One thread that never expires: every task of the database runs there, one after another.
class DatabaseWorker {
public:
    DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // Runs fn() on this database's single background worker; an exception thrown by fn is rethrown
    // by the future's result(). Continuations come back with a context object: run(...).then(this, ...).
    template <typename Fn> QFuture<std::invoke_result_t<Fn>> run(Fn fn) {
        using R = std::invoke_result_t<Fn>;
        return QtConcurrent::run(&m_worker, [this, fn = std::move(fn)](QPromise<R>& promise) mutable {
            const WorkerScope scope(this);
            try {
                if constexpr (std::is_void_v<R>)
                    fn();
                else
                    promise.addResult(fn());
            } catch (...) {
                promise.setException(std::current_exception());
            }
        });
    }

protected:
    ~DatabaseWorker();

    // Whether the calling thread is this worker running one of its tasks (which must never wait for
    // the worker to finish).
    bool onOwnWorker() const;
    // Waits until every queued task has run.
    void waitForWorker() { m_worker.waitForDone(); }

private:
    // Marks the worker thread while it runs a task of this database.
    class WorkerScope {
    public:
        explicit WorkerScope(const DatabaseWorker* worker);
        ~WorkerScope();

    private:
        const DatabaseWorker* m_previous;
    };

    QThreadPool m_worker;
};

// The worker of an open database, for code that knows AppDatabase only by name (runOnDatabase).
DatabaseWorker& workerOf(AppDatabase& database);

} // namespace vovavev
