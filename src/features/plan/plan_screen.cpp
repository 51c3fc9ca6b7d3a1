/*
 * Shows the tasks and payments of one day and carries out what their tiles ask for. Each change of
 * day goes through showDay(), which stores m_day and makes two watchers, or gives them a new key.
 * Their answers meet in refresh(), which shows a failure, the loading state, or both lists at
 * once, reusing tiles by id. Tile signals lead to dialogs, routes or database writes; a finished
 * write makes the affected data read again, and the result comes back through refresh(). The
 * widgets must exist before the first showDay().
 */
#include "features/plan/plan_screen.h"

#include "core/calendar_date.h"
#include "core/strings.h"
#include "data/database_provider.h"
#include "features/plan/payment_amount_dialog.h"
#include "features/plan/payment_tile.h"
#include "features/plan/task_tile.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "state/when_finished.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Zero margins keep nested columns flush with each other, so the gaps come from `spacing` alone.
// The layout is installed on `widget`, which then owns it.
QVBoxLayout* columnOf(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QLabel* centredNote(const QString& text, const QString& key) {
    QLabel* label = makeText(text, TextStyle::bodyLarge);
    label->setObjectName(key);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 12, 0, 12);
    setMuted(label);
    return label;
}

} // namespace

// The text is turned into dd.MM.yyyy and read back, and must come out unchanged. 2024-02-30
// becomes 30.02.2024, which is no real day and cannot read back as the same one, so the result is
// none.
std::optional<QString> planRouteDay(const RouteMatch& route) {
    const std::optional<QString> day = route.queryValue(QStringLiteral("day"));
    // The order matters: the test for three parts runs first, so only text shaped like a-b-c
    // reaches the formatter.
    if (!day || day->split(u'-').size() != 3 || parseCalendarDate(formatCalendarDate(*day)) != *day)
        return std::nullopt;
    return day;
}

