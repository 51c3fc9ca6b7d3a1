#pragma once

#include "domain/plan_task.h"

#include <QSet>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;

namespace vovavev {

class CalendarDayField;
class ChoiceChip;
class ChoiceChips;
class Clock;
class LabelledMenu;

// "Когда" and "Повторять" of the task and payment forms: when it starts (today, tomorrow or a date), how
// it repeats (not, daily, on weekdays, monthly on a day or the last day) and until when. Element keys
// start with the form's prefix ("task", "payment"): prefix-when-today, prefix-date, prefix-repeat,
// prefix-weekday-1 .. 7, prefix-month-day, prefix-end.
class ScheduleEditor final : public QWidget {
    Q_OBJECT
public:
    enum class When { today, tomorrow, date };
    enum class Repeat { off, daily, weekly, monthly };

    ScheduleEditor(const QString& prefix, const Clock& clock, QWidget* parent = nullptr);

    // A new item on `day`: when from the day, the month day and weekday of that day.
    void start(const QString& day);
    // An item as stored.
    void load(const PlanSchedule& schedule);

    // The start day as of now ("today" is the day of the save).
    QString startDay() const;
    // The schedule to store, starting on startDay().
    PlanSchedule schedule() const;

    // Whether the schedule may be stored; when not, shows why (no weekday chosen, or the end before the
    // start) beside the control to mend.
    bool check();
    // Hides both messages.
    void clearErrors();
    // While saving the choices do nothing.
    void setSaving(bool saving);

    When when() const { return m_when; }
    Repeat repeat() const { return m_repeat; }

signals:
    void changed();

private:
    void setWhenFromDay(const QString& day);
    void setWeekdayError(bool shown);
    void setEndError(bool shown);
    void showState();
    QString today() const;

    QString m_prefix;
    const Clock& m_clock;
    When m_when = When::today;
    QString m_date;
    Repeat m_repeat = Repeat::off;
    QSet<int> m_weekdays;
    int m_monthDay = 1; // 0: the last day of the month
    std::optional<QString> m_end;

    ChoiceChips* m_whenChips;
    CalendarDayField* m_dateField;
    QCheckBox* m_repeatSwitch;
    ChoiceChips* m_frequency;
    QWidget* m_weekdayRow;
    QList<ChoiceChip*> m_weekdayChips;
    QLabel* m_weekdayError;
    LabelledMenu* m_monthDayMenu;
    CalendarDayField* m_endField;
};

} // namespace vovavev
