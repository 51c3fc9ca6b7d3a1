/*
 * Keeps an account database in step with the server and runs the work on each database file one
 * piece at a time. Public calls wrap their work in a Job; enqueue puts it in the lane of its file,
 * and startNext runs the front job, settles the caller's promise and moves on to the next. An
 * exchange goes through runExchange into runRound, which prepares a request on the database
 * worker, sends it, stores the answer there and repeats while rows are left. An answer of 404 or
 * 405 diverts it to runFullExchange, which trades the whole state. The results of the last
 * exchange are members of the entry, so they must be read before another exchange starts.
 */
#include "data/account_entry.h"

#include "data/access_stores.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "domain/backup_record.h"
#include "state/when_finished.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPromise>

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

// A missing member becomes JSON null, so a change carries the same keys whatever its record holds.
Json memberOrNull(const BackupRecord& record, const char* key) {
    const auto found = record.find(key);
    return found == record.end() ? Json() : *found;
}

// The key of a lane. The path is made absolute so that separate AppDatabase objects on one file,
// such as the open one and one made by the opener, queue behind each other.
QString laneOf(const AppDatabase& database) {
    return QFileInfo(database.filePath()).absoluteFilePath();
}

} // namespace

// Sorts the failure by rethrowing it, so the pointer must hold an exception. The handler for a
// single record stands before the general one because handlers are tried in order; any other type
// falls through to the plain message.
QString refusedAnswerMessage(const std::exception_ptr& failure) {
    // Ids come from the server; a long one must not flood the status line.
    constexpr qsizetype maxIdLength = 64;
    try {
        std::rethrow_exception(failure);
    } catch (const BackupRecordException& fault) {
        QString id = QString::fromStdString(fault.id());
        // An id of 64 characters is shown whole; one of 100 is cut to its first 64 plus the
        // ellipsis.
        if (id.size() > maxIdLength)
            id = id.left(maxIdLength) + QStringLiteral("…");
        // All four texts go into one arg call, which fills the places in a single pass: a "%3"
        // inside an id from the server stays as it is instead of being replaced.
        return QStringLiteral("%1: сервер прислал запись «%2» в списке «%3», которую эта версия программы не "
                              "может прочитать (поле «%4»). Данные на этом устройстве не изменены.")
            .arg(syncFailedMessage, id, QString::fromStdString(fault.list()),
                 QString::fromStdString(fault.key()));
    } catch (const BackupException&) {
        return syncFailedMessage +
               QStringLiteral(
                   ": база этого устройства не приняла ответ сервера. Данные на устройстве не изменены.");
    } catch (...) {
    }
    return syncFailedMessage;
}

Json syncChanges(const BackupDocument& document) {
    Json changes = Json::array();
    for (const BackupList& list : backupLists()) {
        // Each entry of backupLists() holds a pointer to the document's member with its records,
        // so a list added there is sent without a change here.
        for (const BackupRecord& record : document.*list.records) {
            Json change = Json::object();
            change["kind"] = list.name;
            change["id"] = memberOrNull(record, "id");
            change["createdAt"] = memberOrNull(record, "createdAt");
            change["updatedAt"] = memberOrNull(record, "updatedAt");
            change["deletedAt"] = memberOrNull(record, "deletedAt");
            // The body is the complete record, so the id and the stamps lifted out above are in it
            // a second time.
            change["body"] = record;
            changes.push_back(std::move(change));
        }
    }
    return changes;
}

AccountEntry::AccountEntry(ValueProvider<ApiClient>& api, AccountDatabaseOpener opener, QObject* parent)
    : QObject(parent), m_api(api), m_opener(std::move(opener)) {}

QFuture<void> AccountEntry::exchange(std::shared_ptr<AppDatabase> database, const QString& token,
                                     bool sendLocalRows) {
    const QString file = laneOf(*database);
    Lane& lane = m_lanes[file];
    // Only the last waiting job can be joined, since joining an earlier one would overtake the
    // work queued after it. With an exchange and then a discard waiting, a new exchange is queued
    // as a third job behind the discard.
    if (lane.running && !lane.waiting.empty() && lane.waiting.back().exchange) {
        // Joins the exchange that already waits: one more exchange after the running one is enough.
        Job& waiting = lane.waiting.back();
        *waiting.exchange = {std::move(database), token, sendLocalRows};
        // Every request that joined gets a future of the same promise, so all of them end together
        // with the same result.
        return waiting.promise->future();
    }
    auto args = std::make_shared<ExchangeArgs>(ExchangeArgs{std::move(database), token, sendLocalRows});
    Job job;
    job.exchange = args;
    // The arguments are read through the shared pointer when the job starts, not now. That is how
    // a later request can still replace the database, the token and the flag of a job that waits.
    job.start = [this, args] { return runExchange(*args->database, args->token, args->sendLocalRows); };
    return enqueue(file, std::move(job));
}

