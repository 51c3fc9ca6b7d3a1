/*
 * Exercises recurring rules, which turn a schedule into real operations. Creating, editing or
 * resuming a rule runs a catch-up to the day passed in as today, and applyDue does the same for
 * the live rules. Each occurrence leaves an operation and an application row that records it as
 * handled, and the rule's next day moves forward. The cases guard one promise from several sides:
 * a day is handled once, even after edits, deletions, failures, lost rows or calls from several
 * threads.
 */
#include "core/calendar_date.h"
#include "ledger_fixture.h"

#include <atomic>
#include <thread>

namespace vovavev {
namespace {

using test::LedgerTest;

class RecurringRepositoryTest : public LedgerTest {
protected:
    void SetUp() override {
        cash = cashId();
        rent = addCategory(QStringLiteral("Аренда")).id;
        salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income")).id;
    }

    // A valid rule with a padded description, so that trimming shows in the operations it makes.
    RecurringRuleValues monthly(int day, const QString& startOn,
                                const QString& title = QStringLiteral("Аренда")) {
        return {.accountId = cash,
                .amountMinor = 1000,
                .categoryId = rent,
                .dayOfMonth = day,
                .description = QStringLiteral("  за квартиру "),
                .frequency = QStringLiteral("monthly"),
                .startOn = startOn,
                .title = title,
                .type = QStringLiteral("expense")};
    }

    // Weekdays count from Monday as 1, as in QDate::dayOfWeek, so 3 is a Wednesday.
    RecurringRuleValues weekly(int weekday, const QString& startOn,
                               const QString& title = QStringLiteral("Кружок")) {
        return {.accountId = cash,
                .amountMinor = 300,
                .categoryId = rent,
                .frequency = QStringLiteral("weekly"),
                .startOn = startOn,
                .title = title,
                .type = QStringLiteral("expense"),
                .weekday = weekday};
    }

    RecurringRuleView only() {
        const QList<RecurringRuleView> views = rules.listLive();
        // Records a wrong count but does not stop the test; value(0) then yields a default view if
        // the list is empty, where indexing would be out of range.
        EXPECT_EQ(views.size(), 1);
        return views.value(0);
    }

    // Days of the live operations a rule made, oldest first.
    QStringList madeDays(const QString& ruleId) {
        // Days are stored as ISO text, so sorting by text is sorting by date. Voided operations
        // are included, soft-deleted ones are not.
        const Transactions& t = db.transactions();
        QStringList days;
        for (const TransactionRow& row : db.select(t)
                                             .where(t.recurringRuleId == ruleId && t.deletedAt.isNull())
                                             .orderBy(t.happenedOn.asc())
                                             .all())
            days.append(row.happenedOn);
        return days;
    }