PlanScreen::PlanScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("План")), m_providers(args.providers), m_router(args.router),
      m_dayField(new CalendarDayField(QStringLiteral("Дата"), QStringLiteral("plan-day"))) {
    setObjectName(QStringLiteral("plan-screen"));

    QToolButton* previous =
        makeIconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий день (Alt+←)"));
    previous->setObjectName(QStringLiteral("plan-prev"));
    previous->setAccessibleName(QStringLiteral("Предыдущий день"));
    QToolButton* next =
        makeIconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий день (Alt+→)"));
    next->setObjectName(QStringLiteral("plan-next"));
    next->setAccessibleName(QStringLiteral("Следующий день"));
    m_dayField->setClock(&m_providers.clock());
    m_dayField->setToolTip(QStringLiteral("Сегодня: Alt+Home"));
    // m_day is read at the click rather than captured here, so repeated clicks go on from the day
    // then shown.
    connect(previous, &QToolButton::clicked, this, [this] { showDay(shiftCalendarDay(m_day, -1)); });
    connect(next, &QToolButton::clicked, this, [this] { showDay(shiftCalendarDay(m_day, 1)); });
    connect(m_dayField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        // A cleared field gives no day; it is ignored and the screen stays on m_day.
        if (day)
            showDay(*day);
    });
    auto* dayRow = new QHBoxLayout;
    dayRow->setSpacing(8);
    dayRow->addWidget(previous, 0, Qt::AlignBottom);
    dayRow->addWidget(m_dayField, 1);
    dayRow->addWidget(next, 0, Qt::AlignBottom);

    QPushButton* tomorrow = makeButton(QStringLiteral("Завтра"), ButtonStyle::text);
    tomorrow->setObjectName(QStringLiteral("plan-tomorrow"));
    // Counts from the real today, not from the shown day: with 10 May on screen and today 3 May it
    // opens 4 May. A task tile's own move to tomorrow counts from the shown day instead.
    connect(tomorrow, &QPushButton::clicked, this, [this] { showDay(shiftCalendarDay(today(), 1)); });
    QPushButton* addPayment = makeButton(QStringLiteral("Платёж"), ButtonStyle::filled);
    addPayment->setObjectName(QStringLiteral("plan-add-payment"));
    // The route carries the shown day, so the form can start from it; on 7 May 2024 the task
    // button pushes /plan/new?day=2024-05-07.
    connect(addPayment, &QPushButton::clicked, this,
            [this] { m_router.push(QStringLiteral("/plan/payment/new?day=") + m_day); });
    QPushButton* addTask = makeButton(QStringLiteral("Новая задача"), ButtonStyle::filled);
    addTask->setObjectName(QStringLiteral("plan-add"));
    connect(addTask, &QPushButton::clicked, this,
            [this] { m_router.push(QStringLiteral("/plan/new?day=") + m_day); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(tomorrow);
    buttons->addStretch(1);
    buttons->addWidget(addPayment);
    buttons->addWidget(addTask);

    // A step of 0 stands for a jump to today; -1 and 1 move from the shown day. The lambda takes
    // its own copy of `step`, because the loop's variables are gone when the key is pressed.
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::ALT | Qt::Key_Left), -1},
                                     std::pair{QKeySequence(Qt::ALT | Qt::Key_Right), 1},
                                     std::pair{QKeySequence(Qt::ALT | Qt::Key_Home), 0}}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work only while the focus is on this screen or one of its children, so they
        // don't act when another page has it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, step = step] { showDay(step == 0 ? today() : shiftCalendarDay(m_day, step)); });
    }

    auto* content = new QWidget;
    QVBoxLayout* contentColumn = columnOf(content, 12);
    m_counts = makeText({}, TextStyle::titleSmall);
    m_counts->setObjectName(QStringLiteral("plan-counts"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("plan-list"));
    QVBoxLayout* listColumn = columnOf(list, 12);
    auto* tasks = new QWidget;
    m_taskList = columnOf(tasks, 12);
    m_tasksEmpty = centredNote(QStringLiteral("На этот день задач нет"), QStringLiteral("plan-empty"));
    QLabel* paymentsHeading = makeText(QStringLiteral("Платежи"), TextStyle::titleMedium);
    paymentsHeading->setObjectName(QStringLiteral("plan-payments"));
    paymentsHeading->setContentsMargins(0, 12, 0, 0);
    auto* payments = new QWidget;
    m_paymentList = columnOf(payments, 12);
    m_paymentsEmpty =
        centredNote(QStringLiteral("На этот день платежей нет"), QStringLiteral("plan-payments-empty"));
    listColumn->addWidget(tasks);
    listColumn->addWidget(m_tasksEmpty);
    listColumn->addWidget(paymentsHeading);
    listColumn->addWidget(payments);
    listColumn->addWidget(m_paymentsEmpty);
    contentColumn->addWidget(m_counts);
    contentColumn->addWidget(list);
    contentColumn->addStretch(1);
    // Only `content` is swapped for the loading or failure state. The day row and the buttons are
    // laid out beside m_state, so another day can be chosen while one loads or has failed.
    m_state = new AsyncStateView(content);

    body()->setSpacing(12);
    body()->addLayout(dayRow);
    body()->addLayout(buttons);
    body()->addSpacing(4);
    body()->addWidget(m_state, 1);

    // Must stay last: it creates the watchers, whose changes run refresh(), and that uses m_state,
    // m_counts and both lists built above. A route without a real day starts on today.
    showDay(planRouteDay(args.route).value_or(today()));
}

// Asks the clock on each call, so a screen left open past midnight gets the new date.
QString PlanScreen::today() const {
    return todayIso(m_providers.clock().now());
}

// The title comes from the tile, so it is found only while the task is on the shown day; for an
// unknown id the result is an empty string.
QString PlanScreen::taskTitle(const QString& taskId) const {
    const TaskTile* tile = m_taskTiles.value(taskId);
    return tile ? tile->title() : QString();
}

