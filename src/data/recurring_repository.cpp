/*
 * Turns recurring rules into real operations: for a live, active rule it works out the occurrence
 * days up to a given day, inserts an operation for a day not yet handled, and records that day in
 * an application row. The application rows, created or skipped, are the shared memory; together
 * with the schedule they decide which days are due and what the rule's stored next day is.
 * Creating, changing or resuming a rule runs the same catch-up inside its own transaction, while
 * skipping writes an application with no operation. Public calls that change data take the queue
 * lock first, and the private catch-up relies on its caller holding it.
 */
#include "data/recurring_repository.h"

#include "core/money.h"
#include "data/database/app_database.h"
#include "data/ledger_records.h"
#include "domain/operation.h"
#include "domain/reference_refusal.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

namespace vovavev {

namespace {

// Both texts are stored in application rows. listLive and skipNext compare saved rows with this
// one, so changing it would leave existing rows unmatched; the skipped text is written but not
// compared here.
const QString statusCreated = QStringLiteral("created");
const QString statusSkipped = QStringLiteral("skipped");

// Narrows the stored day and weekday to the int the schedule uses; a missing value stays missing.
// Nothing is checked here, so catchUp and skipNext run scheduleIsValid on the result before
// computing dates from it.
RecurrenceSchedule scheduleOf(const RecurringRuleRow& rule) {
    std::optional<int> dayOfMonth;
    std::optional<int> weekday;
    if (rule.dayOfMonth)
        dayOfMonth = int(*rule.dayOfMonth);
    if (rule.weekday)
        weekday = int(*rule.weekday);
    return {rule.frequency, rule.startOn, dayOfMonth, rule.lastDayOfMonth, weekday};
}

// The way back from scheduleOf. None stays none, so the column gets no value instead of a 0 that
// would read as a day.
std::optional<qint64> wide(const std::optional<int>& value) {
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

// The same text covers every bad field, so a caller learns that the rule was refused but not which
// value caused it.
[[noreturn]] void refuseRule() {
    throw std::invalid_argument("rule");
}

} // namespace

// Holds a reference, so the database must outlive the repository.
RecurringRepository::RecurringRepository(AppDatabase& database) : m_database(database) {}

int RecurringRepository::applyDue(const QString& today) {
    // Locked here and not in catchUp, because create, update and setActive call catchUp while
    // holding m_queue, and a std::mutex must not be locked twice by one thread.
    const std::lock_guard lock(m_queue);
    m_database.ensureLocalContour();
    return catchUp(today);
}

// Called from create, update or setActive, this runs within their transaction, so an exception
// here undoes their write too. The data is loaded up front with one query per table and then
// worked through rule by rule in memory.
int RecurringRepository::catchUp(const QString& today) {
    // With a bad day create and update still save their rule; only the catch-up is left out.
    if (!calendarDayExists(today))
        return 0;
    return m_database.transaction([&] {
        // Read once, so an operation, its application and the rule's change all carry the same
        // time.
        const QDateTime now = m_database.nowUtc();
        const RecurringRules& r = m_database.recurringRules();
        // Title order only makes runs repeatable; any order gives the same rows.
        const std::vector<RecurringRuleRow> rules = m_database.select(r)
                                                        .where(liveForLocalUser(r) && r.active == true)
                                                        .orderBy(r.title.asc(), r.id.asc())
                                                        .all();
        // Leaving here also means the in(ruleIds) filters below get at least one id.
        if (rules.empty())
            return 0;
        QStringList ruleIds;
        for (const RecurringRuleRow& rule : rules)
            ruleIds.append(rule.id);

        // Archived accounts and categories still count as live here.
        QSet<QString> accounts;
        const Accounts& a = m_database.accounts();
        m_database.select(a).columns(a.id).where(liveForLocalUser(a)).forEach([&](const ResultRow& row) {
            accounts.insert(row.get(a.id));
        });
        // The kind is kept with the id so that one lookup finds both a deleted category and one
        // whose kind no longer fits the rule.
        QHash<QString, QString> categoryKinds;
        const Categories& c = m_database.categories();
        m_database.select(c)
            .columns(c.id, c.kind)
            .where(liveForLocalUser(c))
            .forEach([&](const ResultRow& row) { categoryKinds.insert(row.get(c.id), row.get(c.kind)); });

        // Days by rule id, whatever the status: a skipped day blocks a new operation just as a
        // created one does.
        QHash<QString, QSet<QString>> handled;
        const RecurringApplications& ap = m_database.recurringApplications();
        m_database.select(ap)
            .columns(ap.ruleId, ap.happenedOn)
            .where(liveForLocalUser(ap) && ap.ruleId.in(ruleIds))
            .forEach(
                [&](const ResultRow& row) { handled[row.get(ap.ruleId)].insert(row.get(ap.happenedOn)); });

        // Operations a rule made before (deleted and voided ones too), by rule: their days count as handled.
        struct Made {
            QString id;
            QString day;
        };
        QHash<QString, QList<Made>> made;
        // Wider than the live filter used above: without the deleted operations, a day whose
        // operation was removed and has no application could be created again.
        const Transactions& t = m_database.transactions();
        m_database.select(t)
            .columns(t.id, t.happenedOn, t.recurringRuleId)
            .where(ownedByLocalUser(t) && t.recurringRuleId.in(ruleIds))
            .orderBy(t.happenedOn.asc(), t.createdAt.asc(), t.id.asc())
            .forEach([&](const ResultRow& row) {
                // The in filter does not match a null rule id, so the optional holds a value in
                // these rows.
                made[*row.get(t.recurringRuleId)].append({row.get(t.id), row.get(t.happenedOn)});
            });

        // Serves operations found without an application as well as new ones, hence the fixed
        // created status.
        const auto addApplication = [&](const QString& ruleId, const QString& day,
                                        const QString& transactionId) {
            m_database.insert(ap, {.id = m_database.newId(),
                                   .ruleId = ruleId,
                                   .happenedOn = day,
                                   .status = statusCreated,
                                   .transactionId = transactionId,
                                   .createdAt = now,
                                   .updatedAt = now});
        };

        int created = 0;
        for (const RecurringRuleRow& rule : rules) {
            const RecurrenceSchedule schedule = scheduleOf(rule);
            // A rule that cannot run is passed over without an error and keeps its next day. The
            // other rules still run, and this one catches up in a later run once its schedule,
            // account and category fit.
            if (!scheduleIsValid(schedule) || !rule.categoryId || !accounts.contains(rule.accountId))
                continue;
            const auto kind = categoryKinds.constFind(*rule.categoryId);
            // For example, an expense rule whose category is now of the income kind creates
            // nothing.
            if (kind == categoryKinds.constEnd() || *kind != rule.type)
                continue;

            // A reference, because days added in both loops below must reach the date calculations
            // that follow. A rule with no applications gets an empty set here.
            QSet<QString>& days = handled[rule.id];
            for (const Made& operation : made.value(rule.id)) {
                // If two operations of a rule share a day, the query's order gives the application
                // to the one created first; the later one finds the day taken.
                if (days.contains(operation.day))
                    continue;
                addApplication(rule.id, operation.day, operation.id);
                days.insert(operation.day);
            }

            // Example: a monthly rule on the 1st, starting in March, with 1 April already handled
            // and today 10 May. Operations are made for 1 March and 1 May, and the rule adds 2 to
            // the result.
            for (const QString& day : dueOccurrenceDates(days, schedule, today)) {
                // Made before the insert because the application must name the same operation.
                const QString transactionId = m_database.newId();
                // The values come from the rule as it stands now, also for days long past. Later
                // edits to the rule do not reach operations already made.
                m_database.insert(t, {.id = transactionId,
                                      .type = rule.type,
                                      .accountId = rule.accountId,
                                      .categoryId = rule.categoryId,
                                      .amountMinor = rule.amountMinor,
                                      .happenedOn = day,
                                      .happenedMinute = qint64(0),
                                      .description = rule.description,
                                      .isCorrection = false,
                                      .recurringRuleId = rule.id,
                                      .createdAt = now,
                                      .updatedAt = now});
                addApplication(rule.id, day, transactionId);
                days.insert(day);
                // Counts new operations only; applications added above for older operations are
                // left out.
                ++created;
            }

            // Computed after both loops, so it sees every day handled in this run. The row is
            // written only when the day differs, which leaves updatedAt alone for an unchanged
            // rule.
            const QString next = nextUnprocessedDate(days, schedule);
            if (next != rule.nextOn)
                m_database.update(r)
                    .set({.nextOn = next, .updatedAt = now})
                    .where(r.id == rule.id && r.userId == localUserId)
                    .run();
        }
        return created;
    });
}

// Paused rules are listed too, unlike in catchUp, which reads active ones only.
QList<RecurringRuleView> RecurringRepository::listLive() {
    const RecurringRules& r = m_database.recurringRules();
    const std::vector<RecurringRuleRow> rules =
        m_database.select(r).where(liveForLocalUser(r)).orderBy(r.title.asc(), r.id.asc()).all();

    // Deleted accounts are read as well, so a rule that still names one keeps its currency. RUB
    // stands in only when this user has no account row with that id.
    QHash<QString, QString> currencies;
    const Accounts& a = m_database.accounts();
    m_database.select(a)
        .columns(a.id, a.currencyCode)
        .where(ownedByLocalUser(a))
        .forEach([&](const ResultRow& row) { currencies.insert(row.get(a.id), row.get(a.currencyCode)); });

    QSet<QString> createdKeys;
    const RecurringApplications& ap = m_database.recurringApplications();
    m_database.select(ap)
        .columns(ap.ruleId, ap.happenedOn)
        .where(liveForLocalUser(ap) && ap.status == statusCreated)
        .forEach([&](const ResultRow& row) {
            // The zero character keeps the two parts apart: without it "a1" with "2" and "a" with
            // "12" would both become "a12".
            createdKeys.insert(row.get(ap.ruleId) + QChar(0) + row.get(ap.happenedOn));
        });

    // The last value says whether the next day already has a created application, the case in
    // which skipNext answers unavailable. A skipped day does not set it.
    QList<RecurringRuleView> views;
    for (const RecurringRuleRow& rule : rules)
        views.append({rule.id, rule.title, rule.amountMinor,
                      currencies.value(rule.accountId, QStringLiteral("RUB")), rule.active, rule.nextOn,
                      createdKeys.contains(rule.id + QChar(0) + rule.nextOn)});
    return views;
}

// A deleted rule gives none, like an unknown id. The schedule only serves to narrow the day and
// weekday; it is not validated, so a rule that catchUp passes over can still be read.
std::optional<RecurringRuleDetails> RecurringRepository::find(const QString& id) {
    const RecurringRules& r = m_database.recurringRules();
    const auto rule = m_database.select(r).where(liveForLocalUser(r) && r.id == id).one();
    if (!rule)
        return std::nullopt;
    const RecurrenceSchedule schedule = scheduleOf(*rule);
    return RecurringRuleDetails{rule->title,          rule->type,        rule->accountId, rule->categoryId,
                                rule->amountMinor,    rule->description, rule->frequency, schedule.dayOfMonth,
                                rule->lastDayOfMonth, schedule.weekday,  rule->startOn};
}

// Must run before the caller's write and inside its transaction. It reports by throwing, so the
// lines after the call see accepted values only.
void RecurringRepository::checkValues(const RecurringRuleValues& values, const RecurringRuleRow* stored) {
    // Measured after trimming because the trimmed text is what gets stored: a title of three
    // spaces counts as empty and is refused. The size is in UTF-16 units, so many emoji take two
    // of the 80.
    const qsizetype titleLength = values.title.trimmed().size();
    if (titleLength < 1 || titleLength > 80 || values.description.trimmed().size() > 200 ||
        values.amountMinor <= 0 || amountTooLarge(values.amountMinor))
        refuseRule();
    // A rule with a second account cannot pass, which fits create leaving toAccountId empty.
    if (values.type != operation_type::expense && values.type != operation_type::income)
        refuseRule();
    if (!scheduleIsValid(values.schedule()))
        refuseRule();
    // Read in the write's transaction, so an account or category archived or deleted since the form
    // read it is refused. An archived one stays allowed where the stored rule already names it.
    using Reference = ReferenceRefusedException::Reference;
    const std::optional<Account> account = liveAccount(m_database, values.accountId);
    // For a new rule `stored` is null, so an archived account is refused outright.
    if (!account || (account->archived && !(stored && stored->accountId == values.accountId)))
        throw ReferenceRefusedException(Reference::account);
    const std::optional<Category> category = liveCategory(m_database, values.categoryId);
    // A kind that differs from the type is reported as a category refusal, not as a bad rule.
    // Changing a rule from expense to income therefore needs an income category in the same save.
    if (!category || category->kind != values.type ||
        (category->archived && !(stored && stored->categoryId == values.categoryId)))
        throw ReferenceRefusedException(Reference::category);
}

// A start day in the past takes effect at once: a monthly rule that began two months ago can get
// up to three operations in this call.
void RecurringRepository::create(const RecurringRuleValues& values, const QString& today) {
    const std::lock_guard lock(m_queue);
    m_database.ensureLocalContour();
    // The rule and its first catch-up stand or fall together, so a failure never leaves a saved rule
    // behind an error message (which would invite a second, duplicate rule).
    m_database.transaction([&] {
        checkValues(values, nullptr);
        const QDateTime now = m_database.nowUtc();
        const RecurrenceSchedule schedule = values.schedule();
        // The next day starts as the first occurrence, computed with no handled days; the catch-up
        // moves it on if that day is already due.
        m_database.insert(m_database.recurringRules(), {.id = m_database.newId(),
                                                        .title = values.title.trimmed(),
                                                        .type = values.type,
                                                        .accountId = values.accountId,
                                                        .toAccountId = std::nullopt,
                                                        .categoryId = values.categoryId,
                                                        .amountMinor = values.amountMinor,
                                                        .description = values.description.trimmed(),
                                                        .frequency = values.frequency,
                                                        .dayOfMonth = wide(values.dayOfMonth),
                                                        .lastDayOfMonth = values.lastDayOfMonth,
                                                        .weekday = wide(values.weekday),
                                                        .startOn = values.startOn,
                                                        .active = true,
                                                        .nextOn = nextUnprocessedDate({}, schedule),
                                                        .createdAt = now,
                                                        .updatedAt = now});
        // Goes through all active rules, so due days of other rules are created here too, and a
        // failure in one of them also undoes the new rule.
        catchUp(today);
    });
}

// Operations and applications made under the old schedule stay, and their days still count as
// handled under the new one.
void RecurringRepository::update(const QString& id, const RecurringRuleValues& values, const QString& today) {
    const std::lock_guard lock(m_queue);
    m_database.ensureLocalContour();
    m_database.transaction([&] {
        const RecurringRules& r = m_database.recurringRules();
        // The old row is needed for its account and category, which may be archived as long as the
        // rule keeps them.
        const auto stored = m_database.select(r).where(liveForLocalUser(r) && r.id == id).one();
        if (!stored)
            refuseRule();
        checkValues(values, &*stored);
        // Active state and next day stay; the catch-up below moves the next day when it should.
        const int changed = m_database.update(r)
                                .set({.title = values.title.trimmed(),
                                      .type = values.type,
                                      .accountId = values.accountId,
                                      .categoryId = values.categoryId,
                                      .amountMinor = values.amountMinor,
                                      .description = values.description.trimmed(),
                                      .frequency = values.frequency,
                                      .dayOfMonth = wide(values.dayOfMonth),
                                      .lastDayOfMonth = values.lastDayOfMonth,
                                      .weekday = wide(values.weekday),
                                      .startOn = values.startOn,
                                      .updatedAt = m_database.nowUtc()})
                                .where(liveForLocalUser(r) && r.id == id)
                                .run();
        // The row count is checked so that a save that touched nothing ends as an error and not as
        // a silent success.
        if (changed == 0)
            refuseRule();
        // Reads active rules only: a paused rule is changed but gets no operations, and its next
        // day stays until it is resumed.
        catchUp(today);
    });
}

// An unknown or deleted id changes nothing and raises no error, though resuming still runs the
// catch-up for the other rules.
void RecurringRepository::setActive(const QString& id, bool active, const QString& today) {
    const std::lock_guard lock(m_queue);
    m_database.transaction([&] {
        const RecurringRules& r = m_database.recurringRules();
        m_database.update(r)
            .set({.active = active, .updatedAt = m_database.nowUtc()})
            .where(liveForLocalUser(r) && r.id == id)
            .run();
        // Must follow the update, because catchUp would not select the rule while its stored flag
        // is still off.
        if (active)
            catchUp(today);
    });
}

// Example: today is the 10th and the next day the 15th. The 15th gets a skipped application and
// the rule moves on to a later occurrence; had the next day been the 10th or earlier, the answer
// would be unavailable.
RecurringSkipResult RecurringRepository::skipNext(const QString& id, const QString& today) {
    const std::lock_guard lock(m_queue);
    m_database.ensureLocalContour();
    if (!calendarDayExists(today))
        return RecurringSkipResult::unavailable;
    return m_database.transaction([&] {
        const RecurringRules& r = m_database.recurringRules();
        const auto rule = m_database.select(r).where(liveForLocalUser(r) && r.id == id).one();
        if (!rule)
            return RecurringSkipResult::missing;
        // Days are compared as text, so this relies on a format whose text order is also the
        // calendar order.
        if (!calendarDayExists(rule->nextOn) || !(rule->nextOn > today))
            return RecurringSkipResult::unavailable;

        const RecurringApplications& ap = m_database.recurringApplications();
        QSet<QString> handled;
        // Stays empty when the next day has no application yet, which is the usual case for a
        // skip.
        std::optional<QString> statusOnNext;
        m_database.select(ap)
            .columns(ap.happenedOn, ap.status)
            .where(liveForLocalUser(ap) && ap.ruleId == id)
            .forEach([&](const ResultRow& row) {
                const QString day = row.get(ap.happenedOn);
                handled.insert(day);
                if (day == rule->nextOn)
                    statusOnNext = row.get(ap.status);
            });
        // An empty optional is not equal to a text, so a day without an application passes. A
        // created day has its operation already and cannot be skipped.
        if (statusOnNext == statusCreated)
            return RecurringSkipResult::unavailable;
        const RecurrenceSchedule schedule = scheduleOf(*rule);
        if (!scheduleIsValid(schedule))
            return RecurringSkipResult::unavailable;

        const QDateTime now = m_database.nowUtc();
        // A day already marked as skipped gets no second row; the call then just moves the next
        // day on and still answers skipped.
        if (!statusOnNext) {
            m_database.insert(ap, {.id = m_database.newId(),
                                   .ruleId = id,
                                   .happenedOn = rule->nextOn,
                                   .status = statusSkipped,
                                   .transactionId = std::nullopt,
                                   .createdAt = now,
                                   .updatedAt = now});
            // The set was read before the insert, so the day is added by hand; otherwise the same
            // day would count as unprocessed and stay the next one.
            handled.insert(rule->nextOn);
        }
        m_database.update(r)
            .set({.nextOn = nextUnprocessedDate(handled, schedule), .updatedAt = now})
            .where(r.id == id && r.userId == localUserId)
            .run();
        return RecurringSkipResult::skipped;
    });
}

// Marks the rule only; its operations and applications stay. The live filter makes a second call
// match nothing, so the first deletion time is kept.
void RecurringRepository::softDelete(const QString& id) {
    const std::lock_guard lock(m_queue);
    const RecurringRules& r = m_database.recurringRules();
    const QDateTime now = m_database.nowUtc();
    m_database.update(r)
        .set({.updatedAt = now, .deletedAt = now})
        .where(liveForLocalUser(r) && r.id == id)
        .run();
}

} // namespace vovavev
