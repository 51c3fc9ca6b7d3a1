/*
 * Stores planned tasks and their day marks, and gathers both for tasksForDay to compute a day's
 * plan. Values from the form are trimmed and checked before the database is touched, then go
 * through one shared write for insert and update. Marks hold what belongs to a single day: done,
 * comment, and the vacated and pinned flags that postponing sets. Operations that read before
 * writing, or touch both tables, run in one transaction. Deletion stamps deletedAt and keeps the
 * row.
 */
#include "data/tasks_repository.h"

#include "data/database/app_database.h"
#include "data/plan_schedule_columns.h"

#include <stdexcept>

namespace vovavev {

namespace {

// Both limits count QString's UTF-16 units, so a character outside the basic plane takes two.
constexpr qsizetype kMaxTitle = 80;
constexpr qsizetype kMaxText = 200;

bool isDay(const QString& text) {
    return planDayNumber(text).has_value();
}

// The exception text is the bare field name, which lets a caller tie the refusal to its form
// field.
[[noreturn]] void refuse(const QString& field) {
    throw std::invalid_argument(field.toStdString());
}

PlanTask taskOf(const TaskRow& row) {
    return {row.id, row.title, row.details, scheduleOfRow(row)};
}

// The change record of every task field, checked; throws the argument error of the first bad field.
TasksCompanion checkedFields(const TaskValues& values) {
    // Trimming comes before the length test: 82 characters with a space at each end become 80 and
    // pass, while a title of spaces alone becomes empty and is refused.
    const QString title = values.title.trimmed();
    const QString details = values.details.trimmed();
    if (title.isEmpty() || title.size() > kMaxTitle)
        refuse(QStringLiteral("title"));
    if (details.size() > kMaxText)
        refuse(QStringLiteral("details"));
    const PlanSchedule schedule = scheduleOfValues(values);
    if (const auto field = planScheduleRefusal(schedule))
        refuse(*field);

    // The id and both time stamps stay unset here; write() fills in those that its insert or
    // update needs.
    TasksCompanion fields;
    fields.title = title;
    fields.details = details;
    setScheduleColumns(fields, schedule);
    return fields;
}

} // namespace

TasksRepository::TasksRepository(AppDatabase& database) : m_database(database) {}

QList<PlanDayLine> TasksRepository::linesFor(const QString& day) {
    m_database.ensureLocalContour();
    const Tasks& t = m_database.tasks();
    QList<PlanTask> tasks;
    for (const TaskRow& row : m_database.select(t).where(liveForLocalUser(t)).orderBy(t.title.asc()).all())
        tasks.append(taskOf(row));
    const TaskMarks& m = m_database.taskMarks();
    QList<TaskDayMark> marks;
    // Marks are not narrowed to the requested day: tasksForDay gets those of every day, together
    // with the day itself.
    m_database.select(m)
        .columns(m.taskId, m.day, m.done, m.comment, m.vacated, m.pinned)
        .where(liveForLocalUser(m))
        .forEach([&](const ResultRow& row) {
            marks.append({row.get(m.taskId), row.get(m.day), row.get(m.done), row.get(m.comment),
                          row.get(m.vacated), row.get(m.pinned)});
        });
    return tasksForDay(day, marks, tasks);
}

std::optional<PlanTask> TasksRepository::find(const QString& id) {
    const Tasks& t = m_database.tasks();
    const auto row = m_database.select(t).where(liveForLocalUser(t) && t.id == id).one();
    if (!row)
        return std::nullopt;
    return taskOf(*row);
}

void TasksRepository::insert(const TaskValues& values) {
    write(std::nullopt, values);
}

void TasksRepository::update(const QString& id, const TaskValues& values) {
    write(id, values);
}

// An empty id means a new task, a given one an edit. checkedFields runs first, so bad values throw
// before any database call.
void TasksRepository::write(const std::optional<QString>& id, const TaskValues& values) {
    TasksCompanion fields = checkedFields(values);
    m_database.ensureLocalContour();
    const QDateTime now = m_database.nowUtc();
    fields.updatedAt = now;
    const Tasks& t = m_database.tasks();
    if (id) {
        // The live filter makes an edit of a deleted task match no row, so it ends quietly.
        // createdAt is not assigned and keeps its value.
        m_database.update(t).set(fields).where(liveForLocalUser(t) && t.id == *id).run();
        return;
    }
    fields.id = m_database.newId();
    fields.createdAt = now;
    m_database.insert(t, std::move(fields));
}

// Unlike a task's details, the comment is neither trimmed before measuring nor before storing, so
// a single space counts as content and keeps a mark alive.
void TasksRepository::saveMark(const QString& taskId, const QString& day, bool done, const QString& comment) {
    if (!isDay(day))
        refuse(QStringLiteral("day"));
    if (comment.size() > kMaxText)
        refuse(QStringLiteral("comment"));
    m_database.ensureLocalContour();
    const QDateTime now = m_database.nowUtc();
    m_database.transaction([&] {
        const Tasks& t = m_database.tasks();
        // A tile closing after its task was deleted has nothing left to mark.
        if (!m_database.select(t).columns(t.id).where(liveForLocalUser(t) && t.id == taskId).count())
            return;
        const TaskMarks& m = m_database.taskMarks();
        const auto mark =
            m_database.select(m).where(liveForLocalUser(m) && m.taskId == taskId && m.day == day).one();
        // A vacated or pinned mark stays even when done and comment are cleared, because it also
        // records a postponement. Unticking a task on a day it was moved to thus reaches the
        // update below; removing the row would undo the move.
        if (!done && comment.isEmpty() && (!mark || (!mark->vacated && !mark->pinned))) {
            // A mark that carries nothing is not kept.
            if (mark)
                m_database.update(m).set({.updatedAt = now, .deletedAt = now}).where(m.id == mark->id).run();
            return;
        }
        if (!mark) {
            m_database.insert(m, {.id = m_database.newId(),
                                  .taskId = taskId,
                                  .day = day,
                                  .done = done,
                                  .comment = comment,
                                  .vacated = false,
                                  .pinned = false,
                                  .createdAt = now,
                                  .updatedAt = now});
            return;
        }
        // Saving unchanged values writes nothing, so updatedAt does not advance without a real
        // change.
        if (mark->done == done && mark->comment == comment)
            return;
        // vacated and pinned are left out of the change so that a postponed task keeps its place.
        m_database.update(m)
            .set({.done = done, .comment = comment, .updatedAt = now})
            .where(m.id == mark->id)
            .run();
    });
}

// Bad days are ignored here, where saveMark throws. Equal days must stop too: for a repeating task
// both place calls would hit the same mark, and the second would overwrite the first.
void TasksRepository::postpone(const QString& taskId, const QString& from, const QString& to) {
    if (from == to || !isDay(from) || !isDay(to))
        return;
    m_database.ensureLocalContour();
    m_database.transaction([&] {
        const std::optional<PlanTask> task = find(taskId);
        if (!task)
            return;
        const QDateTime now = m_database.nowUtc();
        if (task->when.schedule == plan_schedule::once) {
            // The day itself moves; an end before the new day would make the row invalid.
            const Tasks& t = m_database.tasks();
            TasksCompanion moved{.startOn = to, .updatedAt = now};
            // The end is compared as text, which relies on day strings sorting in date order. With
            // an end on the 12th, a move to the 15th clears it and a move to the 12th keeps it.
            // The explicitly empty optional does the clearing; an unassigned field would keep the
            // old end.
            if (task->when.endOn && *task->when.endOn < to)
                moved.endOn = std::optional<QString>();
            m_database.update(t).set(moved).where(liveForLocalUser(t) && t.id == taskId).run();
            return;
        }
        // Both marks in one transaction: one without the other would hide the task from both days.
        const TaskMarks& m = m_database.taskMarks();
        // Updates the day's mark or creates one, setting both flags each time so that repeated
        // moves replace each other. After moves from the 10th to the 11th and on to the 12th, the
        // mark of the 11th has gone from pinned to vacated. An existing mark keeps its done and
        // comment.
        const auto place = [&](const QString& day, bool vacated, bool pinned) {
            const auto mark =
                m_database.select(m).where(liveForLocalUser(m) && m.taskId == taskId && m.day == day).one();
            if (mark) {
                m_database.update(m)
                    .set({.vacated = vacated, .pinned = pinned, .updatedAt = now})
                    .where(m.id == mark->id)
                    .run();
                return;
            }
            m_database.insert(m, {.id = m_database.newId(),
                                  .taskId = taskId,
                                  .day = day,
                                  .done = false,
                                  .comment = QString(),
                                  .vacated = vacated,
                                  .pinned = pinned,
                                  .createdAt = now,
                                  .updatedAt = now});
        };
        place(from, true, false);
        place(to, false, true);
    });
}

// Task and marks share one time stamp. The live filter skips marks deleted earlier, so they keep
// their own deletion time.
void TasksRepository::softDelete(const QString& id) {
    m_database.transaction([&] {
        const QDateTime now = m_database.nowUtc();
        const Tasks& t = m_database.tasks();
        m_database.update(t)
            .set({.updatedAt = now, .deletedAt = now})
            .where(liveForLocalUser(t) && t.id == id)
            .run();
        const TaskMarks& m = m_database.taskMarks();
        m_database.update(m)
            .set({.updatedAt = now, .deletedAt = now})
            .where(liveForLocalUser(m) && m.taskId == id)
            .run();
    });
}

} // namespace vovavev