    QString cash, rent, salary;
};

TEST_F(RecurringRepositoryTest, CreateCatchesUpThePastAtOnce) {
    // The rule starts on 10 January and today is 3 March, so the 15th has passed twice. The March
    // occurrence is still ahead and becomes the next day.
    rules.create(monthly(15, QStringLiteral("2024-01-10")), QStringLiteral("2024-03-03"));
    const RecurringRuleView rule = only();
    EXPECT_EQ(madeDays(rule.id), (QStringList{QStringLiteral("2024-01-15"), QStringLiteral("2024-02-15")}));
    EXPECT_EQ(rule.nextOn, QStringLiteral("2024-03-15"));
    EXPECT_FALSE(rule.nextAlreadyCreated);
    EXPECT_EQ(rule.currencyCode, QStringLiteral("RUB"));

    const TransactionRow made =
        *db.select(db.transactions()).where(db.transactions().recurringRuleId == rule.id).one();
    // Operations made by a rule carry minute 0 and not the time at which the catch-up ran.
    EXPECT_EQ(made.happenedMinute, 0);
    EXPECT_EQ(made.description, QStringLiteral("за квартиру"));
    EXPECT_EQ(made.categoryId, rent);
    EXPECT_EQ(made.amountMinor, 1000);
    // One application for each of the two operations.
    EXPECT_EQ(rowCount(db.recurringApplications()), 2);

    // Nothing is due twice.
    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-03-03")), 0);
    // A day is due on its own date, not only once it has passed.
    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-03-15")), 1);
    EXPECT_TRUE(only().nextOn == QStringLiteral("2024-04-15"));
}

TEST_F(RecurringRepositoryTest, InvalidRulesAreRefusedAndNothingIsWritten) {
    const QString income = salary;
    const QString gone = addAccount(QStringLiteral("Ушедший")).id;
    // The account is marked deleted straight in the table, so the rule is refused for the deletion
    // mark while the row still exists.
    db.update(db.accounts()).set({.deletedAt = db.nowUtc()}).where(db.accounts().id == gone).run();

    struct Case {
        const char* what;
        RecurringRuleValues values;
        const char* field;
    };
    std::vector<Case> cases;
    // An account or category out of use is named by its field; every other refusal is the rule's.
    auto add = [&](const char* what, auto change, const char* field = "rule") {
        // The unchanged rule would be valid and would make operations at once, given today is in
        // May. An empty transactions table therefore shows that the refusal came before the
        // catch-up.
        RecurringRuleValues values = monthly(5, QStringLiteral("2024-01-01"));
        change(values);
        cases.push_back({what, values, field});
    };
    add("title of 81 characters", [](auto& v) { v.title = QString(81, QLatin1Char('x')); });
    add("blank title", [](auto& v) { v.title = QStringLiteral("   "); });
    add("description of 201 characters", [](auto& v) { v.description = QString(201, QLatin1Char('x')); });
    add("zero amount", [](auto& v) { v.amountMinor = 0; });
    add("transfer", [](auto& v) { v.type = QStringLiteral("transfer"); });
    add(
        "category of the other kind", [&](auto& v) { v.categoryId = income; }, "categoryId");
    add(
        "deleted account", [&](auto& v) { v.accountId = gone; }, "accountId");
    add("day 29", [](auto& v) { v.dayOfMonth = 29; });
    add("no such start day", [](auto& v) { v.startOn = QStringLiteral("2024-02-30"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            rules.create(c.values, QStringLiteral("2024-05-01"));
            ADD_FAILURE() << "created";
        } catch (const std::invalid_argument& error) {
            // Compares the characters; a plain comparison of the two pointers would say nothing
            // about the text.
            EXPECT_STREQ(error.what(), c.field);
        }
        EXPECT_EQ(rowCount(db.recurringRules()), 0);
        EXPECT_EQ(rowCount(db.transactions()), 0);
    }

    // The 5th falls four times between January and today, 1 May. The rejected update of the
    // deleted rule must not change those four operations.
    rules.create(monthly(5, QStringLiteral("2024-01-01")), QStringLiteral("2024-05-01"));
    const QString id = only().id;
    rules.softDelete(id);
    EXPECT_THROW(rules.update(id, monthly(6, QStringLiteral("2024-01-01")), QStringLiteral("2024-05-01")),
                 std::invalid_argument);
    EXPECT_EQ(madeDays(id).size(), 4);
}

TEST_F(RecurringRepositoryTest, CatchUpIsCappedAt366AndResumesNextTime) {
    // Weekly on the start day's weekday, 400 weeks back: 401 occurrences up to today.
    const QDate today(2024, 5, 1);
    // The start day counts as well, so 400 weeks back gives 401 occurrences.
    const QDate start = today.addDays(-400 * 7);
    rules.create(weekly(start.dayOfWeek(), isoDay(start)), isoDay(today));
    const QString id = only().id;
    QStringList days = madeDays(id);
    // One run stops after 366 occurrences, numbered 0 to 365 from the start. The next day is
    // therefore the start plus 366 weeks, which lets the following run go on from there.
    ASSERT_EQ(days.size(), 366);
    EXPECT_EQ(days.first(), isoDay(start));
    EXPECT_EQ(only().nextOn, isoDay(start.addDays(366 * 7)));

    // The rest of the backlog: 401 - 366 = 35.
    EXPECT_EQ(rules.applyDue(isoDay(today)), 35);
    days = madeDays(id);
    EXPECT_EQ(days.size(), 401);
    EXPECT_EQ(days.last(), isoDay(today));
    EXPECT_EQ(only().nextOn, isoDay(today.addDays(7)));
    EXPECT_TRUE(only().nextAlreadyCreated == false);
}

TEST_F(RecurringRepositoryTest, FailedCatchUpWritesNothing) {
    // Both rules start after today, so creating them makes no operations and the failure below
    // meets empty tables.
    rules.create(monthly(5, QStringLiteral("2024-05-05"), QStringLiteral("А первое")),
                 QStringLiteral("2024-05-01"));
    rules.create(monthly(7, QStringLiteral("2024-05-07"), QStringLiteral("Б второе")),
                 QStringLiteral("2024-05-01"));
    const QList<RecurringRuleView> before = rules.listLive();
    ASSERT_EQ(rowCount(db.transactions()), 0);

    // The second rule's first application fails after the first rule has written its rows.
    const std::string failing = before[1].id.toStdString();
    // The trigger rejects application rows of the second rule only. Views are sorted by title, so
    // index 1 is the rule whose title comes second.
    db.connection().exec(
        "CREATE TRIGGER fail_second BEFORE INSERT ON recurring_applications WHEN NEW.ruleId = '" + failing +
        "' BEGIN SELECT RAISE(ABORT, 'forced'); END");

    EXPECT_THROW(rules.applyDue(QStringLiteral("2024-08-01")), SQLite::Exception);
    // The first rule's rows must be gone too: the catch-up of all rules succeeds or fails as a
    // whole.
    EXPECT_EQ(rowCount(db.transactions()), 0);
    EXPECT_EQ(rowCount(db.recurringApplications()), 0);
    // The views include the next day, so equality shows that the schedule did not move either.
    EXPECT_EQ(rules.listLive(), before);

    // The queue carries on after a failure.
    db.connection().exec("DROP TRIGGER fail_second");
    // Three months for each of the two rules, May to July, since August's 5th and 7th are still
    // ahead.
    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-08-01")), 6);
}

TEST_F(RecurringRepositoryTest, RulesThatCannotRunAreLeftAlone) {
    rules.create(monthly(5, QStringLiteral("2024-06-05"), QStringLiteral("Без категории")),
                 QStringLiteral("2024-05-01"));
    rules.create(monthly(6, QStringLiteral("2024-06-06"), QStringLiteral("Не того вида")),
                 QStringLiteral("2024-05-01"));
    const QList<RecurringRuleView> created = rules.listLive();

    // As restore or sync could leave them: a category hard-deleted behind the rule's back, and a
    // category whose kind no longer matches.
    db.connection().exec("PRAGMA foreign_keys = OFF");
    // Foreign key checks are off around this delete because the rule still refers to the category.
    // They are switched back on before the test goes on.
    db.deleteFrom(db.categories()).where(db.categories().id == rent).run();
    db.connection().exec("PRAGMA foreign_keys = ON");
    // An income category under an expense rule, written directly because the rules' own methods
    // refuse such a pair.
    const QString other = addCategory(QStringLiteral("Доход"), QStringLiteral("income")).id;
    db.update(db.recurringRules())
        .set({.categoryId = other})
        .where(db.recurringRules().id == created[1].id)
        .run();

    // Both rules have had due days by September, so zero means they were passed over, without an
    // exception.
    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-09-01")), 0);
    EXPECT_EQ(rowCount(db.transactions()), 0);
    // The next day must stay where it was; moving it on would lose the days that were not applied.
    EXPECT_EQ(rules.listLive(), created);
}

TEST_F(RecurringRepositoryTest, SkipMovesTheNextDayOnlyForFutureDays) {
    EXPECT_EQ(rules.skipNext(QStringLiteral("nope"), QStringLiteral("2024-05-01")),
              RecurringSkipResult::missing);
    // Today is itself the 10th, so that day is made at once and the next one is in June.
    rules.create(monthly(10, QStringLiteral("2024-05-01")), QStringLiteral("2024-05-10"));
    const QString id = only().id;
    ASSERT_EQ(only().nextOn, QStringLiteral("2024-06-10"));

    // The next day equals today, so it is already due and can no longer be skipped.
    EXPECT_EQ(rules.skipNext(id, QStringLiteral("2024-06-10")), RecurringSkipResult::unavailable); // today
    EXPECT_EQ(rules.skipNext(id, QStringLiteral("2024-13-01")), RecurringSkipResult::unavailable);
    EXPECT_EQ(rules.skipNext(id, QStringLiteral("2024-05-20")), RecurringSkipResult::skipped);
    EXPECT_EQ(rules.skipNext(id, QStringLiteral("2024-05-20")), RecurringSkipResult::skipped);
    // Two skips in a row move the next day from 10 June to 10 July and then to 10 August.
    EXPECT_EQ(only().nextOn, QStringLiteral("2024-08-10"));

    // Skipped days never come back in a catch-up.
    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-08-10")), 1);
    EXPECT_EQ(madeDays(id), (QStringList{QStringLiteral("2024-05-10"), QStringLiteral("2024-08-10")}));
    EXPECT_EQ(only().nextOn, QStringLiteral("2024-09-10"));
}

TEST_F(RecurringRepositoryTest, ResumingCatchesUpThePausedMonths) {
    rules.create(monthly(1, QStringLiteral("2024-01-01")), QStringLiteral("2024-01-15"));
    const QString id = only().id;
    rules.setActive(id, false, QStringLiteral("2024-01-15"));
    // A paused rule makes nothing, and its next day stays at 1 February, which is what allows the
    // missed months to be found later.
    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-04-15")), 0);
    EXPECT_FALSE(only().active);
    EXPECT_EQ(only().nextOn, QStringLiteral("2024-02-01"));

    // Resuming runs the catch-up itself, with no separate applyDue call, and fills in February,
    // March and April.
    rules.setActive(id, true, QStringLiteral("2024-04-15"));
    EXPECT_EQ(madeDays(id), (QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-02-01"),
                                         QStringLiteral("2024-03-01"), QStringLiteral("2024-04-01")}));
    EXPECT_EQ(only().nextOn, QStringLiteral("2024-05-01"));
}

TEST_F(RecurringRepositoryTest, EditKeepsHandledDaysAndAddsTheNewSchedule) {
    rules.create(monthly(5, QStringLiteral("2024-01-01")), QStringLiteral("2024-04-20"));
    const QString id = only().id;
    ASSERT_EQ(madeDays(id).size(), 4);

    // The new schedule is applied from the start day again, so the 10th of each past month is
    // added. The operations made for the 5th stay, because those days were handled under the old
    // schedule.
    rules.update(id, monthly(10, QStringLiteral("2024-01-01"), QStringLiteral("Аренда новая")),
                 QStringLiteral("2024-04-20"));
    EXPECT_EQ(madeDays(id), (QStringList{QStringLiteral("2024-01-05"), QStringLiteral("2024-01-10"),
                                         QStringLiteral("2024-02-05"), QStringLiteral("2024-02-10"),
                                         QStringLiteral("2024-03-05"), QStringLiteral("2024-03-10"),
                                         QStringLiteral("2024-04-05"), QStringLiteral("2024-04-10")}));
    const RecurringRuleDetails details = *rules.find(id);
    EXPECT_EQ(details.title, QStringLiteral("Аренда новая"));
    EXPECT_EQ(details.dayOfMonth, 10);
    // The next day follows the new schedule: 10 April is already made, so it is 10 May.
    EXPECT_EQ(only().nextOn, QStringLiteral("2024-05-10"));
}

TEST_F(RecurringRepositoryTest, RuleMadeOperationsAreNeverMadeTwice) {
    rules.create(monthly(5, QStringLiteral("2024-01-01")), QStringLiteral("2024-03-20"));
    const QString id = only().id;
    const Transactions& t = db.transactions();
    const QList<Operation> made = transactions.listLive();
    ASSERT_EQ(made.size(), 3);
    // The three operations are put into three different states: deleted, voided, and live but
    // without an application.
    transactions.softDelete(made[0].id);
    transactions.setVoided(made[1].id, true);
    // As after a restore: an operation of the rule whose application went missing.
    db.deleteFrom(db.recurringApplications())
        .where(db.recurringApplications().transactionId == made[2].id)
        .run();

    EXPECT_EQ(rules.applyDue(QStringLiteral("2024-03-20")), 0);
    // Counted with the deleted row included, so the user's deletion has not been answered with a
    // replacement.
    EXPECT_EQ(db.select(t).where(t.recurringRuleId == id).count(), 3);
    // The missing application is put back for the existing operation, which keeps that day marked
    // as handled.
    EXPECT_EQ(db.select(db.recurringApplications())
                  .where(db.recurringApplications().transactionId == made[2].id)
                  .count(),
              1);
}

TEST_F(RecurringRepositoryTest, ListShowsCurrencyAndWhetherTheNextDayIsMade) {
    const QString dollars =
        addAccount(QStringLiteral("Доллары"), QStringLiteral("card"), QStringLiteral("USD")).id;
    // 1 May 2024 is a Wednesday, so the first occurrence falls on the day the rule is created and
    // is made at once.
    RecurringRuleValues inDollars = weekly(3, QStringLiteral("2024-05-01"), QStringLiteral("Б в долларах"));
    inDollars.accountId = dollars;
    rules.create(inDollars, QStringLiteral("2024-05-01"));
    rules.create(monthly(5, QStringLiteral("2024-05-05"), QStringLiteral("А в рублях")),
                 QStringLiteral("2024-05-01"));

    const QList<RecurringRuleView> views = rules.listLive();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0].title, QStringLiteral("А в рублях"));
    // The currency comes from the rule's account; the rule itself has no such value.
    EXPECT_EQ(views[1].currencyCode, QStringLiteral("USD"));