void PlanScreen::showDay(const QString& day) {
    // A text that isn't an ISO day leaves the screen as it was. The same day is skipped only once
    // the watchers exist, since the first call has to create them.
    if (!isIsoDay(day) || (day == m_day && m_tasks))
        return;
    // Set before the field and the watchers hear of the change: the watchers take their key from
    // m_day, and if the field reports the new value back, that call finds the same day and stops
    // at the check above.
    m_day = day;
    m_dayField->setValue(day);
    if (!m_tasks) {
        // Both follow the shown day; today only matters for the "Завтра" and Alt+Home buttons.
        const auto shownDay = [this](const QString&) { return m_day; };
        // Both watchers are created before either gets its callback, because refresh() needs the
        // two of them.
        m_tasks = new FamilyWatcher<QString, QList<PlanDayLine>>(m_providers.clock(),
                                                                 m_providers.planDayProvider, shownDay, this);
        m_payments = new FamilyWatcher<QString, QList<PlanPaymentLine>>(
            m_providers.clock(), m_providers.planPaymentsDayProvider, shownDay, this);
        m_tasks->onChange([this](const auto&) { refresh(); });
        m_payments->onChange([this](const auto&) { refresh(); });
        // New watchers already use m_day as their key, so the first call needs no rekey.
        return;
    }
    m_tasks->rekey();
    m_payments->rekey();
}

// The two lists are shown together or not at all: one failure or one missing answer holds back
// both. If both failed, the error of the tasks is shown.
void PlanScreen::refresh() {
    if (!m_tasks || !m_payments)
        return;
    const auto& tasks = m_tasks->read();
    const auto& payments = m_payments->read();
    if (tasks.hasError() || payments.hasError()) {
        m_state->showFailure(tasks.hasError() ? tasks.error : payments.error);
        return;
    }
    // Another day's tiles are not rebound to data read before the last change of that day.
    const bool otherDay = m_shownDay != m_day && (tasks.loading || payments.loading);
    // When the same day is read again after a write, m_shownDay equals m_day, so existing data
    // stays on screen without a loading state in between.
    if (!tasks.hasData() || !payments.hasData() || otherDay) {
        m_state->showLoading();
        return;
    }
    // Moves on only when both answers are usable. After a failure or while loading it keeps the
    // earlier day, so the check above still sees a change of day.
    m_shownDay = m_day;
    showTasks(*tasks.data);
    showPayments(*payments.data);
    m_state->showContent();
}

// Matches tiles to lines by task id, so a tile that stays keeps its widget and whatever state it
// holds. Each id must occur once in `lines`, as `kept` holds one tile per id.
void PlanScreen::showTasks(const QList<PlanDayLine>& lines) {
    const PlanDayCounts counts = planDayCounts(lines);
    m_counts->setText(AppStrings::planProgress(counts.doneCount, counts.notDoneCount));

    QHash<QString, TaskTile*> kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PlanDayLine& line = lines[i];
        // Taking a tile out of the old map marks it as still needed. With tiles A, B, C and lines
        // C, A, only B is left in m_taskTiles after the loop and is deleted.
        TaskTile* tile = m_taskTiles.take(line.taskId);
        if (tile) {
            tile->bind(line, m_day);
            // Only takes the tile out of the layout, without deleting it, so that it can be
            // inserted again at its new place.
            m_taskList->removeWidget(tile);
        } else {
            Providers& providers = m_providers;
            QPointer<QWidget> screen(this);
            // Captures no screen state: a tile closing after the screen still saves its edit.
            tile = new TaskTile(
                line, m_day,
                [&providers, screen](const TaskMarkWrite& write, std::function<void(bool)> finished) {
                    // Looked up when the write starts, as the screen may be gone by the time it
                    // ends. Without a screen or its snack bar a failure shows no message, but the
                    // tile is still told.
                    QPointer<SnackBar> snackBar(screen ? SnackBar::of(screen) : nullptr);
                    whenFinished(
                        providers.onDatabase(providers.tasksRepositoryProvider,
                                             [write](TasksRepository& tasks) {
                                                 tasks.saveMark(write.taskId, write.day, write.done,
                                                                write.comment);
                                             }),
                        &providers.planDayProvider,
                        [&providers, finished] {
                            // The tile learns that its mark is stored before the plan is read
                            // again, as that reading can bind new lines to it.
                            finished(true);
                            providers.invalidate(WriteGroup::plan);
                        },
                        [snackBar, write, finished](const std::exception_ptr&) {
                            finished(false);
                            if (snackBar)
                                snackBar->showMessage(
                                    QStringLiteral("Не удалось сохранить отметку задачи «%1» за %2")
                                        .arg(write.title, formatCalendarDate(write.day)));
                        });
                });
            // The tile may be reused for another day, so the handlers read m_day when the signal
            // comes, not when the tile is made.
            connect(tile, &TaskTile::editRequested, this, [this](const QString& id) {
                m_router.push(QStringLiteral("/plan/") + id + QStringLiteral("?day=") + m_day);
            });
            connect(tile, &TaskTile::tomorrowRequested, this,
                    [this](const QString& id) { moveTask(id, shiftCalendarDay(m_day, 1)); });
            connect(tile, &TaskTile::dateRequested, this, &PlanScreen::askMoveDate);
            connect(tile, &TaskTile::deleteRequested, this, &PlanScreen::askDeleteTask);
        }
        // Positions before `i` already hold the new order, so old tiles not yet reached are pushed
        // behind. The layout also gives a new tile its parent.
        m_taskList->insertWidget(int(i), tile);
        kept.insert(line.taskId, tile);
    }
    // Tiles of tasks no longer on this day go; each saves what it still held.
    qDeleteAll(m_taskTiles);
    m_taskTiles = kept;
    m_tasksEmpty->setVisible(lines.isEmpty());
}