QFuture<void> AccountEntry::pull(const QString& token, const std::optional<QString>& owner,
                                 bool sendLocalRows, const QString& userId) {
    // The database is opened at the call, even when the job has to wait. The closure of the job
    // owns it, and the work below uses a raw pointer that stays valid until startNext lets the job
    // go.
    std::shared_ptr<AppDatabase> database = m_opener();
    const QString file = laneOf(*database);
    // An unknown owner does not count as another user: the rows are kept then, and are sent if
    // sendLocalRows says so.
    const bool otherUser = owner && *owner != userId;
    Job job;
    job.start = [this, database, token, sendLocalRows, otherUser] {
        AppDatabase* raw = database.get();
        // The exchange is chained to the clearing: if the clearing fails, the continuation is
        // skipped, nothing is sent and the failure becomes the result of the job.
        return raw
            ->run([raw, otherUser] {
                // Nothing of the previous user may reach this user's account.
                if (otherUser)
                    raw->clearRows();
            })
            .then(this, [this, raw, token, sendLocalRows] { return runExchange(*raw, token, sendLocalRows); })
            .unwrap();
    };
    return enqueue(file, std::move(job));
}

QFuture<void> AccountEntry::discard() {
    std::shared_ptr<AppDatabase> database = m_opener();
    const QString file = laneOf(*database);
    Job job;
    job.start = [database] {
        AppDatabase* raw = database.get();
        return raw->run([raw] { raw->clearRows(); });
    };
    return enqueue(file, std::move(job));
}

QFuture<void> AccountEntry::eraseOpenDatabase(const QString& token, bool accountMode,
                                              std::shared_ptr<AppDatabase> database,
                                              std::shared_ptr<AccountRestoreStore> restore) {
    const QString file = laneOf(*database);
    // Both conditions are needed to ask the server; otherwise the reset is the whole job and the
    // restore flag is not touched.
    const bool refill = accountMode && !token.isEmpty();
    Job job;
    job.start = [this, database, token, refill, restore] {
        // Marked before the reset: if the program stops in between, the reset rows are never sent.
        if (refill)
            restore->mark();
        AppDatabase* raw = database.get();
        QFuture<void> reset = raw->run([raw] { raw->resetLocalContour(); });
        if (!refill)
            return reset;
        // The job gets a promise of its own because its result differs from that of the refill: an
        // ApiException there still ends the job as a success.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        whenFinished(
            reset, this,
            [this, raw, token, restore, promise] {
                // Starts only after the reset succeeded. Passing false makes the exchange drop the
                // journal's local changes first and send no rows.
                whenFinished(
                    runExchange(*raw, token, false), this,
                    [restore, promise] {
                        // The one place in this job where the flag is cleared. After any failure
                        // it stays set, so the next exchange again only receives.
                        restore->clear();
                        promise->finish();
                    },
                    [promise](std::exception_ptr error) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const ApiException&) {
                            // The flag stays set: the next exchange only receives.
                            promise->finish();
                        } catch (...) {
                            // Anything but an ApiException, for example a storage failure, is
                            // reported to the caller.
                            promise->setException(std::current_exception());
                            promise->finish();
                        }
                    });
            },
            [promise](std::exception_ptr error) {
                // The reset itself failed, so no refill is tried; a flag marked above stays set.
                promise->setException(error);
                promise->finish();
            });
        return promise->future();
    };
    return enqueue(file, std::move(job));
}

// Takes over the job and returns the future of its promise. In an idle lane the job is started
// inside this call, before the caller has the future.
QFuture<void> AccountEntry::enqueue(const QString& file, Job job) {
    job.promise = std::make_shared<QPromise<void>>();
    job.promise->start();
    // Taken before the job is moved into the queue, because the promise pointer is empty after the
    // move.
    QFuture<void> future = job.promise->future();
    m_lanes[file].waiting.push_back(std::move(job));
    if (!m_lanes[file].running)
        startNext(file);
    return future;
}

