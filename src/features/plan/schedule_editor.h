#pragma once

#include "features/plan/plan_form_model.h"

#include <QWidget>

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
    // Shows and changes `model`, which must outlive the editor.
    ScheduleEditor(const QString& prefix, const Clock& clock, PlanScheduleModel& model,
                   QWidget* parent = nullptr);

    // Shows the model again, its errors included.
    void refresh();
    // While saving the choices do nothing.
    void setSaving(bool saving);

signals:
    void changed();

private:
    // After a choice: shows the model and tells the form.
    void changedByUser();
    QString today() const;

    const Clock& m_clock;
    PlanScheduleModel& m_model;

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
