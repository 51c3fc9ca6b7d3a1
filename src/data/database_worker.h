#pragma once

// The background worker of one database file, apart from the connection: what screens and providers
// need to hand work to the database without seeing how it is stored.

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>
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
        auto* task = new Task<std::invoke_result_t<Fn>, Fn>(this, std::move(fn));
        QFuture<std::invoke_result_t<Fn>> future = task->future();
        m_worker.start(task);
        return future;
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

    // Counts the tasks of every database worker that are queued or running (databaseWorkersIdle()).
    static void taskQueued();
    static void taskDone();

    // One call of run(): fn() under the worker's scope, its result or failure in the promise. The task
    // counts as done only after the promise has finished, that is after the continuations waiting on
    // its future have been handed to their threads.
    template <typename R, typename Fn> class Task final : public QRunnable {
    public:
        Task(const DatabaseWorker* worker, Fn fn) : m_owner(worker), m_fn(std::move(fn)) {
            m_promise.start();
        }

        QFuture<R> future() { return m_promise.future(); }

        void run() override {
            {
                const WorkerScope scope(m_owner);
                try {
                    if constexpr (std::is_void_v<R>)
                        m_fn();
                    else
                        m_promise.addResult(m_fn());
                } catch (...) {
                    m_promise.setException(std::current_exception());
                }
            }
            m_promise.finish();
        }

    private:
        // First, so that it goes last: what fn held is gone too before the task counts as done.
        struct Counted {
            Counted() { taskQueued(); }
            ~Counted() { taskDone(); }
            Counted(const Counted&) = delete;
            Counted& operator=(const Counted&) = delete;
        } m_counted;
        const DatabaseWorker* m_owner;
        Fn m_fn;
        QPromise<R> m_promise;
    };

    QThreadPool m_worker;
};

// The worker of an open database, for code that knows AppDatabase only by name (runOnDatabase).
DatabaseWorker& workerOf(AppDatabase& database);

} // namespace vovavev
