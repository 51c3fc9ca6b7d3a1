#pragma once

#include "data/tasks_repository.h"
#include "features/plan/plan_form_model.h"

#include <optional>

namespace vovavev {

// The state of the task form and the checks that turn it into the values to store.
class TaskFormModel {
public:
    // A new task on `day`.
    void start(const QString& day, const QString& today);
    void fill(const PlanTask& task, const QString& today);

    // The values to store, or none with the title's or the schedule's error set (the title first).
    std::optional<TaskValues> values(const QString& today);
    void clearErrors();

    PlanTitle title;
    QString details;
    PlanScheduleModel schedule;
};

} // namespace vovavev