// Must be called only when no job of this file is running. It is called again at the end of each
// job, which keeps the lane going until its queue is empty.
void AccountEntry::startNext(const QString& file) {
    Lane& lane = m_lanes[file];
    if (lane.waiting.empty()) {
        // An idle lane is dropped, so the map holds only files with work. The reference above is
        // dead after this, hence the immediate return.
        m_lanes.remove(file);
        return;
    }
    // Set before the job starts, so that work requested during the start queues up instead of
    // starting a second job on the file.
    lane.running = true;
    auto job = std::make_shared<Job>(std::move(lane.waiting.front()));
    lane.waiting.pop_front();
    QFuture<void> running;
    // A start that throws gives no future to wait on. Its exception is put into a failed one, so
    // the handler below settles the caller's promise and the lane goes on.
    try {
        running = job->start();
    } catch (...) {
        QPromise<void> failed;
        failed.start();
        failed.setException(std::current_exception());
        failed.finish();
        running = failed.future();
    }
    // The job (and the database it holds) is let go here, on this thread, once its work is done.
    whenFinished(
        running, this,
        [this, file, job] {
            // The lane still counts as running while the promise is settled: a request made
            // directly in response is queued, and the startNext below picks it up.
            job->promise->finish();
            // The lane is looked up anew, because a reference into the hash may not survive lanes
            // added or removed while the job ran.
            m_lanes[file].running = false;
            startNext(file);
        },
        [this, file, job](std::exception_ptr error) {
            // A failure belongs to its own job only; the next one in the lane starts all the same.
            job->promise->setException(error);
            job->promise->finish();
            m_lanes[file].running = false;
            startNext(file);
        });
}

// The state of one exchange, shared by the handlers of all its rounds. The database is a plain
// pointer kept alive by the job. Each path must end in exactly one call of finish or fail,
// otherwise the lane would wait forever.
struct AccountEntry::Run {
    AppDatabase* database = nullptr;
    QString token;
    bool sendLocalRows = false;
    std::shared_ptr<QPromise<void>> promise;
    int rounds = 0;
    QElapsedTimer clock;

    void finish() { promise->finish(); }
    void fail(std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    }
};

QFuture<void> AccountEntry::runExchange(AppDatabase& database, const QString& token, bool sendLocalRows) {
    auto run = std::make_shared<Run>();
    run->database = &database;
    run->token = token;
    run->sendLocalRows = sendLocalRows;
    run->promise = std::make_shared<QPromise<void>>();
    run->promise->start();
    run->clock.start();
    // Results are gathered from here on over all rounds. The clock skew is not reset: it stays
    // that of the last answer that gave a time.
    m_lastLeftOut = {};
    m_lastChanged = false;
    QFuture<void> future = run->promise->future();
    if (sendLocalRows) {
        runRound(run);
        return future;
    }
    // Only receiving: what this database holds is a state waiting to be replaced by the server's.
    AppDatabase* raw = &database;
    // The first round starts only once the journal's changes are dropped; if that fails, the run
    // fails without a request.
    whenFinished(
        raw->run([raw] { SyncJournal(*raw).dropLocalChanges(); }), this, [this, run] { runRound(run); },
        [run](std::exception_ptr error) { run->fail(error); });
    return future;
}

