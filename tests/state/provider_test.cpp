/*
 * Checks lazily made values and asynchronous computations through what a reader sees: the state,
 * the change signal and the number of computations. A read starts work, while a peek only looks,
 * so tests read first and then peek. Between the two they run the event loop with waitUntil, for a
 * state that must come, or settle, for one that must not. Several tests keep the promises
 * themselves and so choose which computation ends first.
 */
#include "state/future_provider.h"
#include "state/notifier.h"
#include "state/provider.h"
#include "state/when_finished.h"
#include "support/wait.h"

#include <QPromise>
#include <QStringList>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::settle;
using vovavev::test::waitUntil;

namespace {

// Writes its own making and destruction to a log owned by the test, so the order of entries shows
// the order of lifetimes. The log must outlive the object, which is why tests declare it before
// the providers.
struct Resource {
    QString name;
    QStringList* log;
    Resource(QString n, QStringList* l) : name(std::move(n)), log(l) { log->append("made " + name); }
    ~Resource() { log->append("released " + name); }
};

// A computation whose result the test hands in, in any order.
struct Promises {
    // Indexed by order of start: 0 is the first computation. Keeping the promises here matters,
    // since a QPromise destroyed before it finishes cancels its future.
    std::vector<std::shared_ptr<QPromise<QString>>> started;
    QFuture<QString> next() {
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        started.push_back(promise);
        return promise->future();
    }
    // Throws std::out_of_range when that computation has not been started, so a test has to let it
    // start first.
    void finish(size_t index, const QString& value) {
        started.at(index)->addResult(value);
        started.at(index)->finish();
    }
};

class Counter final : public Notifier<int> {
public:
    // Adding 0 sets a state equal to the old one, which is how the signal test produces a change
    // that is none.
    void add(int n) { setState(read() + n); }
};

// The promise handed out by build stays open until the test finishes it, so select can set data
// while the computation is still running.
class Choice final : public AsyncNotifier<QString> {
public:
    Promises promises;
    void select(const QString& value) { setData(value); }

protected:
    QFuture<QString> build() override { return promises.next(); }
};

} // namespace

TEST(ValueProvider, IsMadeOnceAndMadeAnewAfterWhatItWatchesChanges) {
    QStringList log;
    int generation = 0;
    ValueProvider<Resource> database(
        [&] { return std::make_shared<Resource>(QString("db%1").arg(++generation), &log); });
    // The factory reads the database while the repository is being made, so "made db1" comes
    // before "made repo on db1" in the log. The list after it names the database as watched, which
    // lets its invalidation reach the repository.
    ValueProvider<Resource> repository(
        [&] { return std::make_shared<Resource>("repo on " + database.read().name, &log); }, {&database});

    EXPECT_TRUE(log.isEmpty()) << "nothing is made before it is read";
    EXPECT_EQ(repository.read().name, "repo on db1");
    // Equal addresses show that the second read returns the kept object and does not make another.
    EXPECT_EQ(&repository.read(), &repository.read());

    database.invalidate();
    // The old database is gone before its dependants hear of the change; the new one waits for a reader.
    EXPECT_EQ(log, QStringList({"made db1", "made repo on db1", "released db1", "released repo on db1"}));
    EXPECT_FALSE(database.isMade());
    // This one read makes both again: the repository's factory reads the database, which raises
    // generation to 2.
    EXPECT_EQ(repository.read().name, "repo on db2");
}

TEST(ValueProvider, ReadingItselfWhileBeingMadeIsAnError) {
    ValueProvider<int> provider;
    provider.setFactory([&] { return std::make_shared<int>(provider.read()); });
    // A factory that reads its own provider ends in an exception instead of endless recursion.
    EXPECT_THROW(provider.read(), std::logic_error);
    // The failed making must not leave the provider marked as busy, or this read would throw as
    // well.
    provider.setFactory([] { return std::make_shared<int>(7); });
    EXPECT_EQ(provider.read(), 7);
}

