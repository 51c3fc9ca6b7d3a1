/*
 * Pins down the balance a reconciliation expects at the end of a day or span, the gap between it
 * and the actual amount, and the limits on the span. Hand-computed cases fix the rules for one
 * account; a randomised ledger then holds reconciliationLines and reconciliationPeriodBalance to
 * one expectation built from balanceOn. A single day ignores a fact entered on that same day,
 * while a longer span takes a fact of its first day as its base. The remaining tests cover the
 * kind of gap, the status text and period errors.
 */
#include "domain/reconciliation.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Monday 2024-03-04 .. Friday 2024-03-08.
TEST(ReconciliationPeriodBalance, SingleDaysAndSpans) {
    // Both of these bring money into A although B is the account they are booked on: the transfer
    // adds 30 through toAccountId, the top-up adds 40 through depositId even though it is an
    // expense.
    auto transfer = ledgerEntry("transfer", "B", 30, "2024-03-06");
    transfer.toAccountId = "A";
    auto topUp = ledgerEntry("expense", "B", 40, "2024-03-07");
    topUp.depositId = "A";
    auto voided = ledgerEntry("expense", "A", 500, "2024-03-06");
    voided.voidedAt = stamp("2024-03-09T00:00:00.000Z");
    auto deletedFact = balanceFact("A", "2024-03-04", 7);
    deletedFact.deletedAt = stamp("2024-03-09T00:00:00.000Z");

    // The voided 500 and the 5 spent on 9 March appear in no expected sum below: the first is
    // cancelled, the second lies after the end day of each case.
    const QList<LedgerEntry> week{ledgerEntry("income", "A", 1000, "2024-03-01"),
                                  ledgerEntry("expense", "A", 100, "2024-03-04"),
                                  ledgerEntry("expense", "A", 200, "2024-03-05"),
                                  transfer,
                                  topUp,
                                  voided,
                                  ledgerEntry("expense", "A", 5, "2024-03-09")};
    const BalanceFact monday = balanceFact("A", "2024-03-04", 1000);
    const BalanceFact earlier = balanceFact("A", "2024-03-02", 2000);
    const BalanceFact wednesday = balanceFact("A", "2024-03-06", 1);

    // A fact stands for the balance at the close of its day. In the span from Monday's fact the
    // 100 spent on Monday is already inside the 1000, so only later moves apply: 1000 - 200 + 30 +
    // 40 = 870. Without a fact the opening 10 and the entries up to Monday form the base, 10 +
    // 1000 - 100 = 910.
    const struct {
        const char* name;
        QList<BalanceFact> facts;
        const char* start;
        const char* end;
        qint64 expected;
    } cases[] = {
        {"a day without facts", {}, "2024-03-05", "2024-03-05", 10 + 1000 - 100 - 200},
        {"a day ignores its own fact", {monday}, "2024-03-04", "2024-03-04", 10 + 1000 - 100},
        {"the next day starts from the fact", {monday}, "2024-03-05", "2024-03-05", 1000 - 200},
        {"an earlier fact anchors a day", {earlier}, "2024-03-04", "2024-03-04", 2000 - 100},
        {"a reversed span is its end day", {monday}, "2024-03-08", "2024-03-05", 1000 - 200},
        {"span from the first day's fact", {monday}, "2024-03-04", "2024-03-08", 1000 - 200 + 30 + 40},
        {"span without a fact on its first day", {}, "2024-03-04", "2024-03-08", 10 + 900 - 200 + 30 + 40},
        {"span ignores facts inside it",
         {monday, wednesday},
         "2024-03-04",
         "2024-03-08",
         1000 - 200 + 30 + 40},
        {"span base anchored before it", {earlier}, "2024-03-04", "2024-03-08", 2000 - 100 - 200 + 30 + 40},
        {"deleted fact on the first day unused",
         {deletedFact},
         "2024-03-04",
         "2024-03-08",
         10 + 900 - 200 + 70},
        {"later fact of the first day wins",
         {monday, balanceFact("A", "2024-03-04", 50)},
         "2024-03-04",
         "2024-03-05",
         50 - 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reconciliationPeriodBalance("A", c.end, week, c.facts, 10, c.start), c.expected) << c.name;
}

// The one-pass list against the definition, account by account: the base (fact of the first day, else
// balanceOn of the first day) plus what balanceOn without facts moves between the two days.
TEST(ReconciliationLines, AgreeWithBalanceOnForEverySpan) {
    QList<Account> accounts;
    for (const char* id : {"cash", "card1", "card2", "dep1", "arch"}) {
        auto account = makeAccount(id, QString(id).startsWith("dep") ? "deposit" : "card");
        // Openings follow the id length, 4000 for cash and 5000 for card1, so mixing those two up
        // shows in the totals.
        account.openingMinor = qint64(account.id.size()) * 1000;
        accounts << account;
    }
    // arch yields no line but stays in the pool pick() draws from, so live accounts can still have
    // transfers to and from it.
    accounts.last().archived = true;

    // The fixed seed repeats the same number sequence on each run, so a failure can be reproduced.
    QRandomGenerator random(7);
    const auto pick = [&] { return accounts[random.bounded(int(accounts.size()))].id; };
    const auto day = [&] { return QString("2024-03-%1").arg(1 + random.bounded(20), 2, 10, QChar('0')); };
    QList<LedgerEntry> entries;
    for (int i = 0; i < 400; ++i) {
        const int kind = random.bounded(4);
        LedgerEntry e = ledgerEntry(kind == 0   ? "transfer"
                                    : kind == 1 ? "expense"
                                                : "income",
                                    pick(), random.bounded(1000), day());
        // The target is drawn independently of the source, so a transfer may go from an account to
        // itself.
        if (kind == 0)
            e.toAccountId = pick();
        if (kind != 0 && random.bounded(4) == 0)
            e.depositId = pick();
        if (random.bounded(10) == 0)
            e.voidedAt = stamp("2024-04-01T00:00:00.000Z");
        if (random.bounded(10) == 0)
            e.deletedAt = stamp("2024-04-01T00:00:00.000Z");
        entries << e;
    }
    QList<BalanceFact> facts;
    for (int i = 0; i < 30; ++i) {
        auto f = balanceFact(pick(), day(), random.bounded(100000));
        if (i % 7 == 0)
            f.deletedAt = stamp("2024-04-01T00:00:00.000Z");
        facts << f;
    }
    const DayFacts endFacts{{"card1", {123, "счёт"}}};

    // The four cover one day, a span inside the data, one that starts before and ends after all of
    // it, and two neighbouring days.
    const ReconciliationSpan spans[] = {{"2024-03-10", "2024-03-10"},
                                        {"2024-03-05", "2024-03-15"},
                                        {"2024-02-01", "2024-03-31"},
                                        {"2024-03-12", "2024-03-13"}};
    for (const auto& span : spans) {
        const auto lines = reconciliationLines(accounts, span, entries, facts, endFacts);
        ASSERT_EQ(lines.size(), 4) << "the archived account is left out";
        for (const ReconciliationLine& line : lines) {
            const Account& a = line.account;
            qint64 expected = balanceOn(a.id, span.end, entries, facts, a.openingMinor);
            if (!span.isSingleDay()) {
                // Several facts may share an account and day; overwriting on each match lets the
                // last live one win.
                std::optional<qint64> startFact;
                for (const BalanceFact& f : facts)
                    if (f.accountId == a.id && f.day == span.start && !f.deletedAt)
                        startFact = f.actualMinor;
                // Without facts and with opening 0, the two balances differ by exactly what moved
                // after the start day up to the end day, so entries of the start day are not
                // counted twice.
                expected = startFact.value_or(balanceOn(a.id, span.start, entries, facts, a.openingMinor)) +
                           balanceOn(a.id, span.end, entries, {}, 0) -
                           balanceOn(a.id, span.start, entries, {}, 0);
            }
            EXPECT_EQ(line.computedMinor, expected) << a.id.toStdString() << " " << span.start.toStdString();
            EXPECT_EQ(reconciliationPeriodBalance(a.id, span.end, entries, facts, a.openingMinor, span.start),
                      expected);
            // Only card1 has an entry in endFacts; it supplies the actual amount and the comment
            // and leaves computedMinor as derived above.
            EXPECT_EQ(line.actualMinor, a.id == "card1" ? std::optional<qint64>(123) : std::nullopt);
            EXPECT_EQ(line.comment, a.id == "card1" ? "счёт" : "");
        }
    }
}

TEST(ReconciliationGap, KindAndAmountWithStatusText) {
    // In the last case the true gap is twice max, beyond qint64, so the expected amount is capped
    // at max. A shortage is stored as a positive number too: 100000 against 120000 gives 20000.
    const qint64 max = std::numeric_limits<qint64>::max();
    const struct {
        std::optional<qint64> actual;
        qint64 computed;
        std::optional<ReconciliationGap> gap;
        const char* status;
    } cases[] = {
        {std::nullopt, 120000, std::nullopt, "факт не внесён"},
        {120000, 120000, ReconciliationGap{ReconciliationKind::none, 0}, "Нет расхождения"},
        {100000, 120000, ReconciliationGap{ReconciliationKind::shortage, 20000},
         "Недостача 200,00 ₽"},
        {130000, 120000, ReconciliationGap{ReconciliationKind::surplus, 10000}, "Избыток 100,00 ₽"},
        {-500, 0, ReconciliationGap{ReconciliationKind::shortage, 500}, "Недостача 5,00 ₽"},
        {max, -max, ReconciliationGap{ReconciliationKind::surplus, max}, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reconciliationGap(c.actual, c.computed), c.gap) << c.computed;
        if (c.status) {
            EXPECT_EQ(reconciliationStatus(c.actual, c.computed, "RUB"), QString::fromUtf8(c.status));
        }
    }
    EXPECT_EQ(reconciliationStatus(100, 0, "SEK"), "Избыток 1,00 kr SEK");
}

TEST(ReconciliationPeriodError, ReversedAndLongerThanAYear) {
    // The limit is 366 days counting both ends, with or without a 29 February inside: 2023-01-01
    // to 2024-01-01 is 365 + 1 and passes, 2023-03-01 to 2024-03-01 is 367 and fails.
    const struct {
        const char* start;
        const char* end;
        const char* error;
    } cases[] = {
        {"2024-03-05", "2024-03-05", nullptr},
        {"2024-03-05", "2024-03-04", "Дата конца раньше даты начала"},
        {"2024-01-01", "2024-12-31", nullptr},                  // 366 days of a leap year
        {"2024-01-01", "2025-01-01", "Период не длиннее года"}, // 366 + 1
        {"2023-01-01", "2024-01-01", nullptr},                  // 365 + 1
        {"2023-03-01", "2024-02-29", nullptr},
        {"2023-03-01", "2024-03-01", "Период не длиннее года"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reconciliationPeriodError(c.start, c.end),
                  c.error ? std::optional(QString::fromUtf8(c.error)) : std::nullopt)
            << c.start << " " << c.end;
}

} // namespace
