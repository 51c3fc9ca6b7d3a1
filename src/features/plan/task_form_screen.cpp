#include "features/plan/task_form_screen.h"

#include "core/calendar_date.h"
#include "data/database_provider.h"
#include "features/plan/plan_screen.h"
#include "features/plan/schedule_editor.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "state/when_finished.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vovavev {

namespace {

constexpr int titleLimit = 80;
constexpr int detailsLimit = 200;

} // namespace

TaskFormScreen::TaskFormScreen(const ScreenArgs& args)
    : ScreenPage(args.route.pattern == QLatin1String("/plan/:taskId") ? QStringLiteral("Задача")
                                                                      : QStringLiteral("Новая задача")),
      m_providers(args.providers), m_router(args.router) {
    setObjectName(QStringLiteral("task-form-screen"));
    if (args.route.pattern == QLatin1String("/plan/:taskId"))
        m_taskId = args.route.parameter(QStringLiteral("taskId"));

    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);

    m_form = new QWidget;
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(18);
    m_title = new TextField(QStringLiteral("Название"), QStringLiteral("task-title"), m_form);
    m_title->edit()->setMaxLength(titleLimit);
    connect(m_title->edit(), &QLineEdit::textChanged, this, [this] {
        if (!m_title->text().trimmed().isEmpty())
            m_title->setErrorText({});
    });
    m_details = new TextField(QStringLiteral("Пояснение"), QStringLiteral("task-details"), m_form);
    m_details->edit()->setMaxLength(detailsLimit);
    m_schedule = new ScheduleEditor(QStringLiteral("task"), m_providers.clock(), m_form);
    m_schedule->start(planRouteDay(args.route).value_or(todayIso(m_providers.clock().now())));
    m_save = makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, m_form);
    m_save->setObjectName(QStringLiteral("task-save"));
    m_save->setToolTip(QStringLiteral("Ctrl+Enter"));
    connect(m_save, &QPushButton::clicked, this, &TaskFormScreen::save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_details);
    column->addWidget(m_schedule);
    column->addLayout(buttons);

    body()->addWidget(m_progress);
    body()->addWidget(m_form);
    body()->addStretch(1);

    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &TaskFormScreen::save);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &TaskFormScreen::leave);

    m_progress->setVisible(m_taskId.has_value());
    m_form->setVisible(!m_taskId);
    startLoading();
}

void TaskFormScreen::startLoading() {
    if (!m_taskId)
        return;
    whenFinished(
        m_providers.onDatabase(m_providers.tasksRepositoryProvider,
                               [id = *m_taskId](TasksRepository& tasks) { return tasks.find(id); }),
        this,
        [this](const std::optional<PlanTask>& task) {
            if (!task) {
                // Deleted meanwhile: nothing to edit.
                leave();
                return;
            }
            m_title->setText(task->title);
            m_details->setText(task->details);
            m_schedule->load(task->planSchedule());
            m_progress->hide();
            m_form->show();
            m_title->edit()->setFocus();
        },
        [this](const std::exception_ptr&) {
            m_progress->hide();
            body()->insertWidget(0,
                                 makeText(QStringLiteral("Не удалось открыть список"), TextStyle::bodyLarge));
        });
}

void TaskFormScreen::save() {
    if (m_saving || !m_form->isVisible())
        return;
    const QString title = m_title->text().trimmed();
    if (title.isEmpty() || title.size() > titleLimit) {
        m_title->setErrorText(QStringLiteral("Укажите название задачи"));
        return;
    }
    if (m_schedule->weekdaysMissing()) {
        m_schedule->setWeekdayError(true);
        return;
    }
    if (m_schedule->endBeforeStart()) {
        m_schedule->setEndError(true);
        return;
    }
    const PlanSchedule schedule = m_schedule->schedule();
    const TaskValues values{.dayOfMonth = schedule.dayOfMonth,
                            .details = m_details->text(),
                            .endOn = schedule.endOn,
                            .lastDayOfMonth = schedule.lastDayOfMonth,
                            .schedule = schedule.schedule,
                            .startOn = schedule.startOn,
                            .title = title,
                            .weekdays = schedule.weekdays};
    setSaving(true);
    whenFinished(
        m_providers.onDatabase(m_providers.tasksRepositoryProvider,
                               [id = m_taskId, values](TasksRepository& tasks) {
                                   if (id)
                                       tasks.update(*id, values);
                                   else
                                       tasks.insert(values);
                               }),
        this,
        [this] {
            m_providers.planDayProvider.invalidate();
            leave();
        },
        [this, title](const std::exception_ptr& error) {
            setSaving(false);
            showSnackBar(
                this,
                QStringLiteral("Не удалось сохранить задачу «%1»: %2").arg(title, failureMessage(error)));
        });
}

void TaskFormScreen::setSaving(bool saving) {
    m_saving = saving;
    m_title->setErrorText({});
    m_schedule->setWeekdayError(false);
    m_schedule->setEndError(false);
    m_schedule->setSaving(saving);
    m_save->setEnabled(!saving);
}

void TaskFormScreen::leave() {
    if (m_router.canPop())
        m_router.pop();
}

} // namespace vovavev
