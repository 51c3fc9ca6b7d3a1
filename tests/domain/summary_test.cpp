/*
 * Checks how operations become a summary for a period. summarySheet groups them into lines and
 * totals per account and adds those up per currency; summaryPageSlots then flattens the sheet into
 * slots that slicePage cuts into pages. Most tests build their input with source() and account(),
 * and describe() turns a sheet into text so that order, marks and totals are compared at once.
 */
#include "domain/page_window.h"
#include "domain/summary.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

SummarySource source(const QString& id, const QString& type, const QString& account, qint64 amount,
                     const QString& day = "2024-03-13", std::optional<int> minute = std::nullopt) {
    SummarySource s;
    s.id = id;
    s.type = type;
    s.accountId = account;
    s.amountMinor = amount;
    s.happenedOn = day;
    s.happenedMinute = minute;
    s.categoryName = "Еда";
    return s;
}

Account account(const QString& id, const QString& type = "card", const QString& currency = "RUB",
                qint64 sortOrder = 0, bool archived = false) {
    Account a = makeAccount(id, type, currency);
    a.sortOrder = sortOrder;
    a.archived = archived;
    return a;
}

// A total without a value is shown as -1, which can't be confused with a real total of 0. The
// number after an operation id is its mark: the test below expects 0 for a plain operation, 1 for
// a deposit top-up and 2 for a withdrawal.
QStringList describe(const SummarySheet& sheet) {
    QStringList lines;
    for (const auto& own : sheet.accounts) {
        lines << own.account.id + " +" + QString::number(own.incomeMinor.value_or(-1)) + " -" +
                     QString::number(own.expenseMinor.value_or(-1));
        for (const auto& line : own.lines)
            lines << "  " + line.operationId + " " + QString::number(int(line.mark)) +
                         (line.countsAsIncome ? " in" : "") + (line.countsAsExpense ? " out" : "");
    }
    return lines;
}

TEST(SummarySheetLines, TopUpWithdrawalVoidedTransferAndDays) {
    // The sort orders differ from the list order, so "cash" with 0 has to come out first.
    const QList<Account> accounts{account("card", "card", "RUB", 1), account("dep", "deposit", "RUB", 2),
                                  account("cash", "cash", "RUB", 0)};
    auto topUp = source("t", "expense", "card", 100000);
    topUp.depositId = "dep";
    auto withdrawal = source("w", "income", "cash", 40000);
    withdrawal.depositId = "dep";
    auto voidedExpense = source("v", "expense", "card", 5);
    voidedExpense.voided = true;
    const QList<SummarySource> sources{topUp,
                                       withdrawal,
                                       voidedExpense,
                                       source("x", "transfer", "card", 7),
                                       source("e", "expense", "cash", 300, "2024-03-13", 600),
                                       source("before", "expense", "cash", 1, "2024-03-12"),
                                       source("after", "income", "cash", 1, "2024-03-14"),
                                       source("ghost", "expense", "removed", 9)};
    // The last day of the period is the second argument and the first day is the fourth.
    const SummarySheet sheet = summarySheet(accounts, "2024-03-13", sources, "2024-03-13");
    // The top-up is listed under the card and again under the deposit, but counts as an expense
    // only for the card. The voided operation, the transfer, the one on an unknown account and
    // those on other days leave no line.
    EXPECT_EQ(describe(sheet), (QStringList{"cash +40000 -300", "  w 2 in", "  e 0 out", "card +0 -100000",
                                            "  t 1 out", "dep +0 -0", "  t 1"}));
    ASSERT_EQ(sheet.currencies.size(), 1);
    EXPECT_EQ(sheet.currencies[0].incomeMinor, 40000);
    // 100000 from the card and 300 from cash. Counting the top-up under the deposit as well would
    // give 200300.
    EXPECT_EQ(sheet.currencies[0].expenseMinor, 100300);
    EXPECT_FALSE(sheet.isEmpty());
    // A period takes the days at both ends.
    EXPECT_EQ(summarySheet(accounts, "2024-03-14", sources, "2024-03-12").accounts[0].lines.size(), 4);
}

