#pragma once

#include "core/clock.h"
#include "data/database/tables.h"
#include "data/database_worker.h"
#include "data/storage_failure.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace vovavev {

// One database file: its connection on a single background worker (run() of DatabaseWorker), created or
// upgraded on first use, the seed rows, transactions, and the table declarations for the query builder.
class AppDatabase : public DatabaseWorker {
public:
    static constexpr int schemaVersion = 12;

    // Lazily opening: nothing touches the file until the first statement.
    explicit AppDatabase(QString filePath, std::shared_ptr<const Clock> clock = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    const QString& filePath() const { return m_filePath; }

    // Whether accounts, categories and banks are deleted by marking them (deletedAt) instead of removing
    // the rows: in the account database a deletion must travel to the server and the other devices like
    // an edit, and a removed row cannot.
    bool keepsDeletions() const { return m_keepsDeletions; }
    void setKeepsDeletions(bool keeps) { m_keepsDeletions = keeps; }
    // Whether every insert and update of a data row goes to the outbox of the exchange with the account
    // server (data/database/sync_tables.h): the account database only. Set before the first statement.
    bool tracksSync() const { return m_tracksSync; }
    void setTracksSync(bool tracks) { m_tracksSync = tracks; }

    // The open connection, opening, creating or upgrading the file on first use. Throws on failure and
    // leaves the file as it was: StorageFailureException when the file is newer, damaged or out of
    // reach (data/storage_failure.h). In the program only called on the worker (inside run()).
    SQLite::Database& connection();

    // BEGIN IMMEDIATE ... COMMIT around fn(), ROLLBACK on an exception (which propagates); nested calls use
    // SAVEPOINT / RELEASE / ROLLBACK TO. The block holds the connection: another thread's transaction waits.
    template <typename Fn> std::invoke_result_t<Fn> transaction(Fn fn) {
        std::lock_guard lock(m_transactionMutex);
        const int depth = begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
                fn();
                commit(depth);
            } else {
                auto result = fn();
                commit(depth);
                return result;
            }
        } catch (...) {
            rollback(depth);
            throw;
        }
    }

    // transaction(fn) with the outbox kept still: rows written by fn (the server's, or seed rows) are not
    // this user's changes and are never sent back. Nested calls stay quiet.
    template <typename Fn> std::invoke_result_t<Fn> quietly(Fn fn) {
        return transaction([&]() -> std::invoke_result_t<Fn> {
            const bool outermost = m_quietDepth == 0;
            if (outermost)
                setQuiet(true);
            ++m_quietDepth;
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{m_quietDepth};
            if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
                fn();
                if (outermost)
                    setQuiet(false);
            } else {
                auto result = fn();
                if (outermost)
                    setQuiet(false);
                return result;
            }
        });
    }

    // The seed rows (settings + the cash account "Наличные"), inserted together when the settings row is
    // missing.
    void ensureLocalContour();
    // clearRows() then ensureLocalContour(), as one transaction.
    void resetLocalContour();
    // Every row of every table, referring rows first, in one transaction, and the exchange's journal with
    // them (no cursor afterwards). The schema stays.
    void clearRows();
    // Waits for queued work and closes the connection; a later statement opens it again.
    void close();

    // A number that grows with every row this database writes (rolled back or not) and with every
    // closing of the file, so whoever keeps data read earlier can tell whether anything may have changed
    // since. On the thread that runs the statements.
    quint64 changeCount();

    // The counter the daily copies ask whether anything was written since the last copy (a one-row table,
    // kept in the file, never in a backup). Once countsWrites() was called for the file, every
    // transaction that wrote a row, and every write outside one, moves it on: once per transaction, so
    // that a large write costs no more than a small one.
    static constexpr const char* writeCounterTable = "backup_changes";
    void countsWrites();
    // Whether a transaction block is open (its writes may still be rolled back).
    bool inTransaction() const { return m_depth > 0; }

    QString newId() const; // UUID v4, lower-case, no braces
    QDateTime nowUtc() const;
    const Clock& clock() const { return *m_clock; }

    const Banks& banks() const { return table<Banks>(); }
    const Accounts& accounts() const { return table<Accounts>(); }
    const Categories& categories() const { return table<Categories>(); }
    const RecurringRules& recurringRules() const { return table<RecurringRules>(); }
    const Transactions& transactions() const { return table<Transactions>(); }
    const Budgets& budgets() const { return table<Budgets>(); }
    const RecurringApplications& recurringApplications() const { return table<RecurringApplications>(); }
    const Settings& settings() const { return table<Settings>(); }
    const ActualBalances& actualBalances() const { return table<ActualBalances>(); }
    const Tasks& tasks() const { return table<Tasks>(); }
    const TaskMarks& taskMarks() const { return table<TaskMarks>(); }
    const PlanPayments& planPayments() const { return table<PlanPayments>(); }
    const PlanPaymentMarks& planPaymentMarks() const { return table<PlanPaymentMarks>(); }

    // The query builder on this database's connection.
    template <typename T> Select<T> select(const T& table) { return Select<T>(connection(), table); }
    template <typename T> void insert(const T& table, typename T::Companion changes) {
        vovavev::insert(connection(), table, std::move(changes));
    }
    template <typename T> Update<T> update(const T& table) { return Update<T>(connection(), table); }
    Delete deleteFrom(const Table& table) { return Delete(connection(), table); }

private:
    template <typename T> static const T& table() {
        static const T declaration;
        return declaration;
    }

    int begin();
    void commit(int depth);
    void rollback(int depth) noexcept;
    void setQuiet(bool quiet);
    void countWrites();

    QString m_filePath;
    bool m_keepsDeletions = false;
    bool m_tracksSync = false;
    int m_quietDepth = 0;
    std::shared_ptr<const Clock> m_clock;
    std::mutex m_openMutex;
    std::unique_ptr<SQLite::Database> m_connection;
    std::recursive_mutex m_transactionMutex;
    int m_depth = 0;
    // Whether the file has the write counter (none: not asked yet on this connection), and the
    // connection's change total when it last moved.
    std::optional<bool> m_countsWrites;
    qint64 m_changesCounted = 0;
    // Rows changed by connections closed before, plus one per closing.
    std::atomic<quint64> m_changeBase{0};
};

// The application-support folder (created if missing).
QString appSupportDir();
// <appSupportDir>/vovavev.sqlite: the data kept only on this device.
std::unique_ptr<AppDatabase> openAppDatabase(std::shared_ptr<const Clock> clock = {});
// <appSupportDir>/vovavev-account.sqlite: the data of the signed-in server account.
std::unique_ptr<AppDatabase> openAccountDatabase(std::shared_ptr<const Clock> clock = {});

} // namespace vovavev
