#include "features/plan/task_form_screen.h"

#include "data/database_provider.h"
#include "features/plan/plan_form.h"
#include "features/plan/schedule_editor.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/note_field.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

std::optional<QString> taskIdOf(const RouteMatch& route) {
    return planFormId(route, QLatin1String("/plan/:taskId"), QStringLiteral("taskId"));
}

} // namespace

TaskFormScreen::TaskFormScreen(const ScreenArgs& args)
    : ScreenPage(taskIdOf(args.route) ? QStringLiteral("Задача") : QStringLiteral("Новая задача")),
      m_providers(args.providers), m_router(args.router), m_taskId(taskIdOf(args.route)) {
    setObjectName(QStringLiteral("task-form-screen"));

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(18);
    m_title = makePlanTitleField(QStringLiteral("task-title"), form);
    m_details = makePlanNoteField(QStringLiteral("Пояснение"), QStringLiteral("task-details"), form);
    m_schedule = new ScheduleEditor(QStringLiteral("task"), m_providers.clock(), form);
    m_schedule->start(planFormDay(args.route, m_providers.clock()));
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, form);
    m_save->setObjectName(QStringLiteral("task-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
    connect(m_save, &QPushButton::clicked, this, &TaskFormScreen::save);
    column->addWidget(m_title);
    column->addWidget(m_details);
    column->addWidget(m_schedule);
    column->addSpacing(4);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    m_state = new AsyncStateView(form);
    body()->addWidget(m_state);
    body()->addStretch(1);
    addSaveShortcut(this, [this] { save(); });
    load();
}

void TaskFormScreen::load() {
    if (!m_taskId) {
        m_loaded = true;
        m_state->showContent();
        setFirstFocus(m_title->edit());
        return;
    }
    m_state->showLoading();
    readPlanItem(
        this, m_router, m_providers, m_providers.tasksRepositoryProvider, *m_taskId,
        QStringLiteral("Задача уже удалена"),
        [this](const PlanTask& task) {
            m_title->setText(task.title);
            m_details->setText(task.details);
            m_schedule->load(task.planSchedule());
            m_loaded = true;
            m_state->showContent();
            setFirstFocus(m_title->edit());
        },
        [this](const std::exception_ptr& error) { m_state->showFailure(error); });
}

void TaskFormScreen::save() {
    if (!m_loaded || m_saving)
        return;
    const std::optional<QString> title = checkedPlanTitle(m_title, QStringLiteral("Укажите название задачи"));
    if (!title || !m_schedule->check())
        return;
    const PlanSchedule schedule = m_schedule->schedule();
    const TaskValues values{.dayOfMonth = schedule.dayOfMonth,
                            .details = m_details->text(),
                            .endOn = schedule.endOn,
                            .lastDayOfMonth = schedule.lastDayOfMonth,
                            .schedule = schedule.schedule,
                            .startOn = schedule.startOn,
                            .title = *title,
                            .weekdays = schedule.weekdays};
    setSaving(true);
    savePlanItem(this, m_router, m_providers, m_providers.tasksRepositoryProvider, m_taskId, values,
                 QStringLiteral("Не удалось сохранить задачу «%1»").arg(*title),
                 [this](const std::exception_ptr&) { setSaving(false); });
}

void TaskFormScreen::setSaving(bool saving) {
    m_saving = saving;
    m_title->setErrorText({});
    m_schedule->clearErrors();
    m_schedule->setSaving(saving);
    m_save->setEnabled(!saving);
}

} // namespace vovavev