TEST(SummarySheetLines, OrderArchivedAccountsAndCurrencyTotals) {
    // Both archived accounts have sort order 0, yet they don't lead. "old" has no operations and
    // is left out, while "oldUsed" has one and is listed after the live accounts.
    const QList<Account> accounts{account("usd", "card", "USD", 0), account("eur", "card", "EUR", 5),
                                  account("rub", "cash", "RUB", 3), account("old", "card", "RUB", 0, true),
                                  account("oldUsed", "card", "AMD", 0, true)};
    const QList<SummarySource> sources{
        source("b", "expense", "rub", 10, "2024-03-02", 600),
        source("a", "expense", "rub", 20, "2024-03-02", 600),
        source("c", "income", "rub", 30, "2024-03-01", 900),
        source("z", "expense", "rub", 40, "2024-03-02"),
        source("u", "income", "oldUsed", 5, "2024-03-02"),
    };
    const SummarySheet sheet = summarySheet(accounts, "2024-03-31", sources, "2024-03-01");
    QStringList order;
    for (const auto& own : sheet.accounts)
        order << own.account.id;
    EXPECT_EQ(order, (QStringList{"usd", "rub", "eur", "oldUsed"}));
    QStringList lines;
    for (const auto& line : sheet.accounts[1].lines)
        lines << line.operationId;
    EXPECT_EQ(lines, (QStringList{"c", "z", "a", "b"})); // by day, minute (none is 0), id
    QStringList codes;
    for (const auto& total : sheet.currencies)
        codes << total.currencyCode + ":" + QString::number(total.sheets.size());
    // RUB leads and the other codes follow by alphabet, whatever the account order. The unused
    // archived account is not counted, so RUB has one sheet.
    EXPECT_EQ(codes, (QStringList{"RUB:1", "AMD:1", "EUR:1", "USD:1"}));
}

TEST(SummarySheetLines, EmptyDayListsLiveAccountsWithZeroTotals) {
    const QList<Account> accounts{account("card"), account("old", "card", "RUB", 0, true)};
    const SummarySheet sheet = summarySheet(accounts, "2024-03-13", {}, "2024-03-13");
    // Empty means that there are no operations; the live account is still listed with zero totals.
    EXPECT_TRUE(sheet.isEmpty());
    EXPECT_EQ(describe(sheet), (QStringList{"card +0 -0"}));
    ASSERT_EQ(sheet.currencies.size(), 1);
    EXPECT_EQ(sheet.currencies[0].incomeMinor, 0);
    const auto all = summaryPageSlots(sheet);
    // An account without operations takes one slot with no line, so that it still appears on a
    // page.
    ASSERT_EQ(all.size(), 1);
    EXPECT_FALSE(all[0].line);
}

TEST(SummarySlots, SixtySlotsMakeTwoPagesAndKeepTheirAccounts) {
    // 40 lines, 19 lines and one slot for the account without operations make 60. The ids are
    // padded to two digits so that sorting them as text keeps their numeric order.
    QList<SummarySource> sources;
    for (int i = 0; i < 40; ++i)
        sources << source(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')), "expense", "first", 1);
    for (int i = 0; i < 19; ++i)
        sources << source(QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')), "income", "second", 1);
    const QList<Account> accounts{account("first", "card", "RUB", 0), account("second", "card", "RUB", 1),
                                  account("third", "card", "RUB", 2)};
    const auto all = summaryPageSlots(summarySheet(accounts, "2024-03-13", sources, "2024-03-13"));
    ASSERT_EQ(all.size(), 60);
    EXPECT_EQ(pageCount(all.size()), 2);
    const auto second = slicePage(all, 1);
    ASSERT_EQ(second.records.size(), 10);
    // The first page holds 50 slots: 40 of "first" and b00 to b09 of "second". The second page
    // therefore starts in the middle of an account, at b10, and the slot itself has to name the
    // account.
    EXPECT_EQ(second.records[0].accountId, "second");
    EXPECT_EQ(second.records[0].line->operationId, "b10");
    EXPECT_EQ(second.records.last().accountId, "third");
    EXPECT_FALSE(second.records.last().line);
}

TEST(SummarySums, OutOfRangeIsNeverWrapped) {
    const qint64 big = std::numeric_limits<qint64>::max();
    const SummarySheet sheet =
        summarySheet({account("card")}, "2024-03-13",
                     {source("a", "income", "card", big), source("b", "income", "card", 1)}, "2024-03-13");
    // The largest qint64 plus 1 has no valid sum, so the total is left unset, and so is the
    // currency total built on it. The expense total is not affected and stays 0.
    EXPECT_EQ(sheet.accounts[0].incomeMinor, std::nullopt);
    EXPECT_EQ(sheet.currencies[0].incomeMinor, std::nullopt);
    EXPECT_EQ(sheet.currencies[0].expenseMinor, 0);
}

} // namespace
