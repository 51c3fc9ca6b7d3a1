/*
 * Builds the form for a new or an existing task and moves its values between the widgets, the form
 * model and the tasks repository. Edits go straight into the model, which checks them when saving
 * and holds the errors that showErrors() puts back on the fields. An existing task is read first,
 * and saving stays off until its values are in the model. While a write runs, a second save is
 * ignored; a failed write opens the form for another try with its contents kept.
 */
#include "features/plan/task_form_screen.h"

#include "core/calendar_date.h"
#include "data/database_provider.h"
#include "features/plan/plan_form.h"
#include "features/plan/schedule_editor.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/note_field.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// None means a new task. The constructor asks before any member exists, because the page title
// handed to the base class depends on it.
std::optional<QString> taskIdOf(const RouteMatch& route) {
    return planFormId(route, QLatin1String("/plan/:taskId"), QStringLiteral("taskId"));
}

} // namespace

TaskFormScreen::TaskFormScreen(const ScreenArgs& args)
    : ScreenPage(taskIdOf(args.route) ? QStringLiteral("Задача") : QStringLiteral("Новая задача")),
      m_providers(args.providers), m_router(args.router), m_taskId(taskIdOf(args.route)) {
    setObjectName(QStringLiteral("task-form-screen"));
    watchEdits(this);

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(18);
    // Comes before the widgets, since the schedule editor works directly on m_model.schedule and
    // shows what it finds there.
    m_model.start(planFormDay(args.route, m_providers.clock()), today());
    m_title = makePlanTitleField(QStringLiteral("task-title"), form);
    // showErrors() also refreshes m_schedule, so the title's text must not change before the
    // editor is created below.
    connect(m_title->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.title.set(text);
        showErrors();
    });
    m_details = makePlanNoteField(QStringLiteral("Пояснение"), QStringLiteral("task-details"), form);
    connect(m_details->edit(), &QPlainTextEdit::textChanged, this,
            [this] { m_model.details = m_details->text(); });
    m_schedule = new ScheduleEditor(QStringLiteral("task"), m_providers.clock(), m_model.schedule, form);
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
    // m_loaded stays false here, so Ctrl+Enter cannot store an empty form over the task being
    // read.
    m_state->showLoading();
    readPlanItem(
        this, m_router, m_providers, m_providers.tasksRepositoryProvider, *m_taskId,
        QStringLiteral("Задача уже удалена"),
        [this](const PlanTask& task) {
            m_model.fill(task, today());
            m_title->setText(m_model.title.text);
            m_details->setText(m_model.details);
            m_schedule->refresh();
            m_loaded = true;
            m_state->showContent();
            setFirstFocus(m_title->edit());
        },
        [this](const std::exception_ptr& error) { m_state->showFailure(error); });
}

void TaskFormScreen::save() {
    // The shortcut reaches this method even when the button is disabled, so the flags are checked
    // here as well.
    if (!m_loaded || m_saving)
        return;
    const std::optional<TaskValues> values = m_model.values(today());
    // Runs before the early return, so that errors found by values() show up.
    showErrors();
    if (!values)
        return;
    setSaving(true);
    savePlanItem(this, m_router, m_providers, m_providers.tasksRepositoryProvider, m_taskId, *values,
                 QStringLiteral("Не удалось сохранить задачу «%1»").arg(values->title),
                 [this](const std::exception_ptr&) { setSaving(false); });
}

// Called with true before the write and with false only after a failure, clearing the errors both
// times.
void TaskFormScreen::setSaving(bool saving) {
    m_saving = saving;
    m_model.clearErrors();
    showErrors();
    m_schedule->setSaving(saving);
    m_save->setEnabled(!saving);
}

void TaskFormScreen::showErrors() {
    m_title->setErrorText(m_model.title.error.value_or(QString()));
    m_schedule->refresh();
}

// Read from the clock on each call, so a form left open past midnight is checked against the new
// day.
QString TaskFormScreen::today() const {
    return todayIso(m_providers.clock().now());
}

} // namespace vovavev
