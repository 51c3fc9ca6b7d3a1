#pragma once

#include "domain/plan_payment.h"
#include "domain/plan_task.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

#include <QHash>

class QLabel;
class QVBoxLayout;

namespace vovavev {

class AsyncStateView;
class PlanPaymentsRepository;
class CalendarDayField;
class PaymentTile;
class TaskTile;
struct TaskMarkWrite;

// The day given by a route's `day` query value when it names a real day (it reads back the same
// through dd.MM.yyyy); none otherwise.
std::optional<QString> planRouteDay(const RouteMatch& route);

// "План": one day's tasks with their done boxes and comments, the progress line, and the day's planned
// payments, which are done and undone from here. Alt+Left, Alt+Right and Alt+Home move the day.
class PlanScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit PlanScreen(const ScreenArgs& args);

    const QString& day() const { return m_day; }
    void showDay(const QString& day);

private:
    void refresh();
    void showTasks(const QList<PlanDayLine>& lines);
    void showPayments(const QList<PlanPaymentLine>& lines);
    void saveMark(const TaskMarkWrite& write, std::function<void(bool)> finished);
    void moveTask(const QString& taskId, const QString& to);
    void askMoveDate(const QString& taskId);
    void askDeleteTask(const QString& taskId);
    void doPayment(const PlanPaymentLine& line);
    void askUndoPayment(const PlanPaymentLine& line);
    void askDeletePayment(const PlanPaymentLine& line);
    void changePayment(const PlanPaymentLine& line, std::function<void(PlanPaymentsRepository&)> work,
                       const QString& failure);
    QString today() const;
    QString taskTitle(const QString& taskId) const;

    Providers& m_providers;
    AppRouter& m_router;
    QString m_day;
    QString m_shownDay; // the day whose lines the tiles show
    FamilyWatcher<QString, QList<PlanDayLine>>* m_tasks = nullptr;
    FamilyWatcher<QString, QList<PlanPaymentLine>>* m_payments = nullptr;

    CalendarDayField* m_dayField;
    AsyncStateView* m_state;
    QLabel* m_counts;
    QVBoxLayout* m_taskList;
    QLabel* m_tasksEmpty;
    QVBoxLayout* m_paymentList;
    QLabel* m_paymentsEmpty;
    QHash<QString, TaskTile*> m_taskTiles;
    QHash<QString, PaymentTile*> m_paymentTiles;
};

} // namespace vovavev