TEST(FutureProvider, LoadsThenKeepsThePreviousDataWhileComputingAgain) {
    Promises promises;
    FutureProvider<QString> list([&] { return promises.next(); });
    int changes = 0;
    QObject::connect(&list, &ProviderBase::changed, [&] { ++changes; });

    EXPECT_TRUE(list.peek().loading);
    EXPECT_TRUE(promises.started.empty()) << "computed only when read";
    EXPECT_TRUE(list.read().loading);
    promises.finish(0, "first");
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    EXPECT_EQ(list.peek().data, "first");

    list.invalidate();
    EXPECT_TRUE(list.peek().loading);
    EXPECT_EQ(list.peek().data, "first");
    // The list has been read before, so the invalidation starts computation 1 without another
    // read. It needs a turn of the event loop, and finishing index 1 earlier would throw.
    settle();
    promises.finish(1, "second");
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    EXPECT_EQ(list.peek().data, "second");
    // A lower bound: further signals are allowed.
    EXPECT_GE(changes, 3);
}

TEST(FutureProvider, DropsAResultThatArrivesAfterANewerComputationStarted) {
    Promises promises;
    FutureProvider<QString> list([&] { return promises.next(); });
    list.read();
    list.invalidate();
    settle();
    // Computation 0 is still open here, so two now run side by side and can be finished in the
    // reverse order.
    ASSERT_EQ(promises.started.size(), 2u);
    promises.finish(1, "new");
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    promises.finish(0, "old");
    // Gives the outdated result time to be delivered; without it the check below could pass too
    // early.
    settle();
    EXPECT_EQ(list.peek().data, "new");

    // Asked for again, but the old result comes in first: the provider keeps loading until its own arrives.
    list.invalidate();
    settle();
    // No event loop runs between this finish and the next invalidate, so the provider is asked
    // anew before it can handle "late". No later promise is finished, so loading has to stay true.
    promises.finish(2, "late");
    list.invalidate();
    settle();
    EXPECT_TRUE(list.peek().loading);
    EXPECT_EQ(list.peek().data, "new");
}

TEST(FutureProvider, ComputesOnceForChangesAskedForInOneTurn) {
    int computations = 0;
    ValueProvider<int> repository([] { return std::make_shared<int>(1); });
    FutureProvider<int> list(
        [&] {
            ++computations;
            return QtFuture::makeReadyFuture(repository.read());
        },
        {&repository});
    list.read();
    ASSERT_TRUE(waitUntil([&] { return list.peek().hasData(); }));
    // Three requests in one turn, the middle one coming through the watched repository. With the
    // first read that makes 2 computations, not 4.
    list.invalidate();
    repository.invalidate();
    list.invalidate();
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    // A surplus computation would show up during these rounds, before the count is checked.
    settle();
    EXPECT_EQ(computations, 2);
}

TEST(FutureProvider, ReportsFailuresOfTheWorkerAndOfTheCallAndRecovers) {
    int attempt = 0;
    FutureProvider<int> list([&]() -> QFuture<int> {
        ++attempt;
        // The three attempts take different paths: the first fails inside the worker, the second
        // throws before there is a future at all, the third succeeds.
        if (attempt == 1)
            return QtConcurrent::run([]() -> int { throw std::runtime_error("disk is gone"); });
        if (attempt == 2)
            throw std::invalid_argument("day");
        return QtConcurrent::run([] { return 42; });
    });
    list.read();
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    EXPECT_TRUE(list.peek().hasError());
    EXPECT_EQ(list.peek().errorMessage, "disk is gone");
    // The original exception type must survive the way from the worker thread; a Qt wrapper
    // exception would not match std::runtime_error.
    EXPECT_THROW(std::rethrow_exception(list.peek().error), std::runtime_error);

    list.invalidate();
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    EXPECT_EQ(list.peek().errorMessage, "day");
    EXPECT_FALSE(list.peek().hasData());

    list.invalidate();
    ASSERT_TRUE(waitUntil([&] { return !list.peek().loading; }));
    EXPECT_FALSE(list.peek().hasError());
    EXPECT_EQ(list.peek().data, 42);
}

