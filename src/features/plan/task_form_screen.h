#pragma once

#include "features/plan/task_form_model.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <optional>

class QPushButton;

namespace vovavev {

class AsyncStateView;
class ScheduleEditor;
class NoteField;
class TextField;

// "Новая задача" and "Задача": title, details and the schedule of a task of the day plan. Saves with
// "Сохранить" or Ctrl+Enter and closes itself after a successful save; Escape leaves.
class TaskFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit TaskFormScreen(const ScreenArgs& args);

private:
    void load();
    void save();
    void setSaving(bool saving);
    void showErrors();
    QString today() const;

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_taskId;
    TaskFormModel m_model;
    bool m_loaded = false;
    bool m_saving = false;

    AsyncStateView* m_state;
    TextField* m_title;
    NoteField* m_details;
    ScheduleEditor* m_schedule;
    QPushButton* m_save;
};

} // namespace vovavev