    // Marking the next day handled by an operation (as a restore might) shows it as already made.
    const RecurringRuleView weeklyRule = views[1];
    // Moves the next day back to 1 May, for which an operation already exists.
    db.update(db.recurringRules())
        .set({.nextOn = QStringLiteral("2024-05-01")})
        .where(db.recurringRules().id == weeklyRule.id)
        .run();
    EXPECT_TRUE(rules.listLive()[1].nextAlreadyCreated);
    EXPECT_FALSE(rules.listLive()[0].nextAlreadyCreated);
    // A day that already has its operation cannot be skipped.
    EXPECT_EQ(rules.skipNext(weeklyRule.id, QStringLiteral("2024-04-30")), RecurringSkipResult::unavailable);
}

TEST_F(RecurringRepositoryTest, CatchUpsCalledAtOnceRunOneAfterTheOther) {
    // The start is a Monday and is made on creation, so one operation exists before the threads
    // begin.
    rules.create(weekly(1, QStringLiteral("2024-01-01")), QStringLiteral("2024-01-01"));
    // Atomic because the four threads add their results at the same time.
    std::atomic<int> created = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { created += rules.applyDue(QStringLiteral("2024-04-29")); });
    for (std::thread& caller : callers)
        caller.join();
    // From 8 January to 29 April there are 17 Mondays. The four results must add up to exactly
    // that, however the calls share the work; a day made twice would raise the sum. With the first
    // operation the table holds 18.
    EXPECT_EQ(created, 17);
    EXPECT_EQ(rowCount(db.transactions()), 18);
}

} // namespace
} // namespace vovavev
