// The day plan: one day of 1 000 tasks begun five years back with 50 000 marks (the carry-over walk,
// pure and with the database read), and a month of 500 planned payments.
#include "data/database/app_database.h"
#include "data/plan_payments_repository.h"
#include "data/tasks_repository.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace vovavev;

// Times a day's task list worked out in memory, the same list read through the database, and a
// month of payments. All three share one data set, which Plan builds at its first use and keeps
// until the program ends. Plan writes the rows to a temporary database and also holds the tasks
// and marks in lists, so planDayWalk runs on the lists while planDayLoad and upcomingMonth go
// through repositories. Each benchmark fetches Plan before its timed loop, so filling the database
// isn't counted.
constexpr int taskCount = 1000;
constexpr int markCount = 50000;
constexpr int paymentCount = 500;
// Fixed rather than taken from the system, so every run asks about the same day. firstDay comes
// out as 2019-03-09 and has to stay below this line, because it is computed from today during
// initialisation.
const QDate today(2024, 3, 9);
const QDate firstDay = today.addYears(-5);

QString iso(const QDate& date) {
    return date.toString(Qt::ISODate);
}

// One file with the tasks, their marks and the payments, made once for all benchmarks.
class Plan {
public:
    static Plan& instance() {
        static Plan plan;
        return plan;
    }
    AppDatabase& db() { return *m_db; }
    QList<PlanTask> tasks;
    QList<TaskDayMark> marks;

private:
    Plan() : m_db(std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("plan.sqlite")))) {
        auto& db = *m_db;
        // Has to come before the fill: the payments below need an account, and nothing in this
        // constructor inserts one.
        db.ensureLocalContour();
        // A constant seed and the plain generator output, with no library distribution, give each
        // task the same set of marked days on every run.
        std::mt19937 random(7);
        const int span = int(firstDay.daysTo(today));
        const QDateTime now = db.nowUtc();
        // One transaction holds the whole fill, so more than 50 000 inserts don't each commit on
        // their own.
        db.transaction([&] {
            QStringList ids;
            for (int i = 0; i < taskCount; ++i) {
                TasksCompanion task{.id = db.newId(),
                                    .title = QStringLiteral("Задача %1").arg(i),
                                    .details = QString(),
                                    .startOn = iso(firstDay.addDays(i % 30)),
                                    .createdAt = now,
                                    .updatedAt = now};
                // Splits the tasks evenly, 250 to each schedule. Only the fields a schedule needs
                // are set; the others stay absent, which the copy into tasks below checks with
                // present().
                switch (i % 4) {
                case 0:
                    task.schedule = QStringLiteral("daily");
                    break;
                case 1:
                    task.schedule = QStringLiteral("weekly");
                    task.weekdays = QStringLiteral("1,3,5");
                    break;
                case 2:
                    task.schedule = QStringLiteral("monthly");
                    // At most 28, a day that every month has. Only i = 2, 6, 10 and so on get
                    // here, so the days are 3, 7, 11 up to 27.
                    task.dayOfMonth = qint64(1 + i % 28);
                    break;
                default:
                    task.schedule = QStringLiteral("once");
                }
                ids.append(task.id.value());
                // Copied before the insert below moves the task away. The optional fields have two
                // layers: present() tells whether the field was set at all, and value() then gives
                // an optional of its own, hence the extra dereference for dayOfMonth.
                tasks.append({task.id.value(),
                              task.title.value(),
                              QString(),
                              {task.schedule.value(), task.startOn.value(), std::nullopt,
                               parseWeekdays(task.weekdays.present() ? task.weekdays.value() : std::nullopt),
                               task.dayOfMonth.present() ? std::optional<int>(int(*task.dayOfMonth.value()))
                                                         : std::nullopt}});
                db.insert(db.tasks(), std::move(task));
            }
            // Fifty marks a task on distinct days: mostly done, some with comments, a few moves.
            for (int i = 0; i < taskCount; ++i) {
                QSet<int> days;
                // The set drops repeated days, so the loop draws until 50 different ones are in.
                // The span is 1827 days, which gives offsets 30 to 1826: no mark comes before its
                // task's start (at most offset 29) and the last possible one is the day before
                // today. The range must stay larger than the marks per task, or the loop would
                // never end.
                while (days.size() < markCount / taskCount)
                    days.insert(30 + int(random() % unsigned(span - 30)));
                for (const int offset : days) {
                    // Out of ten kinds, 0 to 6 are done, 8 is vacated and 9 is pinned, while 7
                    // sets none of these. Kinds 0, 3, 6 and 9 carry a comment, so a pinned mark
                    // has one too.
                    const int kind = int(random() % 10);
                    const TaskDayMark mark{ids[i],    iso(firstDay.addDays(offset)),
                                           kind < 7,  kind % 3 == 0 ? QStringLiteral("заметка") : QString(),
                                           kind == 8, kind == 9};
                    marks.append(mark);
                    // The same mark goes to the list and to the table, so planDayWalk and
                    // planDayLoad work on equal data.
                    db.insert(db.taskMarks(), {.id = db.newId(),
                                               .taskId = mark.taskId,
                                               .day = mark.day,
                                               .done = mark.done,
                                               .comment = mark.comment,
                                               .vacated = mark.vacated,
                                               .pinned = mark.pinned,
                                               .createdAt = now,
                                               .updatedAt = now});
                }
            }

            const QString cash = db.select(db.accounts()).one()->id;
            const QString category = db.newId();
            db.insert(db.categories(), {.id = category,
                                        .name = QStringLiteral("Счета"),
                                        .kind = QStringLiteral("expense"),
                                        .color = QStringLiteral("red"),
                                        .iconKey = QStringLiteral("home"),
                                        .sortOrder = 0,
                                        .createdAt = now,
                                        .updatedAt = now});
            // 500 payments and a done mark (with its operation) on every tenth of them each month.
            for (int i = 0; i < paymentCount; ++i) {
                PlanPaymentsCompanion payment{.id = db.newId(),
                                              .title = QStringLiteral("Платёж %1").arg(i),
                                              .comment = QString(),
                                              .type = QStringLiteral("expense"),
                                              .accountId = cash,
                                              .categoryId = category,
                                              .amountMinor = qint64(1000 + i),
                                              .startOn = iso(firstDay),
                                              .createdAt = now,
                                              .updatedAt = now};
                if (i % 5 == 0) {
                    payment.schedule = QStringLiteral("weekly");
                    payment.weekdays = QStringLiteral("2,4");
                } else {
                    payment.schedule = QStringLiteral("monthly");
                    payment.dayOfMonth = qint64(1 + i % 28);
                }
                // Kept aside because the payment is moved into the insert on the next line, and
                // the marks further down still need its id.
                const QString id = payment.id.value();
                db.insert(db.planPayments(), std::move(payment));
                if (i % 10 != 0)
                    continue;
                // Fifty payments reach this loop, which makes 3000 operations and as many marks.
                // The months run from March 2019 to February 2024.
                for (int month = 0; month < 60; ++month) {
                    // The day never exceeds 28, so addMonths has no short month to cut it down
                    // for. With i = 40 the day is 13, from 2019-03-13 to 2024-02-13.
                    const QString day =
                        iso(QDate(firstDay.year(), firstDay.month(), 1 + i % 28).addMonths(month));
                    // Made before both inserts, because the mark stores it as transactionId to
                    // point at its operation.
                    const QString operation = db.newId();
                    db.insert(db.transactions(), {.id = operation,
                                                  .type = QStringLiteral("expense"),
                                                  .accountId = cash,
                                                  .categoryId = category,
                                                  .amountMinor = 1000,
                                                  .happenedOn = day,
                                                  .happenedMinute = 600,
                                                  .description = QString(),
                                                  .createdAt = now,
                                                  .updatedAt = now});
                    db.insert(db.planPaymentMarks(), {.id = db.newId(),
                                                      .paymentId = id,
                                                      .day = day,
                                                      .transactionId = operation,
                                                      .amountMinor = 1000,
                                                      .createdAt = now,
                                                      .updatedAt = now});
                }
            }
        });
    }

    // Must stay declared before m_db. The folder has to exist when the database path is built, and
    // members are destroyed in reverse order, so the database closes before its folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