// Works like showTasks(): tiles are reused by payment id, put in the order of the lines, and those
// left over are deleted. Payment ids must be unique here too.
void PlanScreen::showPayments(const QList<PlanPaymentLine>& lines) {
    QHash<QString, PaymentTile*> kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PlanPaymentLine& line = lines[i];
        PaymentTile* tile = m_paymentTiles.take(line.paymentId);
        if (tile) {
            tile->setLine(line);
            m_paymentList->removeWidget(tile);
        } else {
            tile = new PaymentTile(line);
            connect(tile, &PaymentTile::doRequested, this, &PlanScreen::doPayment);
            connect(tile, &PaymentTile::undoRequested, this, &PlanScreen::askUndoPayment);
            connect(tile, &PaymentTile::deleteRequested, this, &PlanScreen::askDeletePayment);
            connect(tile, &PaymentTile::editRequested, this, [this](const QString& id) {
                m_router.push(QStringLiteral("/plan/payment/") + id + QStringLiteral("?day=") + m_day);
            });
        }
        m_paymentList->insertWidget(int(i), tile);
        kept.insert(line.paymentId, tile);
    }
    qDeleteAll(m_paymentTiles);
    m_paymentTiles = kept;
    m_paymentsEmpty->setVisible(lines.isEmpty());
}

// Moving a task to the day it is on writes nothing.
void PlanScreen::moveTask(const QString& taskId, const QString& to) {
    const QString from = m_day;
    if (to == from)
        return;
    // The failure text is put together now, while the tile can still give the title. The work
    // holds copies of the id and both days, so a later change of m_day doesn't affect it.
    writeOnDatabase(this, m_providers, m_providers.tasksRepositoryProvider,
                    [taskId, from, to](TasksRepository& tasks) { tasks.postpone(taskId, from, to); },
                    {WriteGroup::plan, QStringLiteral("Не удалось перенести задачу «%1» на %2")
                                           .arg(taskTitle(taskId), formatCalendarDate(to))});
}

void PlanScreen::askMoveDate(const QString& taskId) {
    // The date can be dereferenced because m_day is set only in showDay(), after the ISO check.
    auto* picker = new CalendarDayPicker(QStringLiteral("На дату"), *dateFromIso(m_day), this);
    // Qt deletes the dialog later from the event loop, so the accepted handler can still read the
    // chosen date.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this,
            [this, picker, taskId] { moveTask(taskId, isoDay(picker->selectedDate())); });
    picker->open();
}

void PlanScreen::askDeleteTask(const QString& taskId) {
    openConfirmDialog(
        this, ConfirmKeys::keysFor(QStringLiteral("task-delete")),
        {QStringLiteral("Удалить задачу?"), QStringLiteral("Задача исчезнет из плана."),
         QStringLiteral("Удалить")},
        [this, taskId, title = taskTitle(taskId)] {
            writeOnDatabase(this, m_providers, m_providers.tasksRepositoryProvider,
                            [taskId](TasksRepository& tasks) { tasks.softDelete(taskId); },
                            {WriteGroup::plan, QStringLiteral("Не удалось удалить задачу «%1»").arg(title)});
        });
}