// One round in three steps: prepare on the worker, call the server from this object's thread,
// store on the worker. The last handler then decides between another round and the end.
void AccountEntry::runRound(std::shared_ptr<Run> run) {
    // The request is built and the answer stored on the database worker, off the window's thread.
    struct Prepared {
        // What was sent is kept beside the request body, since journal.apply needs the entries and
        // the settings stamp together with the answer.
        QByteArray body;
        std::vector<OutboxEntry> sent;
        std::optional<QDateTime> settingsStamp;
    };
    struct Applied {
        PageOutcome page;
        bool more = false;
        bool unsent = false;
        std::optional<QDateTime> serverTime;
    };
    AppDatabase* raw = run->database;
    // Counted at the start, so the first round is number 1 and the last one allowed is number
    // maxRounds.
    ++run->rounds;
    const bool send = run->sendLocalRows;
    auto failed = [run](std::exception_ptr error) { run->fail(error); };
    whenFinished(
        raw->run([raw, send] {
            SyncJournal journal(*raw);
            const SyncPosition position = journal.position();
            const Settings& settings = raw->settings();
            const auto row = raw->select(settings).where(settings.userId == localUserId).one();
            Prepared prepared;
            SyncChangesRequest request;
            // Epoch and cursor travel together; a database without a cursor sends neither.
            if (position.cursor) {
                request.epoch = position.epoch;
                request.cursor = position.cursor;
            }
            request.limit = pageRows;
            if (row) {
                // Remembered even when the settings are not sent, because apply is given the stamp
                // in both cases.
                prepared.settingsStamp = row->updatedAt;
                // Sent only once the theme was chosen on some device: a settings row nobody changed has no
                // stamp and takes the server's.
                if (send && row->updatedAt && row->updatedAt->isValid())
                    request.settings =
                        SyncSettings{row->theme, row->showKopecks, formatStamp(row->updatedAt->toUTC())};
            }
            // When only receiving, the changes and the list of sent entries both stay empty.
            if (send) {
                OutboxBatch batch = journal.nextBatch();
                request.changes = std::move(batch.changes);
                prepared.sent = std::move(batch.entries);
            }
            prepared.body = ApiClient::syncChangesBody(request);
            return prepared;
        }),
        this,
        [this, run, raw, send, failed](const Prepared& prepared) {
            whenFinished(
                m_api.read().syncChangesBytes(run->token, prepared.body), this,
                [this, run, raw, send, failed, prepared](const QByteArray& answerBytes) {
                    whenFinished(
                        raw->run([raw, send, answerBytes, prepared] {
                            const SyncChangesAnswer answer = ApiClient::readSyncChangesAnswer(answerBytes);
                            SyncJournal journal(*raw);
                            Applied applied;
                            applied.page = journal.apply(answer, prepared.sent, prepared.settingsStamp);
                            applied.more = answer.more;
                            // Rows still in the outbox count only when this exchange sends;
                            // otherwise they would ask for rounds that never take them.
                            applied.unsent = send && journal.hasUnsent();
                            applied.serverTime = answer.serverTime;
                            return applied;
                        }),
                        this,
                        [this, run, raw](const Applied& applied) {
                            // Positive when the server is ahead: 12:00:00 here and 12:00:30 there
                            // gives 30.
                            if (applied.serverTime)
                                m_clockSkewSeconds = raw->nowUtc().secsTo(*applied.serverTime);
                            // Added up over the rounds, as is the changed flag below: a last page
                            // without changes must not hide what earlier pages did.
                            m_lastLeftOut.add(applied.page.leftOut);
                            m_lastChanged = m_lastChanged || applied.page.changed;
                            // Changes that the server neither took nor refused would come back every round.
                            const bool again = applied.more || (applied.unsent && applied.page.settled);
                            // The bounds are checked only between rounds, so a round under way is
                            // never cut off. Reaching a bound ends the exchange as a success, and
                            // the next one continues from the stored position.
                            if (again && run->rounds < maxRounds && run->clock.elapsed() < maxExchangeMs)
                                runRound(run);
                            else
                                run->finish();
                        },
                        failed);
                },
                [this, run, raw, failed](std::exception_ptr error) {
                    // Looks at the failure only to find the two statuses that mean the call does
                    // not exist. Any other status and any other exception type leave this block
                    // and reach the handler below it.
                    try {
                        std::rethrow_exception(error);
                    } catch (const ApiException& failure) {
                        // A server of an older version: the full exchange of the whole state.
                        if (failure.status() == 404 || failure.status() == 405) {
                            // The full exchange takes over the rest of this run: its end or its
                            // failure is that of the run, and no further round follows.
                            whenFinished(
                                runFullExchange(*raw, run->token, run->sendLocalRows), this,
                                [run] { run->finish(); }, failed);
                            return;
                        }
                    } catch (...) {
                    }
                    failed(error);
                });
        },
        failed);
}