// The walk alone, over tasks and marks already in memory.
void planDayWalk(benchmark::State& state) {
    Plan& plan = Plan::instance();
    const QString day = iso(today);
    for (auto _ : state) {
        const QList<PlanDayLine> lines = tasksForDay(day, plan.marks, plan.tasks);
        benchmark::DoNotOptimize(lines.size());
    }
    // Counts tasks, not calls, so the reported rate is tasks walked per second.
    state.SetItemsProcessed(state.iterations() * taskCount);
}
BENCHMARK(planDayWalk)->Unit(benchmark::kMillisecond);

// What the plan screen waits for: every live task and mark read, then the walk.
void planDayLoad(benchmark::State& state) {
    TasksRepository tasks(Plan::instance().db());
    const QString day = iso(today);
    for (auto _ : state) {
        const QList<PlanDayLine> lines = tasks.linesFor(day);
        benchmark::DoNotOptimize(lines.size());
        // An empty answer would pass for a very fast one, so it is reported as an error instead of
        // a time.
        if (lines.isEmpty())
            state.SkipWithError("no lines");
    }
}
BENCHMARK(planDayLoad)->Unit(benchmark::kMillisecond);

// A month of the upcoming list: payments, marks and their operations read, 31 days scheduled.
void upcomingMonth(benchmark::State& state) {
    PlanPaymentsRepository payments(Plan::instance().db());
    for (auto _ : state) {
        // The month that today falls in, written out by hand; change the two together.
        const UpcomingPage page = payments.pageForMonth(QStringLiteral("2024-03"), 0);
        benchmark::DoNotOptimize(page.groups.size());
        if (page.page.total == 0)
            state.SkipWithError("no lines");
    }
}
BENCHMARK(upcomingMonth)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using the library's macro, because the Qt application object must exist
// before the benchmarks run. Initialize takes the flags it knows out of argv, so whatever is left
// over is reported and ends the program with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
