#pragma once

#include "domain/plan_task.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vovavev {

class AppDatabase;

// What the task form saves. The repository trims title and details.
struct TaskValues {
    std::optional<int> dayOfMonth{};
    QString details{};
    std::optional<QString> endOn{};
    bool lastDayOfMonth = false;
    QString schedule{};
    QString startOn{};
    QString title{};
    QSet<int> weekdays{};

    bool operator==(const TaskValues&) const = default;
};

// Tasks of the day plan and their day marks. Synchronous: in the program it runs on the database
// worker. Invalid values throw std::invalid_argument named after the field ("title", "details",
// "startOn", "schedule", "weekdays", "dayOfMonth", "endOn", "day", "comment"); nothing is written then.
class TasksRepository {
public:
    explicit TasksRepository(AppDatabase& database);

    // The plan of a day, computed from every live task and mark.
    QList<PlanDayLine> linesFor(const QString& day);
    std::optional<PlanTask> find(const QString& id);

    void insert(const TaskValues& values);
    // Marks stay as they are; a task that is no longer live is left alone.
    void update(const QString& id, const TaskValues& values);

    // Done and comment of the task on a day; a mark that carries nothing is removed.
    void saveMark(const QString& taskId, const QString& day, bool done, const QString& comment);
    // Moves the task from one day to another: a one-off task changes its day, a repeating one gets a
    // "moved away" mark on `from` and a "moved here" mark on `to`, both in one transaction.
    void postpone(const QString& taskId, const QString& from, const QString& to);
    // The task and all its marks.
    void softDelete(const QString& id);

private:
    void write(const std::optional<QString>& id, const TaskValues& values);

    AppDatabase& m_database;
};

} // namespace vovavev
