/*
 * Checks how planned payments become dated lines for a day or a month, and how a long run of lines
 * is paged and grouped by day. Payments supply the schedule, the account table supplies label and
 * currency, and marks decide whether a line is done. The small builders fill in what the tests
 * don't care about, so each test sets only the part of the schedule it is about.
 */
#include "domain/plan_payment.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

PlanPayment payment(const QString& id, const QString& title, const QString& schedule,
                    const QString& startOn) {
    PlanPayment p;
    p.id = id;
    p.title = title;
    p.type = QStringLiteral("expense");
    p.accountId = QStringLiteral("card");
    p.categoryId = QStringLiteral("rent");
    p.when.schedule = schedule;
    p.when.startOn = startOn;
    return p;
}

// The start lies before every month tested with it, so the day rule alone decides where the
// payment falls. The id doubles as the title, which matters when two lines share a day.
PlanPayment monthlyOn(const QString& id, int day) {
    PlanPayment p = payment(id, id, plan_schedule::monthly, QStringLiteral("2023-01-01"));
    p.when.dayOfMonth = day;
    return p;
}

PlanPayment monthlyLast(const QString& id) {
    PlanPayment p = payment(id, id, plan_schedule::monthly, QStringLiteral("2023-01-01"));
    p.when.lastDayOfMonth = true;
    return p;
}

// Holds just the card, so a payment from another account gets the cash label and roubles as its
// fallback.
const QHash<QString, PaymentAccountView> accounts{
    {QStringLiteral("card"), {QStringLiteral("Т-Банк"), "USD"}}};

// Joins id and day into one text, so that a single comparison covers which payments appear, when,
// and in what order.
QStringList daysOf(const QList<PlanPaymentLine>& lines) {
    QStringList days;
    for (const PlanPaymentLine& line : lines)
        days.append(line.paymentId + "@" + line.day);
    return days;
}

