#pragma once

#include "core/money_sum.h"
#include "domain/account.h"
#include "domain/operation.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace vovavev {

class LedgerSnapshot;

enum class AnalyticsMode { days, weeks, months };

enum class AnalyticsPeriodProblem { endBeforeStart, tooLong };

struct AnalyticsRange {
    QString from;
    QString to;

    bool operator==(const AnalyticsRange&) const = default;
};

// One operation reduced to what the reports need.
struct AnalyticsEntry {
    QString type;
    qint64 amountMinor = 0;
    QString day;
    QString currency;
    bool voided = false;
    std::optional<QString> categoryId;
    QString categoryName;
    std::optional<QString> depositId;
    bool onDeposit = false; // the operation's own account is a deposit

    bool operator==(const AnalyticsEntry&) const = default;
};

// The key is the day, the Monday of the week or YYYY-MM; from and to are cut to the report's period.
struct AnalyticsBucket {
    QString key;
    QString from;
    QString to;
    MoneySum incomeMinor = 0;
    MoneySum expenseMinor = 0;

    bool operator==(const AnalyticsBucket&) const = default;
};

struct AnalyticsReport {
    QString currency;
    QStringList currencies; // "RUB" first, then by code
    QList<AnalyticsBucket> buckets;

    MoneySum incomeMinor() const;
    MoneySum expenseMinor() const;
    bool isEmpty() const;

    bool operator==(const AnalyticsReport&) const = default;
};

struct CategoryAmount {
    QString categoryId;
    QString name;
    MoneySum amountMinor = 0;

    bool operator==(const CategoryAmount&) const = default;
};

struct DepositBalanceLine {
    QString accountId;
    QString name;
    qint64 balanceMinor = 0;

    bool operator==(const DepositBalanceLine&) const = default;
};

struct DepositPeriod {
    MoneySum toppedUpMinor = 0;
    MoneySum withdrawnMinor = 0;
    MoneySum otherIncomeMinor = 0;
    QList<DepositBalanceLine> balances;

    bool operator==(const DepositPeriod&) const = default;
};

AnalyticsRange defaultAnalyticsRange(AnalyticsMode mode, const QString& today);
std::optional<AnalyticsPeriodProblem> analyticsPeriodProblem(const QString& from, const QString& to,
                                                             AnalyticsMode mode);
AnalyticsReport analyticsReport(const QList<AnalyticsEntry>& entries, AnalyticsMode mode, const QString& from,
                                const QString& to, const std::optional<QString>& wantedCurrency);
// Sums by category of one type ("expense" or "income"); larger sums first, then by name and id.
QList<CategoryAmount> categoryAmounts(const QList<AnalyticsEntry>& entries, const QString& currency,
                                      const QString& from, const QString& to, const QString& type);
DepositPeriod depositPeriod(const QList<AnalyticsEntry>& entries, const QString& currency,
                            const QString& from, const QString& to,
                            const QList<DepositBalanceLine>& candidates);
MoneySum categoryTotal(const QList<CategoryAmount>& amounts);
QString weekMondayOf(const QString& day);

// A category's share of its list in hundredths of a percent, truncated; 0 when the total is 0 or unknown.
qint64 categoryShare(const MoneySum& amountMinor, const MoneySum& totalMinor);
// "12,34 %".
QString formatCategoryShare(qint64 share);

// The screen's texts: the period ("01.10.2026" or "01.10.2026–31.10.2026") and a bucket's label.
QString analyticsRangeText(const QString& from, const QString& to);
QString analyticsBucketLabel(AnalyticsMode mode, const AnalyticsBucket& bucket);
// "Январь" for "2024-01".
QString analyticsMonthName(const QString& month);

// The value axis of the bar chart: a round step (1, 2 or 5 times a power of ten) near a quarter of the
// top value, and the top of the axis, a whole number of steps.
struct AnalyticsAxis {
    double step = 1;
    double top = 1;

    bool operator==(const AnalyticsAxis&) const = default;
};
AnalyticsAxis analyticsAxis(qint64 topValue);

// What the analytics screen computes from: the live operations, and the deposit accounts with today's
// balances (archived ones included). The operations are either every one as an entry, or the ledger
// snapshot, whose rows become entries only for the period a view asks for: a million operations are not
// held twice.
struct AnalyticsLedger {
    QList<AnalyticsEntry> entries;
    QList<AccountBalance> deposits;
    std::shared_ptr<const LedgerSnapshot> snapshot;

    bool operator==(const AnalyticsLedger&) const = default;
};
AnalyticsLedger analyticsLedgerOf(const QList<Operation>& operations, const QList<AccountBalance>& balances);
AnalyticsLedger analyticsLedgerOf(std::shared_ptr<const LedgerSnapshot> snapshot,
                                  const QList<AccountBalance>& balances);

// The user's choices on the analytics screen that the figures depend on.
struct AnalyticsChoice {
    AnalyticsMode mode = AnalyticsMode::days;
    QString from;
    QString to;
    std::optional<QString> wantedCurrency;
    std::optional<QString> selectedMonth;
    QString today;

    bool operator==(const AnalyticsChoice&) const = default;
};

// Every figure of the analytics screen for one choice.
struct AnalyticsView {
    AnalyticsReport report;
    QList<CategoryAmount> expenses;
    QList<CategoryAmount> incomes;
    DepositPeriod deposits;
    std::optional<qsizetype> monthIndex; // the bucket of the month detail (months mode)
    QList<CategoryAmount> monthExpenses;
    QList<CategoryAmount> monthIncomes;

    bool operator==(const AnalyticsView&) const = default;
};
AnalyticsView analyticsView(const AnalyticsLedger& ledger, const AnalyticsChoice& choice);

} // namespace vovavev
