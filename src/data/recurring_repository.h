#pragma once

#include "domain/recurring.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace vovavev {

class AppDatabase;
struct RecurringRuleRow;

// What the rule form saves.
struct RecurringRuleValues {
    QString accountId{};
    qint64 amountMinor = 0;
    QString categoryId{};
    std::optional<int> dayOfMonth{};
    QString description{};
    QString frequency{};
    bool lastDayOfMonth = false;
    QString startOn{};
    QString title{};
    QString type{};
    std::optional<int> weekday{};

    RecurrenceSchedule schedule() const { return {frequency, startOn, dayOfMonth, lastDayOfMonth, weekday}; }
    bool operator==(const RecurringRuleValues&) const = default;
};

// Recurring rules and their catch-up. Mutating calls run one at a time: on the database worker they are
// serial anyway, and the lock keeps direct callers (tests, tools) in line too.
class RecurringRepository {
public:
    explicit RecurringRepository(AppDatabase& database);

    // Creates every due operation of every active rule up to `today` in one transaction (all or
    // nothing) and returns how many were created; 0 when `today` is no valid day.
    int applyDue(const QString& today);

    // Live rules by title, then id.
    QList<RecurringRuleView> listLive();
    std::optional<RecurringRuleDetails> find(const QString& id);

    // Throw std::invalid_argument("rule") for invalid values (or, for update, a rule that is not live),
    // and ReferenceRefusedException for an account or category that is deleted, archived (unless the
    // stored rule names it already) or, for the category, of the other type; then catch up to `today`.
    void create(const RecurringRuleValues& values, const QString& today);
    void update(const QString& id, const RecurringRuleValues& values, const QString& today);

    // Resuming catches up at once, the paused days included.
    void setActive(const QString& id, bool active, const QString& today);
    RecurringSkipResult skipNext(const QString& id, const QString& today);
    void softDelete(const QString& id);

private:
    int catchUp(const QString& today);
    // `stored`: the rule being changed, none for a new one.
    void checkValues(const RecurringRuleValues& values, const RecurringRuleRow* stored);

    AppDatabase& m_database;
    std::mutex m_queue;
};

} // namespace vovavev