TEST(PaymentsForDay, LinesAreSortedAndMarkedDone) {
    PlanPayment rent = payment("p2", "Аренда", plan_schedule::daily, "2024-03-01");
    rent.amountMinor = 3000000;
    rent.comment = QStringLiteral("за март");
    PlanPayment gone = payment("p1", "Аренда", plan_schedule::once, "2024-03-05");
    // This id is missing from the account table; the line is still produced, with the fallback
    // label and currency.
    gone.accountId = QStringLiteral("deleted");
    const PlanPayment later = payment("p3", "Интернет", plan_schedule::once, "2024-03-06");
    const PlanPayment other = payment("p4", "Вода", plan_schedule::daily, "2024-03-01");

    // A mark counts only for its own payment and day: p1 was paid on the 4th, so its line for the
    // 5th stays open.
    const QList<PlanPaymentMark> marks{
        {"p2", "2024-03-05", QStringLiteral("op1")},
        {"p4", "2024-03-05", std::nullopt}, // a mark without an operation is not done
        {"p1", "2024-03-04", QStringLiteral("op0")},
    };
    // The input order is mixed on purpose. Lines sort by title, and the two equal titles then by
    // id, which puts p1 ahead of p2 although it was passed last.
    const QList<PlanPaymentLine> lines =
        paymentsForDay(accounts, marks, "2024-03-05", {rent, later, other, gone});
    const QList<PlanPaymentLine> expected{
        {"p1", "2024-03-05", "Аренда", "", "Наличные", "RUB", std::nullopt, false},
        {"p2", "2024-03-05", "Аренда", "за март", "Т-Банк", "USD", 3000000, true},
        {"p4", "2024-03-05", "Вода", "", "Т-Банк", "USD", std::nullopt, false},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(paymentsForDay(accounts, marks, "2024-02-30", {rent}).isEmpty());
}

TEST(PaymentsForMonth, DayByDayAndMonthEnds) {
    const QList<PlanPayment> payments{monthlyOn("on28", 28), monthlyLast("last")};
    EXPECT_EQ(daysOf(paymentsForMonth(accounts, {}, "2024-02", payments)),
              (QStringList{"on28@2024-02-28", "last@2024-02-29"}));
    // In a 28-day February both payments fall on the same day, so the title decides and "last"
    // comes before "on28".
    EXPECT_EQ(daysOf(paymentsForMonth(accounts, {}, "2023-02", payments)),
              (QStringList{"last@2023-02-28", "on28@2023-02-28"}));
    EXPECT_EQ(daysOf(paymentsForMonth(accounts, {}, "2024-04", payments)),
              (QStringList{"on28@2024-04-28", "last@2024-04-30"}));
    EXPECT_EQ(daysOf(paymentsForMonth(accounts, {}, "2024-05", payments)),
              (QStringList{"on28@2024-05-28", "last@2024-05-31"}));

    PlanPayment weekly = payment("w", "w", plan_schedule::weekly, "2024-03-01");
    weekly.when.weekdays = {1}; // Mondays of March 2024: 4, 11, 18, 25
    // The end day itself is included: the 18th stays and the 25th drops out.
    weekly.when.endOn = QStringLiteral("2024-03-18");
    EXPECT_EQ(
        daysOf(paymentsForMonth(accounts, {{"w", "2024-03-11", QStringLiteral("x")}}, "2024-03", {weekly})),
        (QStringList{"w@2024-03-04", "w@2024-03-11", "w@2024-03-18"}));
    // Index 1 is 11 March, the marked Monday. A done line stays in the list and is only flagged.
    EXPECT_TRUE(
        paymentsForMonth(accounts, {{"w", "2024-03-11", QStringLiteral("x")}}, "2024-03", {weekly})[1].done);
}

TEST(PaymentsForMonth, TextsThatAreNoMonthGiveNothing) {
    const QList<PlanPayment> payments{payment("d", "d", plan_schedule::daily, "2000-01-01")};
    // The text must be exactly four digits, a dash and a month from 01 to 12. A full date, a
    // trailing newline or a leading space is refused, not trimmed.
    for (const char* month :
         {"3", "03", "2024-3", "2024-03-05", "2024-13", "2024-00", "2024-03\n", " 2024-03", ""})
        EXPECT_TRUE(paymentsForMonth(accounts, {}, month, payments).isEmpty()) << month;
    // The same payment fills all 29 days of a real month, so the empty results above come from the
    // text and not from the schedule.
    EXPECT_EQ(paymentsForMonth(accounts, {}, "2024-02", payments).size(), 29);
}

TEST(UpcomingPage, PagesOfFiftyGroupedByDay) {
    // 120 lines: four a day over thirty days.
    QList<PlanPaymentLine> lines;
    // The lines are added day by day, so lines of one day stand next to each other when the page
    // is grouped.
    for (int day = 1; day <= 30; ++day)
        for (int i = 0; i < 4; ++i)
            lines.append({QString::number(i), QStringLiteral("2024-04-%1").arg(day, 2, 10, QChar('0')), "t",
                          "", "Наличные", "RUB", std::nullopt, false});

    const UpcomingPage first = pageUpcomingPayments(lines, 0);
    EXPECT_EQ(first.page.records.size(), 50);
    EXPECT_EQ(first.page.total, 120);
    EXPECT_EQ(first.groups.size(), 13); // 12 whole days and two lines of the 13th
    EXPECT_EQ(first.groups.first().day, QStringLiteral("2024-04-01"));
    EXPECT_EQ(first.groups.last().lines.size(), 2);
    EXPECT_EQ(first.page.caption(), QStringLiteral("1–50 из 120"));

    // Page 7 is moved back to the last page, index 2. It starts at line index 100, and 100 / 4 =
    // 25 whole days come before it, which leaves the 26th to the 30th as five groups.
    const UpcomingPage last = pageUpcomingPayments(lines, 7);
    EXPECT_EQ(last.page.page, 2);
    EXPECT_EQ(last.page.records.size(), 20);
    EXPECT_EQ(last.groups.size(), 5);
    EXPECT_EQ(last.groups.last().day, QStringLiteral("2024-04-30"));

    const UpcomingPage none = pageUpcomingPayments({}, 0);
    EXPECT_TRUE(none.groups.isEmpty());
    EXPECT_EQ(none.page.caption(), QStringLiteral("0–0 из 0"));
}

TEST(PaymentAccounts, LabelAndAllowed) {
    // A cash account ignores the bank name it is given. A card without a name, or with a blank
    // one, gets the same label, and a real name is trimmed.
    EXPECT_EQ(paymentAccountLabel("cash", QStringLiteral("Сбер")), QStringLiteral("Наличные"));
    EXPECT_EQ(paymentAccountLabel("card", std::nullopt), QStringLiteral("Наличные"));
    EXPECT_EQ(paymentAccountLabel("card", QStringLiteral("   ")), QStringLiteral("Наличные"));
    EXPECT_EQ(paymentAccountLabel("card", QStringLiteral(" Т-Банк ")), QStringLiteral("Т-Банк"));

    EXPECT_TRUE(paymentAccountAllowed(false, "card"));
    EXPECT_TRUE(paymentAccountAllowed(false, "cash"));
    // With the first argument true, even a card is refused; a deposit is refused although that
    // argument is false.
    EXPECT_FALSE(paymentAccountAllowed(true, "card"));
    EXPECT_FALSE(paymentAccountAllowed(false, "deposit"));
}

} // namespace
