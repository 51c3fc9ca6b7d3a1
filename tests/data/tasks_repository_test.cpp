/*
 * Tests tasks and their daily marks against a database. A task says when it is due; a mark belongs
 * to one task and one day and holds a tick, a comment, or the fact that a postponed task left or
 * reached that day. The tests write through the repository, then check the raw rows as well as the
 * day's lines that linesFor() works out from tasks and marks. Deletion keeps the rows, so counting
 * rows and counting live marks are different checks.
 */
#include "data/tasks_repository.h"
#include "ledger_fixture.h"

#include <stdexcept>

namespace vovavev {
namespace {

class TasksRepositoryTest : public test::LedgerTest {
protected:
    // db belongs to the base fixture, which is built first, so it can be handed over here.
    TasksRepository tasks{db};

    // The default start, 4 March 2024, is a Monday and comes before the days that the tests mark.
    static TaskValues daily(const QString& title, const QString& startOn = QStringLiteral("2024-03-04")) {
        return {.schedule = QStringLiteral("daily"), .startOn = startOn, .title = title};
    }
    static TaskValues once(const QString& title, const QString& startOn) {
        return {.schedule = QStringLiteral("once"), .startOn = startOn, .title = title};
    }

    // Finds the id by reading the table. The query does not leave out deleted tasks, so call this
    // only while the table holds exactly one row. An empty table is reported as a failure and
    // gives an empty id.
    QString onlyTaskId() {
        const std::vector<TaskRow> rows = db.select(db.tasks()).all();
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? QString() : rows.front().id;
    }

    // Turns the day's lines into text, so that one comparison covers which tasks show, their order
    // and their ticks: a ticked "Отчёт" reads "Отчёт ✓".
    QStringList titlesOn(const QString& day) {
        QStringList titles;
        for (const PlanDayLine& line : tasks.linesFor(day))
            titles.append(line.title + (line.done ? QStringLiteral(" ✓") : QString()));
        return titles;
    }

    // Sorted by day, so tests can pick marks by index. Soft-deleted marks are left out here, while
    // rowCount() still counts them.
    std::vector<TaskMarkRow> liveMarks() {
        const TaskMarks& m = db.taskMarks();
        return db.select(m).where(m.deletedAt.isNull()).orderBy(m.day.asc()).all();
    }

