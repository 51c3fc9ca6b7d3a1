/*
 * Builds the budgets screen's data for one day: the spending of its calendar month set against the
 * limits, per currency. Both budgetSheetOf overloads first narrow their source to entries of the
 * month, then pass them to budgetLines, which merges currencies and sums the spending. What counts
 * as spending is decided in `spends`, shared by budgetLines and budgetSpentMinor, so the two agree
 * on the same entries.
 */
#include "domain/budget.h"

#include "core/money.h"
#include "domain/operation.h"
#include "domain/text_match.h"

#include <QHash>
#include <QtNumeric>
#include <algorithm>
#include <limits>

namespace vovavev {

namespace {

// Whether the entry is spending of the month `month` up to `today`.
bool spends(const BudgetSpendEntry& entry, const DateRange& month, const QString& today) {
    // Days are compared as text, which matches calendar order for ISO days. An expense dated later
    // this month than today is left out.
    return !entry.voided && entry.type == operation_type::expense && month.contains(entry.happenedOn) &&
           entry.happenedOn <= today;
}

} // namespace

DateRange calendarMonthOf(const QString& day) {
    const std::optional<QDate> date = dateFromIso(day);
    if (!date)
        return {};
    const QDate first(date->year(), date->month(), 1);
    // The last day is found by stepping back from the next month: for 2024-02-10 that is
    // 2024-03-01 less one day, 2024-02-29.
    return {isoDay(first), isoDay(first.addMonths(1).addDays(-1))};
}

qint64 budgetSpentMinor(const QString& currencyCode, const QList<BudgetSpendEntry>& entries,
                        const QString& today) {
    const DateRange month = calendarMonthOf(today);
    qint64 spent = 0;
    for (const BudgetSpendEntry& entry : entries)
        if (entry.currencyCode == currencyCode && spends(entry, month, today))
            spent = addMinor(spent, entry.amountMinor);
    return spent;
}

QList<BudgetLine> budgetLines(const QStringList& currencyCodes, const QList<BudgetSpendEntry>& entries,
                              const QList<BudgetLimit>& limits, const QString& today) {
    QHash<QString, qint64> limitOf;
    QStringList codes = currencyCodes;
    for (const BudgetLimit& limit : limits) {
        if (!limitOf.contains(limit.currencyCode))
            limitOf.insert(limit.currencyCode, limit.limitMinor);
        codes.append(limit.currencyCode);
    }
    // Sorting also brings equal codes together, which the removal of duplicates below needs. USD,
    // RUB, EUR, USD becomes RUB, EUR, USD.
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        const bool aRouble = a == u"RUB";
        const bool bRouble = b == u"RUB";
        return aRouble != bRouble ? aRouble : a < b;
    });
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

    QHash<QString, qint64> spentOf;
    const DateRange month = calendarMonthOf(today);
    // Spending in a currency with neither an account nor a limit is summed here but gets no line.
    for (const BudgetSpendEntry& entry : entries)
        if (spends(entry, month, today))
            spentOf[entry.currencyCode] = addMinor(spentOf[entry.currencyCode], entry.amountMinor);

    QList<BudgetLine> lines;
    lines.reserve(codes.size());
    for (const QString& code : codes) {
        const auto limit = limitOf.constFind(code);
        // A missing limit stays empty, which keeps it apart from a limit of 0; missing spending
        // becomes 0.
        lines.append({code, currencyByCode(code).name,
                      limit == limitOf.constEnd() ? std::nullopt : std::optional(*limit),
                      spentOf.value(code)});
    }
    return lines;
}

BudgetSheet budgetSheetOf(const QString& today, const QStringList& accountCurrencies,
                          const QList<Operation>& operations, const QList<BudgetLimit>& limits) {
    BudgetSheet sheet;
    sheet.today = today;
    // Only this month's operations can ever count, so the sheet keeps only those.
    const DateRange month = calendarMonthOf(today);
    // Voided operations, income and later days of the month are kept too; budgetLines filters them
    // when it sums.
    for (const Operation& operation : operations)
        if (compareText(month.first, operation.happenedOn) <= 0 &&
            compareText(operation.happenedOn, month.last) <= 0)
            sheet.entries.append({operation.type, operation.amountMinor, operation.happenedOn,
                                  operation.currencyCode, operation.isVoided()});
    sheet.lines = budgetLines(accountCurrencies, sheet.entries, limits, today);
    return sheet;
}

BudgetSheet budgetSheetOf(const QString& today, const QStringList& accountCurrencies,
                          const LedgerSnapshot& ledger, const QList<BudgetLimit>& limits) {
    BudgetSheet sheet;
    sheet.today = today;
    const DateRange month = calendarMonthOf(today);
    const qint32 first = LedgerSnapshot::dayNumber(month.first);
    const qint32 last = LedgerSnapshot::dayNumber(month.last);
    // Rows come newest day first: the month is one run of them.
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerRow& row = ledger.row(i);
        // The first row before the month ends the walk, since the rows after it are older still.
        // Rows later than the month are passed over without stopping.
        if (row.day < first)
            break;
        if (row.day <= last)
            sheet.entries.append(
                {ledger.type(i), row.amountMinor, ledger.dayText(i), ledger.currencyCode(i), row.isVoided()});
    }
    sheet.lines = budgetLines(accountCurrencies, sheet.entries, limits, today);
    return sheet;
}

} // namespace vovavev
