/*
 * Checks that the fixture's wait returns neither too early nor never. Each case of the first test
 * starts work that finishes in later turns of the event loop and writes its progress to a shared
 * list, which is compared as soon as the wait returns. The second test covers the limits: a timer
 * with a real delay does not hold the wait up, and work that never ends makes it report a failure.
 */
#include "data/database_worker.h"
#include "ui/support/app_fixture.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::waitForQuiet;

namespace {

// Work that ends later in several ways; the wait must see each through to its last step.
TEST(QuietWait, WaitsForDatabaseTasksTheirContinuationsAndZeroTimers) {
    AppFixture app;
    app.useThisDevice();
    DatabaseWorker& worker = workerOf(app.providers().databaseProvider.read());
    QObject context;
    QStringList steps;

    struct Case {
        const char* name;
        std::function<void()> start;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a slow task and its continuation",
         [&] {
             // The sleep keeps the task running well after the wait has begun, so a wait that
             // looks at the event loop alone would return with an empty list.
             worker
                 .run([] {
                     QThread::msleep(150);
                     return 1;
                 })
                 .then(&context, [&](int) { steps << "read"; });
         },
         {"read"}},
        {"a continuation that starts the next task",
         [&] {
             // The second task does not exist until the first continuation runs. A wait that
             // counted the tasks once at its start would end with "first" alone.
             worker.run([] { return 1; }).then(&context, [&](int) {
                 steps << "first";
                 worker.run([] { QThread::msleep(100); }).then(&context, [&] { steps << "second"; });
             });
         },
         {"first", "second"}},
        {"a chain of zero-time timers",
         [&] {
             // Each timer is set inside the one before it, so the loop has to be looked at again
             // after every turn.
             QTimer::singleShot(0, &context, [&] {
                 steps << "1";
                 QTimer::singleShot(0, &context, [&] {
                     steps << "2";
                     QTimer::singleShot(0, &context, [&] { steps << "3"; });
                 });
             });
         },
         {"1", "2", "3"}},
        {"a task that ends in a timer",
         [&] {
             // Joins both kinds of work: when the database is idle again, the timer set by the
             // continuation is still to come.
             worker.run([] { QThread::msleep(50); }).then(&context, [&] {
                 QTimer::singleShot(0, &context, [&] { steps << "timer"; });
             });
         },
         {"timer"}},
    };
    for (const Case& c : cases) {
        // The list is shared by all cases, so steps left from the case before would spoil the
        // comparison.
        steps.clear();
        c.start();
        app.settle();
        EXPECT_EQ(steps, c.expected) << c.name;
    }
}

TEST(QuietWait, LeavesTimersWithADelayAndFailsWhenWorkNeverEnds) {
    QObject context;
    bool fired = false;
    // Destroying the context at the end of the test drops this pending timer, so it cannot write
    // to the local flag later.
    QTimer::singleShot(5000, &context, [&] { fired = true; });
    waitForQuiet();
    EXPECT_FALSE(fired) << "a pause is no work left";

    // A timer that fires on every turn of the loop is work without end.
    QTimer busy;
    busy.setInterval(0);
    busy.start();
    // The macro turns the check round: it passes when the wait records one non-fatal failure whose
    // text contains "not quiet", and fails when the wait succeeds.
    EXPECT_NONFATAL_FAILURE(waitForQuiet(300), "not quiet");
}

} // namespace
