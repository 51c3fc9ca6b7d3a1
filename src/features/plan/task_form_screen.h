#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <optional>

class QProgressBar;
class QPushButton;

namespace vovavev {

class ScheduleEditor;
class TextField;

// "Новая задача" and "Задача": title, details and the schedule of a task of the day plan. Saves with
// "Сохранить" or Ctrl+Enter and closes itself after a successful save; Escape leaves.
class TaskFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit TaskFormScreen(const ScreenArgs& args);

private:
    void startLoading();
    void save();
    void setSaving(bool saving);
    void leave();

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_taskId;
    bool m_saving = false;

    QProgressBar* m_progress;
    QWidget* m_form;
    TextField* m_title;
    TextField* m_details;
    ScheduleEditor* m_schedule;
    QPushButton* m_save;
};

} // namespace vovavev
