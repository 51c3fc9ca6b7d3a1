/*
 * Holds the task form's input and turns it into TaskValues once the title and the schedule pass
 * their checks.
 */
#include "features/plan/task_form_model.h"

namespace vovavev {

void TaskFormModel::start(const QString& day, const QString& today) {
    schedule.start(day, today);
}

void TaskFormModel::fill(const PlanTask& task, const QString& today) {
    title.text = task.title;
    details = task.details;
    schedule.load(task.when, today);
}

std::optional<TaskValues> TaskFormModel::values(const QString& today) {
    const std::optional<QString> checked = title.checked(QStringLiteral("Укажите название задачи"));
    // The || stops at a failed title, so the schedule's own check waits until the title is right.
    if (!checked || !schedule.check(today))
        return std::nullopt;
    TaskValues values{.details = details, .title = *checked};
    setPlanSchedule(values, schedule.schedule(today));
    return values;
}

void TaskFormModel::clearErrors() {
    title.error.reset();
    schedule.clearErrors();
}

} // namespace vovavev