TEST(FutureFamily, KeepsOneMemberPerArgumentAndInvalidatesEveryMemberThatWasRead) {
    QStringList computed;
    ValueProvider<int> repository([] { return std::make_shared<int>(0); });
    FutureFamily<QString, QString> accounts(
        [&](const QString& day) {
            computed << day;
            return QtFuture::makeReadyFuture("balances on " + day);
        },
        {&repository});

    // The second key is put together at run time, so the members match by the value of the
    // argument.
    EXPECT_EQ(&accounts("2024-03-01"), &accounts(QString("2024-03-") + "01"));
    accounts("2024-03-01").read();
    accounts("2024-03-02").read();
    accounts("2024-03-03"); // asked for but never read
    ASSERT_TRUE(waitUntil([&] { return accounts("2024-03-02").peek().hasData(); }));
    EXPECT_EQ(accounts("2024-03-02").peek().data, "balances on 2024-03-02");

    // Readers hear of it at once and keep the old data meanwhile; only what is read again is computed.
    int told = 0;
    QObject::connect(&accounts, &ProviderBase::changed, [&] { ++told; });
    accounts.invalidate();
    // Two members were read, and each has to be heard through the family's own signal.
    EXPECT_GE(told, 2);
    EXPECT_TRUE(accounts("2024-03-01").peek().loading);
    EXPECT_EQ(accounts("2024-03-01").peek().data, "balances on 2024-03-01");
    settle();
    EXPECT_EQ(computed.size(), 2) << "nothing is computed before it is read";
    accounts("2024-03-01").read();
    ASSERT_TRUE(waitUntil([&] { return computed.size() == 3; }));
    // Totals by now: "2024-03-01" was computed at first and after the family's invalidation,
    // "2024-03-02" only at first. One more each after this change gives 3 and 2, together 5.
    repository.invalidate();
    accounts("2024-03-01").read();
    accounts("2024-03-02").read();
    ASSERT_TRUE(waitUntil([&] { return computed.size() == 5; }));
    settle();
    EXPECT_EQ(computed.count("2024-03-01"), 3);
    EXPECT_EQ(computed.count("2024-03-02"), 2);
    EXPECT_FALSE(computed.contains("2024-03-03"));
}

TEST(Notifier, SignalsOnlyRealChanges) {
    Counter counter;
    int changes = 0;
    QObject::connect(&counter, &ProviderBase::changed, [&] { ++changes; });
    counter.add(2);
    // 2 + 0 equals the current state, so the count of signals stays at 1.
    counter.add(0);
    EXPECT_EQ(counter.read(), 2);
    EXPECT_EQ(changes, 1);
}

TEST(AsyncNotifier, ASetStateWinsOverTheComputationStillRunning) {
    Choice choice;
    choice.read();
    choice.select("dark");
    EXPECT_FALSE(choice.peek().loading);
    EXPECT_EQ(choice.peek().data, "dark");
    // The computation begun by the read ends after the choice was made, and its "system" must not
    // replace "dark".
    choice.promises.finish(0, "system");
    settle();
    EXPECT_EQ(choice.peek().data, "dark");
}

TEST(WhenFinished, HandsOverTheResultOrTheFailureAndSkipsAGoneContext) {
    auto context = std::make_unique<QObject>();
    QList<QString> seen;
    whenFinished(
        QtConcurrent::run([] { return 7; }), context.get(),
        [&](int value) { seen << QString::number(value); }, [&](std::exception_ptr) { seen << "failed"; });
    whenFinished(
        QtConcurrent::run([] { throw std::invalid_argument("Счёт не найден"); }), context.get(),
        [&] { seen << "done"; }, [&](std::exception_ptr error) { seen << failureMessage(error); });
    // The two futures may finish in either order, so the checks below look for the texts and not
    // for positions.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_TRUE(seen.contains("7"));
    EXPECT_TRUE(seen.contains("Счёт не найден"));

    QPromise<int> promise;
    promise.start();
    whenFinished(
        promise.future(), context.get(), [&](int) { seen << "late"; }, [&](std::exception_ptr) {});
    // The context goes while the future is still open, so neither callback may run when the result
    // comes. The count of 2 below would become 3 if "late" were added.
    context.reset();
    promise.addResult(1);
    promise.finish();
    settle();
    EXPECT_EQ(seen.size(), 2);
}
