#pragma once

#include "data/api_client.h"
#include "data/sync_journal.h"
#include "state/provider.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vovavev {

class AppDatabase;
class AccountRestoreStore;

// The change records of every row of a document, table by table in document order.
nlohmann::ordered_json syncChanges(const BackupDocument& document);

// The status line's text for an answer that this device could not store (a BackupException of the
// apply): it names the list and the record when one row was unreadable, and says the data stayed.
QString refusedAnswerMessage(const std::exception_ptr& failure);

// Makes a new object over the account database file each time it is called.
using AccountDatabaseOpener = std::function<std::shared_ptr<AppDatabase>()>;

// Keeps the account database equal to the server's state of the account. An exchange sends the rows
// changed since the server last took them (the outbox, in batches) and applies the rows the server
// numbered after the device's cursor, page by page, each page in one transaction with the new cursor: an
// applied page is never asked for again, and a broken exchange goes on from there the next time. A server
// without that call gets the full exchange of the whole state instead.
//
// Work on one database file runs one piece after another, never interleaved: an exchange asked for
// while another runs on the same file waits for it, and any number of such requests made meanwhile run
// as one exchange afterwards (with the arguments of the last request). Sign-out therefore empties the
// file only after a running exchange has written its answer.
class AccountEntry final : public QObject {
    Q_OBJECT
public:
    // The client is read at each call, so a new server address takes effect at the next exchange.
    AccountEntry(ValueProvider<ApiClient>& api, AccountDatabaseOpener opener, QObject* parent = nullptr);

    // One exchange on that database. Server and network failures are ApiException; an answer the
    // database cannot take at all (a storage failure, or a whole state of an older server that it
    // refuses) is a BackupException and leaves the database as it was before that answer. Rows the
    // database cannot store are held apart instead (lastLeftOut).
    QFuture<void> exchange(std::shared_ptr<AppDatabase> database, const QString& token, bool sendLocalRows);
    // On a connection of its own: empties the account database when it belonged to another user, then
    // exchanges; the connection is closed either way.
    QFuture<void> pull(const QString& token, const std::optional<QString>& owner, bool sendLocalRows,
                       const QString& userId);
    // Empties the account database on a connection of its own.
    QFuture<void> discard();
    // Resets the open database to its first-start state and, for an account (accountMode and a token),
    // refills it from the server without sending anything; the restore flag stays set until that
    // succeeds, and a failure of the refill is swallowed.
    QFuture<void> eraseOpenDatabase(const QString& token, bool accountMode,
                                    std::shared_ptr<AppDatabase> database,
                                    std::shared_ptr<AccountRestoreStore> restore);

    // How far the server's clock was ahead of this device's (negative: behind) at the last answer that
    // said, in seconds; none before such an answer.
    std::optional<qint64> clockSkewSeconds() const { return m_clockSkewSeconds; }
    // What the last exchange left out: server rows it newly held apart, rows of this device the server
    // refused.
    const SyncLeftOut& lastLeftOut() const { return m_lastLeftOut; }
    // Whether the last exchange (finished or failed) changed the rows or settings of its database.
    bool lastExchangeChanged() const { return m_lastChanged; }

    // Bounds of one exchange; what is left waits for the next one.
    static constexpr int maxRounds = 100000;
    static constexpr qint64 maxExchangeMs = 10 * 60 * 1000;
    // The most rows asked for in one answer.
    static constexpr int pageRows = 2000;

private:
    struct ExchangeArgs {
        std::shared_ptr<AppDatabase> database;
        QString token;
        bool sendLocalRows = false;
    };
    struct Job {
        std::function<QFuture<void>()> start;
        std::shared_ptr<QPromise<void>> promise;
        std::shared_ptr<ExchangeArgs> exchange; // set for a plain exchange, which later requests can join
    };
    struct Lane {
        bool running = false;
        std::deque<Job> waiting;
    };

    struct Run;

    QFuture<void> enqueue(const QString& file, Job job);
    void startNext(const QString& file);
    // The database must outlive the returned future: the job that runs it holds it.
    QFuture<void> runExchange(AppDatabase& database, const QString& token, bool sendLocalRows);
    void runRound(std::shared_ptr<Run> run);
    // The full exchange of /v1/sync, for a server that lacks the other call. When the database was
    // written while the server answered, the answer is dropped and the exchange runs again, up to the
    // given number of attempts in all (after the last the rows stay for the next exchange).
    QFuture<void> runFullExchange(AppDatabase& database, const QString& token, bool sendLocalRows,
                                  int attempts = 3);

    ValueProvider<ApiClient>& m_api;
    AccountDatabaseOpener m_opener;
    QHash<QString, Lane> m_lanes;
    std::optional<qint64> m_clockSkewSeconds;
    SyncLeftOut m_lastLeftOut;
    bool m_lastChanged = false;
};

} // namespace vovavev
