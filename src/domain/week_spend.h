#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

// One stored operation of a week, as the week's spending needs it.
struct WeekExpense {
    QString id;
    QString type;
    QString categoryName; // empty without a known category
    QString description;
    qint64 amountMinor = 0;
    QString currencyCode; // of its account, "RUB" when the account is unknown
    QString happenedOn;
    int happenedMinute = 0;
    bool voided = false;
    bool deleted = false;

    bool operator==(const WeekExpense&) const = default;
};

struct WeekCurrencySpend {
    QString currencyCode;
    qint64 totalMinor = 0;
    QList<WeekExpense> largest; // at most three

    bool operator==(const WeekCurrencySpend&) const = default;
};

// The spending of the week Monday..Sunday that ends on `sunday`.
struct SundayWeekView {
    QString monday;
    QString sunday;
    QList<WeekCurrencySpend> spends;

    bool operator==(const SundayWeekView&) const = default;
};

// The live expenses by currency (codes ascending): each currency's total and its three largest, by
// amount, then later day, later minute and id.
QList<WeekCurrencySpend> weekSpendOf(const QList<WeekExpense>& expenses);

} // namespace vovavev