    // The argument error's name, or "" when the call went through.
    template <typename Fn> static std::string refusal(Fn fn) {
        // Only argument errors are caught. Another exception, such as one from the database,
        // escapes and fails the test instead of passing for a refused field.
        try {
            fn();
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(TasksRepositoryTest, InsertStoresTrimmedValuesInTheirStoredForm) {
    tasks.insert({.details = QStringLiteral("  молоко, хлеб "),
                  .schedule = QStringLiteral("weekly"),
                  .startOn = QStringLiteral("2024-03-04"),
                  .title = QStringLiteral("  Магазин  "),
                  .weekdays = {5, 1, 3}});
    const TaskRow row = *db.select(db.tasks()).one();
    EXPECT_EQ(row.title, QStringLiteral("Магазин"));
    EXPECT_EQ(row.details, QStringLiteral("молоко, хлеб"));
    // The set {5, 1, 3} has no order of its own; the stored text is sorted, so the same days are
    // written the same way.
    EXPECT_EQ(row.weekdays, QStringLiteral("1,3,5"));
    // A weekly task has no day of the month, and the column stays null instead of holding a zero.
    EXPECT_EQ(row.dayOfMonth, std::nullopt);
    EXPECT_EQ(row.endOn, std::nullopt);
    EXPECT_EQ(row.createdAt, db.nowUtc());

    const std::optional<PlanTask> found = tasks.find(row.id);
    ASSERT_TRUE(found);
    // Reading turns the text "1,3,5" back into a set of numbers.
    EXPECT_EQ(found->when.weekdays, (QSet<int>{1, 3, 5}));
    EXPECT_EQ(found->when.schedule, QStringLiteral("weekly"));

    // Weekdays of another schedule are not stored; an empty end is no end.
    tasks.update(row.id, {.dayOfMonth = 28,
                          .endOn = QString(),
                          .schedule = QStringLiteral("monthly"),
                          .startOn = QStringLiteral("2024-03-04"),
                          .title = QStringLiteral("Счета"),
                          .weekdays = {2}});
    const TaskRow edited = *db.select(db.tasks()).one();
    EXPECT_EQ(edited.weekdays, std::nullopt);
    EXPECT_EQ(edited.dayOfMonth, 28);
    EXPECT_EQ(edited.endOn, std::nullopt);
}

TEST_F(TasksRepositoryTest, InvalidValuesAreRefusedByFieldAndWriteNothing) {
    // Starts from a valid daily task and applies one change, so a refusal can be traced to that
    // change.
    const auto with = [](auto change) {
        TaskValues values = daily(QStringLiteral("Задача"));
        change(values);
        return values;
    };
    // The field is the exact text expected from the exception's what().
    struct Case {
        TaskValues values;
        const char* field;
    };
    // Most cases sit just past a limit: 81 characters of title against 80, 201 of details against
    // 200, an end on 3 March for a start on 4 March. 29 February 2023 and 30 February 2024 are
    // well formed but do not exist. A weekly or monthly schedule without its days is refused under
    // the missing field, while a day of the month on a daily task is refused under the schedule.
    const Case cases[] = {
        {with([](TaskValues& v) { v.title = QStringLiteral("   "); }), "title"},
        {with([](TaskValues& v) { v.title = QString(81, QChar(u'я')); }), "title"},
        {with([](TaskValues& v) { v.details = QString(201, QChar(u'я')); }), "details"},
        {with([](TaskValues& v) { v.startOn = QStringLiteral("2023-02-29"); }), "startOn"},
        {with([](TaskValues& v) { v.schedule = QStringLiteral("yearly"); }), "schedule"},
        {with([](TaskValues& v) { v.schedule = QStringLiteral("weekly"); }), "weekdays"},
        {with([](TaskValues& v) {
             v.schedule = QStringLiteral("weekly");
             // One bad day spoils the whole set, even though 1 is valid.
             v.weekdays = {1, 8};
         }),
         "weekdays"},
        {with([](TaskValues& v) { v.schedule = QStringLiteral("monthly"); }), "dayOfMonth"},
        {with([](TaskValues& v) {
             v.schedule = QStringLiteral("monthly");
             // The 29th is missing from February in common years. The update in the test above
             // shows that 28 is accepted.
             v.dayOfMonth = 29;
         }),
         "dayOfMonth"},
        {with([](TaskValues& v) {
             v.schedule = QStringLiteral("monthly");
             v.dayOfMonth = 5;
             // A fixed day and the last day of the month exclude each other, even though 5 is
             // valid alone.
             v.lastDayOfMonth = true;
         }),
         "dayOfMonth"},
        {with([](TaskValues& v) { v.dayOfMonth = 5; }), "schedule"},
        {with([](TaskValues& v) { v.lastDayOfMonth = true; }), "schedule"},
        {with([](TaskValues& v) { v.endOn = QStringLiteral("2024-03-03"); }), "endOn"},
        {with([](TaskValues& v) { v.endOn = QStringLiteral("2024-02-30"); }), "endOn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal([&] { tasks.insert(c.values); }), c.field) << c.field;
        // Counted after each case, so a write made before the refusal is blamed on the right case.
        EXPECT_EQ(rowCount(db.tasks()), 0) << c.field;
    }

    // Limits themselves are fine: 80 characters after trimming, 200 of details, the end on the start.
    tasks.insert(with([](TaskValues& v) {
        // The title has 2 + 80 + 1 = 83 characters as typed and is accepted, so the limit applies
        // to the trimmed text.
        v.title = QStringLiteral("  ") + QString(80, QChar(u'я')) + QStringLiteral(" ");
        v.details = QString(200, QChar(u'я'));
        v.endOn = v.startOn;
    }));
    const QString id = onlyTaskId();
    // update() must refuse the same cases under the same names. The title of 80 letters found
    // afterwards shows that the refused updates did not overwrite it.
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { tasks.update(id, c.values); }), c.field) << c.field;
    EXPECT_EQ(db.select(db.tasks()).one()->title, QString(80, QChar(u'я')));
}

TEST_F(TasksRepositoryTest, CarriedTaskIsTickedOnTheNextDay) {
    // Due on Mondays from Monday 4 March. Nobody ticks it that day, so it is still listed on
    // Wednesday 6 March.
    tasks.insert({.schedule = QStringLiteral("weekly"),
                  .startOn = QStringLiteral("2024-03-04"),
                  .title = QStringLiteral("Отчёт"),
                  .weekdays = {1}});
    const QString id = onlyTaskId();
    EXPECT_EQ(titlesOn("2024-03-06"), QStringList{"Отчёт"});

    // The mark is saved under Wednesday, the day of the tick, and not under the Monday it was due.
    // It settles that week's turn: Thursday the 7th is empty and the task returns on Monday the
    // 11th.
    tasks.saveMark(id, QStringLiteral("2024-03-06"), true, QStringLiteral("отправил"));
    EXPECT_EQ(titlesOn("2024-03-06"), QStringList{"Отчёт ✓"});
    EXPECT_EQ(tasks.linesFor(QStringLiteral("2024-03-06")).value(0).comment, QStringLiteral("отправил"));
    EXPECT_EQ(titlesOn("2024-03-07"), QStringList());
    EXPECT_EQ(titlesOn("2024-03-11"), QStringList{"Отчёт"});
}

TEST_F(TasksRepositoryTest, SaveMarkKeepsOnlyMarksThatCarrySomething) {
    tasks.insert(daily(QStringLiteral("Зарядка")));
    const QString id = onlyTaskId();
    const QString day = QStringLiteral("2024-03-05");

    // Nothing to say on a day without a mark: nothing is written.
    tasks.saveMark(id, day, false, QString());
    EXPECT_EQ(rowCount(db.taskMarks()), 0);

    // Ticked, then unticked: the mark goes again.
    tasks.saveMark(id, day, true, QString());
    ASSERT_EQ(liveMarks().size(), 1u);
    tasks.saveMark(id, day, false, QString());
    EXPECT_TRUE(liveMarks().empty());
    EXPECT_EQ(rowCount(db.taskMarks()), 1); // soft-deleted, not erased

    // A comment alone is kept; saving the same again writes nothing.
    tasks.saveMark(id, day, false, QStringLiteral("позже"));
    const QDateTime first = liveMarks().front().updatedAt;
    // Moves the clock on a minute. Without this a needless second write could leave the same
    // updatedAt and go unnoticed.
    temp.clock().set(temp.clock().now().addSecs(60));
    tasks.saveMark(id, day, false, QStringLiteral("позже"));
    EXPECT_EQ(liveMarks().front().updatedAt, first);
    // The comment is the same but the tick is new, so this call does write and the time moves on.
    tasks.saveMark(id, day, true, QStringLiteral("позже"));
    EXPECT_TRUE(liveMarks().front().done);
    EXPECT_GT(liveMarks().front().updatedAt, first);

    // A mark that records a move stays even when it says nothing else.
    tasks.postpone(id, QStringLiteral("2024-03-07"), QStringLiteral("2024-03-09"));
    tasks.saveMark(id, QStringLiteral("2024-03-09"), true, QString());
    // This leaves neither a tick nor a comment, which removed the mark in the earlier step. Here
    // it must stay, or the task would lose the day it was moved to.
    tasks.saveMark(id, QStringLiteral("2024-03-09"), false, QString());
    const std::vector<TaskMarkRow> marks = liveMarks();
    // The three are the comment on the 5th, the day left on the 7th and the day reached on the
    // 9th. Sorted by day, the last one has index 2.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks[2].pinned);
    EXPECT_FALSE(marks[2].done);
}

TEST_F(TasksRepositoryTest, SaveMarkRefusesBadDayAndLongComment) {
    tasks.insert(daily(QStringLiteral("Зарядка")));
    const QString id = onlyTaskId();
    // February 2024 has 29 days, so the date has the right form but names no day.
    EXPECT_EQ(refusal([&] { tasks.saveMark(id, QStringLiteral("2024-02-30"), true, QString()); }), "day");
    EXPECT_EQ(refusal([&] { tasks.saveMark(id, QStringLiteral("2024-03-05"), true, QString(201, 'x')); }),
              "comment");
    EXPECT_EQ(rowCount(db.taskMarks()), 0);
    // Exactly 200 characters are accepted, and the comment is enough to keep a mark without a
    // tick.
    tasks.saveMark(id, QStringLiteral("2024-03-05"), false, QString(200, 'x'));
    EXPECT_EQ(rowCount(db.taskMarks()), 1);

    // A deleted task gets no new marks (a tile closing late, say).
    tasks.softDelete(id);
    tasks.saveMark(id, QStringLiteral("2024-03-06"), true, QString());
    // Covers both days: the mark of the 5th went with the task, and the late call leaves none for
    // the 6th. That call returns without throwing.
    EXPECT_TRUE(liveMarks().empty());
}

TEST_F(TasksRepositoryTest, PostponeOnceTaskMovesItsDay) {
    tasks.insert(once(QStringLiteral("Позвонить"), QStringLiteral("2024-03-05")));
    const QString id = onlyTaskId();
    // Written straight to the row, past the checks of insert() and update(), to give the one-off
    // task an end.
    db.update(db.tasks()).set({.endOn = QStringLiteral("2024-03-06")}).where(db.tasks().id == id).run();

    // The new day equals the end but does not pass it, so the end is kept.
    tasks.postpone(id, QStringLiteral("2024-03-05"), QStringLiteral("2024-03-06"));
    EXPECT_EQ(titlesOn("2024-03-05"), QStringList());
    EXPECT_EQ(titlesOn("2024-03-06"), QStringList{"Позвонить"});
    EXPECT_EQ(tasks.find(id)->when.endOn, QStringLiteral("2024-03-06"));

    // Past its end: the end is cleared rather than left before the start.
    tasks.postpone(id, QStringLiteral("2024-03-06"), QStringLiteral("2024-03-20"));
    EXPECT_EQ(tasks.find(id)->when.startOn, QStringLiteral("2024-03-20"));
    EXPECT_EQ(tasks.find(id)->when.endOn, std::nullopt);
    // A one-off task moves by changing its start, so neither postponement needs a mark.
    EXPECT_EQ(rowCount(db.taskMarks()), 0);
}

TEST_F(TasksRepositoryTest, PostponeRepeatingTaskMarksBothDays) {
    tasks.insert(daily(QStringLiteral("Зарядка")));
    const QString id = onlyTaskId();
    // Puts a mark on the 5th beforehand, so the move has to change that mark and add another for
    // the 8th.
    tasks.saveMark(id, QStringLiteral("2024-03-05"), false, QStringLiteral("не успел"));

    tasks.postpone(id, QStringLiteral("2024-03-05"), QStringLiteral("2024-03-08"));
    const std::vector<TaskMarkRow> marks = liveMarks();
    ASSERT_EQ(marks.size(), 2u);
    // The day left is vacated and the day reached is pinned; neither mark carries both.
    EXPECT_TRUE(marks[0].vacated);
    EXPECT_FALSE(marks[0].pinned);
    EXPECT_EQ(marks[0].comment, QStringLiteral("не успел")); // the existing mark keeps its comment
    EXPECT_EQ(marks[1].day, QStringLiteral("2024-03-08"));
    EXPECT_TRUE(marks[1].pinned);
    EXPECT_FALSE(marks[1].vacated);
    EXPECT_EQ(titlesOn("2024-03-05"), QStringList());
    // Only the 5th is emptied. The daily task still falls on the 6th as usual.
    EXPECT_EQ(titlesOn("2024-03-06"), QStringList{"Зарядка"});

    // Moves that are no moves, to days that are none, or of deleted tasks change nothing.
    tasks.postpone(id, QStringLiteral("2024-03-06"), QStringLiteral("2024-03-06"));
    tasks.postpone(id, QStringLiteral("2024-03-06"), QStringLiteral("2024-03-32"));
    tasks.postpone(QStringLiteral("missing"), QStringLiteral("2024-03-06"), QStringLiteral("2024-03-07"));
    EXPECT_EQ(liveMarks().size(), 2u);
}

TEST_F(TasksRepositoryTest, PostponeWritesBothMarksOrNeither) {
    tasks.insert(daily(QStringLiteral("Зарядка")));
    const QString id = onlyTaskId();
    // The second write fails: the first must not stay behind, or the task would vanish from both days.
    db.connection().exec("CREATE TRIGGER refuse_pin BEFORE INSERT ON task_marks WHEN NEW.pinned = 1 "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The trigger stops only pinned marks, so the vacated mark for the 5th can be written before
    // the one for the 8th fails. The error must reach the caller.
    EXPECT_ANY_THROW(tasks.postpone(id, QStringLiteral("2024-03-05"), QStringLiteral("2024-03-08")));
    // This count includes soft-deleted rows, so zero means the first write was rolled back and not
    // just marked as deleted.
    EXPECT_EQ(rowCount(db.taskMarks()), 0);
    EXPECT_EQ(titlesOn("2024-03-05"), QStringList{"Зарядка"});
}

TEST_F(TasksRepositoryTest, SoftDeleteTakesTheMarksAlong) {
    tasks.insert(daily(QStringLiteral("Зарядка")));
    tasks.insert(daily(QStringLiteral("Чтение")));
    // Sorting by title puts "Зарядка" before "Чтение", so rows[0] is the task to delete whatever
    // the ids are.
    const std::vector<TaskRow> rows = db.select(db.tasks()).orderBy(db.tasks().title.asc()).all();
    // One mark has a tick and the other only a comment; deleting the task must take both kinds.
    tasks.saveMark(rows[0].id, QStringLiteral("2024-03-05"), true, QString());
    tasks.saveMark(rows[0].id, QStringLiteral("2024-03-06"), false, QStringLiteral("завтра"));

    tasks.softDelete(rows[0].id);
    EXPECT_TRUE(liveMarks().empty());
    EXPECT_EQ(titlesOn("2024-03-05"), QStringList{"Чтение"});
    EXPECT_EQ(tasks.find(rows[0].id), std::nullopt);
    // The row stays with its deletion time set, although find() no longer returns it.
    EXPECT_EQ(db.select(db.tasks()).where(db.tasks().deletedAt.isNotNull()).count(), 1);
}

} // namespace
} // namespace vovavev