// Asks for the amount whether or not the payment has one stored; the amount from the dialog is
// what gets recorded. The day is captured on opening, so the payment is completed for that day
// even if the screen has moved on.
void PlanScreen::doPayment(const PlanPaymentLine& line) {
    auto* dialog = new PaymentAmountDialog(line.amountMinor, line.currencyCode, this);
    connect(dialog, &QDialog::accepted, this, [this, dialog, line, day = m_day] {
        // Relies on the dialog being accepted only when it holds an amount.
        const qint64 amount = *dialog->amount();
        changePayment(
            line,
            [id = line.paymentId, day, amount](PlanPaymentsRepository& payments) {
                payments.complete(id, day, amount);
            },
            QStringLiteral("Не удалось выполнить платёж «%1»").arg(line.title));
    });
    dialog->open();
}

// Copies the line and the day before asking, so the answer applies to the occurrence the user
// clicked.
void PlanScreen::askUndoPayment(const PlanPaymentLine& line) {
    openConfirmDialog(this, ConfirmKeys::keysFor(QStringLiteral("payment-uncomplete")),
                      {QStringLiteral("Снять выполнение?"),
                       QStringLiteral("Операция исчезнет из списка. Сумма выйдет из остатка."),
                       QStringLiteral("Удалить")},
                      [this, line, day = m_day] {
                          changePayment(
                              line,
                              [id = line.paymentId, day](PlanPaymentsRepository& payments) {
                                  payments.uncomplete(id, day);
                              },
                              QStringLiteral("Не удалось снять выполнение платежа «%1»").arg(line.title));
                      });
}

void PlanScreen::askDeletePayment(const PlanPaymentLine& line) {
    openConfirmDialog(
        this, ConfirmKeys::keysFor(QStringLiteral("payment-delete")),
        {QStringLiteral("Удалить платёж?"),
         QStringLiteral("Платёж исчезнет из плана. Уже созданные операции останутся."),
         QStringLiteral("Удалить")},
        [this, id = line.paymentId, title = line.title] {
            // Unlike doing or undoing, this leaves operations alone, so reading the plan group
            // again is enough.
            writeOnDatabase(this, m_providers, m_providers.planPaymentsRepositoryProvider,
                            [id](PlanPaymentsRepository& payments) { payments.softDelete(id); },
                            {WriteGroup::plan, QStringLiteral("Не удалось удалить платёж «%1»").arg(title)});
        });
}

void PlanScreen::changePayment(const PlanPaymentLine& line, std::function<void(PlanPaymentsRepository&)> work,
                               const QString& failure) {
    // Doing or undoing a payment writes an operation: every list and balance reads again, the plan's
    // payments and the upcoming month with them. Meanwhile the tile's controls wait.
    if (PaymentTile* tile = m_paymentTiles.value(line.paymentId))
        tile->setBusy(true);
    // Looks the tile up again by id, because refresh() may have deleted or replaced it during the
    // write. If the payment is no longer shown, nothing happens.
    const auto finish = [this, id = line.paymentId] {
        if (PaymentTile* tile = m_paymentTiles.value(id))
            tile->setBusy(false);
    };
    // No failure text is passed, since the handler below words the message itself and a second one
    // would appear otherwise. `finish` is copied, as success and failure both need it.
    writeOnDatabase(this, m_providers, m_providers.planPaymentsRepositoryProvider, std::move(work),
                    {WriteGroup::operations, {}}, finish,
                    [this, finish, failure](const std::exception_ptr& error) {
                        finish();
                        // A refusal of the operation rules says itself what is wrong; the payment stays as it
                        // was.
                        try {
                            // Rethrowing is the way to learn the type behind an exception_ptr.
                            // Other errors get `failure`, a colon and the reason.
                            std::rethrow_exception(error);
                        } catch (const OperationSaveException& refused) {
                            showSnackBar(this, refused.message());
                        } catch (...) {
                            showSnackBar(this, failure + QStringLiteral(": ") + failureMessage(error));
                        }
                    });
}

} // namespace vovavev
