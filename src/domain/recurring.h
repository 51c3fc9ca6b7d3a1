#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vovavev {

namespace recurrence_frequency {
inline constexpr QLatin1String monthly{"monthly"};
inline constexpr QLatin1String weekly{"weekly"};
} // namespace recurrence_frequency

// When a recurring rule fires: monthly on a fixed day (1..28) or on the last day, or weekly on a weekday
// (1 = Monday .. 7 = Sunday), never before startOn.
struct RecurrenceSchedule {
    QString frequency;
    QString startOn;
    std::optional<int> dayOfMonth;
    bool lastDayOfMonth = false;
    std::optional<int> weekday;
    bool operator==(const RecurrenceSchedule&) const = default;
};

enum class RecurringSkipResult {
    skipped,     // the next day was skipped
    unavailable, // nothing to skip
    missing,     // no live rule with that id
};

// One line of the list of rules.
struct RecurringRuleView {
    QString id;
    QString title;
    qint64 amountMinor = 0;
    QString currencyCode;
    bool active = true;
    QString nextOn;
    bool nextAlreadyCreated = false;
    bool operator==(const RecurringRuleView&) const = default;
};

// What the rule form loads.
struct RecurringRuleDetails {
    QString title;
    QString type;
    QString accountId;
    std::optional<QString> categoryId; // none only for rules that came from restored or synchronised data
    qint64 amountMinor = 0;
    QString description;
    QString frequency;
    std::optional<int> dayOfMonth;
    bool lastDayOfMonth = false;
    std::optional<int> weekday;
    QString startOn;

    RecurrenceSchedule schedule() const { return {frequency, startOn, dayOfMonth, lastDayOfMonth, weekday}; }
    bool operator==(const RecurringRuleDetails&) const = default;
};

bool scheduleIsValid(const RecurrenceSchedule& schedule);

// The first scheduled day on or after `day`; empty for an invalid schedule or a text that is no day.
QString firstOccurrenceOnOrAfter(const RecurrenceSchedule& schedule, const QString& day);

// The scheduled day after the scheduled day `day`; empty for an invalid schedule or a text that is no day.
QString stepOccurrence(const RecurrenceSchedule& schedule, const QString& day);

// The first scheduled day from startOn that is not handled, whether past or future. Gives up after
// 20,000 steps and returns the day reached. Throws std::invalid_argument("schedule") for an invalid schedule.
QString nextUnprocessedDate(const QSet<QString>& handledDays, const RecurrenceSchedule& schedule);

// The unhandled scheduled days from startOn up to and including today, oldest first, at most 366 of them
// (a rule far behind catches up over several runs). Empty for an invalid schedule or today.
QList<QString> dueOccurrenceDates(const QSet<QString>& handledDays, const RecurrenceSchedule& schedule,
                                  const QString& today);

// Only a future day that has no operation yet can be skipped: today's has been made by the catch-up.
bool skipIsAvailable(bool nextAlreadyCreated, const QString& nextOn, const QString& today);

} // namespace vovavev
