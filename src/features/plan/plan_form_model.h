#pragma once

#include "domain/plan_task.h"

#include <QSet>
#include <QString>
#include <optional>

namespace vovavev {

// What the task and payment forms share: the title and the schedule, as plain state with their checks.

inline constexpr int kPlanTitleLimit = 80;

// "Название" of a task or payment: at most kPlanTitleLimit characters. The error shows after a save without a
// title and goes as soon as one is typed.
struct PlanTitle {
    QString text;
    std::optional<QString> error;

    void set(const QString& typed);
    // The trimmed title, or none with `missing` as the error.
    std::optional<QString> checked(const QString& missing);
};

// "Когда" and "Повторять": when the item starts (today, tomorrow or a date), how it repeats (not, daily,
// on weekdays, monthly on a day or the last day) and until when. The caller passes today, so "today" is
// the day of the save rather than of the opening.
class PlanScheduleModel {
public:
    enum class When { today, tomorrow, date };
    enum class Repeat { off, daily, weekly, monthly };

    // A new item on `day`: when from the day, the month day and weekday of that day.
    void start(const QString& day, const QString& today);
    // An item as stored.
    void load(const PlanSchedule& schedule, const QString& today);

    // Changes; those of the repeat and the weekdays clear the weekday error, the end clears its own.
    void chooseWhen(When chosen, const QString& today);
    void setDate(const QString& day);
    void setRepeating(bool on);
    void chooseRepeat(Repeat chosen);
    void setWeekday(int weekday, bool on);
    void chooseMonthDay(int day); // 0: the last day of the month
    void setEnd(const std::optional<QString>& day);

    QString startDay(const QString& today) const;
    // The schedule to store, starting on startDay(today).
    PlanSchedule schedule(const QString& today) const;

    // Whether the schedule may be stored; when not, the error of the choice to mend is set.
    bool check(const QString& today);
    void clearErrors();
    // "Выберите хотя бы один день недели" while weekly; "Дата окончания раньше даты начала".
    std::optional<QString> weekdayError() const;
    std::optional<QString> endError() const;

    When when = When::today;
    QString date;
    Repeat repeat = Repeat::off;
    QSet<int> weekdays;
    int monthDay = 1; // 0: the last day of the month
    std::optional<QString> end;

private:
    void setWhenFromDay(const QString& day, const QString& today);

    bool m_weekdayError = false;
    bool m_endError = false;
};

// The schedule fields of the values a plan form stores.
template <typename Values> void setPlanSchedule(Values& values, const PlanSchedule& schedule) {
    values.dayOfMonth = schedule.dayOfMonth;
    values.endOn = schedule.endOn;
    values.lastDayOfMonth = schedule.lastDayOfMonth;
    values.schedule = schedule.schedule;
    values.startOn = schedule.startOn;
    values.weekdays = schedule.weekdays;
}

} // namespace vovavev
