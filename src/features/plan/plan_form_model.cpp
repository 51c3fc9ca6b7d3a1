/*
 * Keeps the title and schedule a plan form edits as plain values and turns them into what is
 * stored. start or load fills the schedule, the setters change it, check asks whether it may be
 * stored, and schedule builds the result. "Today" and "tomorrow" are kept as choices and become
 * days only in startDay, so the caller's today decides the stored start.
 */
#include "features/plan/plan_form_model.h"

#include "core/calendar_date.h"

#include <QDate>

namespace vovavev {

void PlanTitle::set(const QString& typed) {
    text = typed;
    // Spaces alone do not count as a title, so they leave the error standing.
    if (!text.trimmed().isEmpty())
        error.reset();
}

std::optional<QString> PlanTitle::checked(const QString& missing) {
    // Trimmed before measuring: 80 letters with two spaces after them still pass.
    const QString title = text.trimmed();
    // Longer titles cannot be typed; the check stands for a pasted or loaded one.
    if (title.isEmpty() || title.size() > kPlanTitleLimit) {
        error = missing;
        return std::nullopt;
    }
    return title;
}

void PlanScheduleModel::setWhenFromDay(const QString& day, const QString& today) {
    date = day;
    // With today the 10th, the 10th gives today, the 11th tomorrow, and the 9th or 12th date. The
    // days are compared as text, so both must be in the same ISO form.
    when = day == today ? When::today : day == shiftCalendarDay(today, 1) ? When::tomorrow : When::date;
}

void PlanScheduleModel::start(const QString& day, const QString& today) {
    setWhenFromDay(day, today);
    const QDate first = dateFromIso(day).value_or(dateFromIso(today).value_or(QDate::currentDate()));
    // Days 29 to 31 are missing from some months, so they become 0, the last day: a start on the
    // 31st gives 0, on the 15th gives 15.
    monthDay = first.day() <= 28 ? first.day() : 0;
    weekdays = {first.dayOfWeek()};
}

void PlanScheduleModel::load(const PlanSchedule& schedule, const QString& today) {
    setWhenFromDay(schedule.startOn, today);
    end = schedule.endOn;
    // Any other schedule, once included, loads as off.
    repeat = schedule.schedule == plan_schedule::daily     ? Repeat::daily
             : schedule.schedule == plan_schedule::weekly  ? Repeat::weekly
             : schedule.schedule == plan_schedule::monthly ? Repeat::monthly
                                                           : Repeat::off;
    if (repeat == Repeat::weekly)
        weekdays = schedule.weekdays;
    if (repeat == Repeat::monthly)
        monthDay = schedule.lastDayOfMonth ? 0 : schedule.dayOfMonth.value_or(1);
}

void PlanScheduleModel::chooseWhen(When chosen, const QString& today) {
    when = chosen;
    if (when == When::date && date.isEmpty())
        date = today;
}

void PlanScheduleModel::setDate(const QString& day) {
    date = day;
}

void PlanScheduleModel::setRepeating(bool on) {
    // Switching on lands on daily, whatever repeat was chosen before.
    chooseRepeat(on ? Repeat::daily : Repeat::off);
}

void PlanScheduleModel::chooseRepeat(Repeat chosen) {
    repeat = chosen;
    m_weekdayError = false;
}

void PlanScheduleModel::setWeekday(int weekday, bool on) {
    if (on)
        weekdays.insert(weekday);
    else
        weekdays.remove(weekday);
    m_weekdayError = false;
}

void PlanScheduleModel::chooseMonthDay(int day) {
    monthDay = day;
}

void PlanScheduleModel::setEnd(const std::optional<QString>& day) {
    end = day;
    m_endError = false;
}

QString PlanScheduleModel::startDay(const QString& today) const {
    switch (when) {
    case When::today:
        return today;
    case When::tomorrow:
        return shiftCalendarDay(today, 1);
    case When::date:
        break;
    }
    return date;
}

PlanSchedule PlanScheduleModel::schedule(const QString& today) const {
    PlanSchedule result;
    result.startOn = startDay(today);
    result.endOn = end;
    // Only the fields of the chosen repeat are filled; weekdays picked before a change to monthly
    // stay in the model but are not stored.
    switch (repeat) {
    case Repeat::off:
        result.schedule = plan_schedule::once;
        break;
    case Repeat::daily:
        result.schedule = plan_schedule::daily;
        break;
    case Repeat::weekly:
        result.schedule = plan_schedule::weekly;
        result.weekdays = weekdays;
        break;
    case Repeat::monthly:
        result.schedule = plan_schedule::monthly;
        if (monthDay == 0)
            result.lastDayOfMonth = true;
        else
            result.dayOfMonth = monthDay;
        break;
    }
    return result;
}

bool PlanScheduleModel::check(const QString& today) {
    // The same rules the repositories apply; the start and the shape are the form's own choices.
    const std::optional<QString> refusal = planScheduleRefusal(schedule(today));
    // Both flags are set anew and at most one is raised, as there is a single refusal. Another
    // refusal still returns false, without an error text here.
    m_weekdayError = refusal == QLatin1String("weekdays");
    m_endError = refusal == QLatin1String("endOn");
    return !refusal;
}

void PlanScheduleModel::clearErrors() {
    m_weekdayError = false;
    m_endError = false;
}

std::optional<QString> PlanScheduleModel::weekdayError() const {
    if (!m_weekdayError || repeat != Repeat::weekly)
        return std::nullopt;
    return QStringLiteral("Выберите хотя бы один день недели");
}

std::optional<QString> PlanScheduleModel::endError() const {
    if (!m_endError)
        return std::nullopt;
    return QStringLiteral("Дата окончания раньше даты начала");
}

} // namespace vovavev
