#pragma once

#include "core/calendar_date.h"
#include "domain/ledger_snapshot.h"
#include "domain/operation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vovavev {

// One live monthly spending limit.
struct BudgetLimit {
    QString currencyCode;
    qint64 limitMinor = 0;

    bool operator==(const BudgetLimit&) const = default;
};

// What the spending of a month needs of one live operation.
struct BudgetSpendEntry {
    QString type;
    qint64 amountMinor = 0;
    QString happenedOn;
    QString currencyCode; // of its account, else of its deposit, else "RUB"
    bool voided = false;

    bool operator==(const BudgetSpendEntry&) const = default;
};

// One card of the budgets screen.
struct BudgetLine {
    QString currencyCode;
    QString currencyName;
    std::optional<qint64> limitMinor; // none without a live limit
    qint64 spentMinor = 0;            // budgetSpentMinor of the sheet's entries and day

    bool operator==(const BudgetLine&) const = default;
};

struct BudgetSheet {
    QString today;
    QList<BudgetLine> lines;
    // The operations of today's month (the only ones that can count).
    QList<BudgetSpendEntry> entries;

    bool operator==(const BudgetSheet&) const = default;
};

// The first and the last day of the day's calendar month; empty ends for a text that is no day.
DateRange calendarMonthOf(const QString& day);

// The expenses in that currency that are not voided, from the first day of today's month up to today.
// Held at the ends of the 64-bit range rather than wrapped.
qint64 budgetSpentMinor(const QString& currencyCode, const QList<BudgetSpendEntry>& entries,
                        const QString& today);

// One line per currency of `currencyCodes` or of a limit, "RUB" first, then by code; each with the
// currency's name, its limit (the first of `limits` for that currency) and its spending, all in one pass
// over the entries.
QList<BudgetLine> budgetLines(const QStringList& currencyCodes, const QList<BudgetSpendEntry>& entries,
                              const QList<BudgetLimit>& limits, const QString& today);

// The sheet of `today`: the lines of the accounts' currencies and the limits, and the operations of
// today's month as spend entries, in one pass over the operations.
BudgetSheet budgetSheetOf(const QString& today, const QStringList& accountCurrencies,
                          const QList<Operation>& operations, const QList<BudgetLimit>& limits);
// The same sheet from the ledger snapshot: only the rows of today's month are looked at.
BudgetSheet budgetSheetOf(const QString& today, const QStringList& accountCurrencies,
                          const LedgerSnapshot& ledger, const QList<BudgetLimit>& limits);

} // namespace vovavev