QFuture<void> AccountEntry::runFullExchange(AppDatabase& database, const QString& token, bool sendLocalRows,
                                            int attempts) {
    // The request is built and the answer read and stored on the database worker: for a large account
    // they take seconds, which the window thread must not wait through.
    struct Sent {
        QByteArray body;
        std::optional<quint64> changeCount; // of the database when its rows were read, if they were
    };
    struct Stored {
        bool applied = false;
        std::optional<QDateTime> serverTime;
    };
    AppDatabase* raw = &database;
    return raw
        ->run([raw, sendLocalRows] {
            Sent sent;
            const Settings& settings = raw->settings();
            // A database with no settings row was just emptied: it has nothing to send.
            const auto row = sendLocalRows ? raw->select(settings).where(settings.userId == localUserId).one()
                                           : std::nullopt;
            // Nothing to send also means nothing to lose: changeCount stays empty, which turns off
            // the check for writes made in the meantime.
            if (!row) {
                sent.body = ApiClient::syncRequestBody(Json::array(), std::nullopt);
                return sent;
            }
            // Read before the rows, so that a later write shows as a difference. With 41 here and
            // 42 when the answer arrives, the answer is dropped and the new row survives.
            sent.changeCount = raw->changeCount();
            // Sent only once the theme was chosen on some device: a settings row nobody changed has no stamp
            // and takes the server's.
            std::optional<SyncSettings> chosen;
            if (row->updatedAt && row->updatedAt->isValid())
                chosen = SyncSettings{row->theme, row->showKopecks, formatStamp(row->updatedAt->toUTC())};
            sent.body = ApiClient::syncRequestBody(syncChanges(BackupRepository(*raw).snapshot()), chosen);
            return sent;
        })
        .then(this,
              [this, raw, token, sendLocalRows, attempts](const Sent& sent) {
                  return m_api.read()
                      .syncBytes(token, sent.body)
                      .then(this,
                            [raw, changeCount = sent.changeCount](const QByteArray& answerBytes) {
                                return raw->run([raw, answerBytes, changeCount] {
                                    SyncSnapshot answer = ApiClient::readSyncAnswer(answerBytes);
                                    // Starts as not applied but already carries the server's time,
                                    // so even a dropped answer updates the clock skew.
                                    Stored stored{false, answer.serverTime};
                                    // A row written while the answer was on its way is not in it: replacing
                                    // now would lose it. The next exchange sends it instead.
                                    if (changeCount && raw->changeCount() != *changeCount)
                                        return stored;
                                    // The rows are completed in place with the time and the
                                    // settings, which the answer holds apart from them, to form
                                    // the document that the repository applies.
                                    BackupDocument& document = answer.rows;
                                    document.exportedAt = raw->nowUtc();
                                    document.settings = {answer.theme, answer.showKopecks};
                                    // One transaction around the seed rows too, so a refused answer leaves
                                    // even an emptied database empty. The state is the server's: nothing
                                    // of it goes back, and no cursor counts any more.
                                    raw->quietly([&] {
                                        BackupRepository(*raw).apply(document, BackupMode::replace);
                                        // The settings now are the server's, and so is their stamp: the
                                        // device sends them again only after the user chooses anew.
                                        std::optional<QDateTime> stamp;
                                        // Stays empty when the server gave no stamp or one that
                                        // does not parse. The settings row then counts as never
                                        // chosen and is not sent.
                                        if (answer.settingsUpdatedAt) {
                                            const QDateTime parsed = parseStamp(*answer.settingsUpdatedAt);
                                            if (parsed.isValid())
                                                stamp = parsed.toUTC();
                                        }
                                        const Settings& settings = raw->settings();
                                        // Comes after the apply, so the stamp written here is the
                                        // one that remains.
                                        raw->update(settings)
                                            .set({.updatedAt = stamp})
                                            .where(settings.userId == localUserId)
                                            .run();
                                        // Inside the same block as the rows: a journal that
                                        // outlived the replaced rows would describe changes to a
                                        // state that is gone.
                                        SyncJournal(*raw).forgetAll();
                                    });
                                    // Reached only when the block above did not throw; an
                                    // exception skips it and fails the exchange.
                                    stored.applied = true;
                                    return stored;
                                });
                            })
                      .unwrap()
                      .then(this,
                            [this, raw, token, sendLocalRows, attempts](const Stored& stored) {
                                if (stored.serverTime)
                                    m_clockSkewSeconds = raw->nowUtc().secsTo(*stored.serverTime);
                                m_lastChanged = m_lastChanged || stored.applied;
                                // With the default of 3, a database written to during every answer
                                // is tried with 3, 2 and 1 attempts left. The last try ends as a
                                // success although nothing was stored, and the local rows remain.
                                if (stored.applied || attempts <= 1)
                                    return QtFuture::makeReadyFuture();
                                // The retry starts from the beginning, so its request includes the
                                // rows that made this answer stale.
                                return runFullExchange(*raw, token, sendLocalRows, attempts - 1);
                            })
                      .unwrap();
              })
        .unwrap();
}

} // namespace vovavev
