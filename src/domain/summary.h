#pragma once

#include "core/money_sum.h"
#include "domain/account.h"
#include "domain/operation.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

class LedgerSnapshot;

// What the summary reads of an operation.
struct SummarySource {
    QString id;
    QString type;
    QString accountId;
    std::optional<QString> depositId;
    QString categoryName;
    QString description;
    qint64 amountMinor = 0;
    QString happenedOn;
    std::optional<int> happenedMinute;
    bool voided = false;

    bool operator==(const SummarySource&) const = default;
};

SummarySource summarySourceOf(const Operation& operation);

enum class SummaryMark { none, topUp, withdrawal };

struct SummaryLine {
    QString operationId;
    QString accountId;
    QString day;
    int minute = 0;
    QString categoryName;
    QString description;
    qint64 amountMinor = 0;
    SummaryMark mark = SummaryMark::none;
    bool countsAsIncome = false;
    bool countsAsExpense = false;

    bool operator==(const SummaryLine&) const = default;
};

struct SummaryAccountSheet {
    Account account;
    QList<SummaryLine> lines;
    MoneySum incomeMinor = 0;
    MoneySum expenseMinor = 0;

    bool operator==(const SummaryAccountSheet&) const = default;
};

struct SummaryCurrencyTotal {
    QString currencyCode;
    QList<SummaryAccountSheet> sheets;
    MoneySum incomeMinor = 0;
    MoneySum expenseMinor = 0;

    bool operator==(const SummaryCurrencyTotal&) const = default;
};

struct SummarySheet {
    QList<SummaryAccountSheet> accounts;
    QList<SummaryCurrencyTotal> currencies;

    // No account has a line.
    bool isEmpty() const;

    bool operator==(const SummarySheet&) const = default;
};

// One unit of paging: an account with one of its lines, or without a line when it has none.
struct SummarySlot {
    QString accountId;
    std::optional<SummaryLine> line;

    bool operator==(const SummarySlot&) const = default;
};

// The incomes and expenses of the days from..to (both included), account by account in screen order.
// Archived accounts appear only with lines; the deposit side of a top-up is listed but counted nowhere.
SummarySheet summarySheet(const QList<Account>& accounts, const QString& to,
                          const QList<SummarySource>& sources, const QString& from);
QList<SummarySlot> summaryPageSlots(const SummarySheet& sheet);

// summarySheet over the accounts of a balance list and the operations of from..to.
SummarySheet summarySheetOf(const QList<AccountBalance>& balances, const QList<Operation>& operations,
                            const QString& from, const QString& to);
SummarySheet summarySheetOf(const QList<AccountBalance>& balances, const LedgerSnapshot& snapshot,
                            const QString& from, const QString& to);

// What the summary screen shows: the accounts as on `accountsDay`, the operations of from..to.
struct SummaryQuery {
    QString accountsDay;
    QString from;
    QString to;

    bool operator==(const SummaryQuery&) const = default;
};

inline size_t qHash(const SummaryQuery& query, size_t seed = 0) {
    return qHashMulti(seed, query.accountsDay, query.from, query.to);
}

} // namespace vovavev
