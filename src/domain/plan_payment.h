#pragma once

#include "domain/page_window.h"
#include "domain/plan_task.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vovavev {

// An expected expense or income on the days of its schedule; done on a day, it becomes an operation.
struct PlanPayment {
    QString id;
    QString title;
    QString comment;
    QString type; // "expense" or "income"
    QString accountId;
    QString categoryId;
    std::optional<qint64> amountMinor{}; // none: asked for when the payment is done
    PlanSchedule when{};

    bool operator==(const PlanPayment&) const = default;
};

// A payment settled on one day; done when it names the operation made for it.
struct PlanPaymentMark {
    QString paymentId;
    QString day;
    std::optional<QString> transactionId{};

    bool operator==(const PlanPaymentMark&) const = default;
};

// Where a payment's money is: the bank's name, or "Наличные"; and in which currency.
struct PaymentAccountView {
    QString label;
    QString currencyCode;

    bool operator==(const PaymentAccountView&) const = default;
};

struct PlanPaymentLine {
    QString paymentId;
    QString day;
    QString title;
    QString comment;
    QString accountLabel;
    QString currencyCode;
    std::optional<qint64> amountMinor;
    bool done = false;

    bool operator==(const PlanPaymentLine&) const = default;
};

// The key of one page of a month's payments.
struct UpcomingQuery {
    QString month; // YYYY-MM
    int page = 0;

    bool operator==(const UpcomingQuery&) const = default;
};

size_t qHash(const UpcomingQuery& query, size_t seed = 0);

struct UpcomingDayGroup {
    QString day;
    QList<PlanPaymentLine> lines;

    bool operator==(const UpcomingDayGroup&) const = default;
};

struct UpcomingPage {
    QList<UpcomingDayGroup> groups;
    RecordPage<PlanPaymentLine> page;

    bool operator==(const UpcomingPage&) const = default;
};

// The label of an account on a payment: cash, an account without a bank or with a blank bank name
// read "Наличные"; others the bank's name.
QString paymentAccountLabel(const QString& accountType, const std::optional<QString>& bankName);

// The payments of a day, by title and id. A payment whose account is gone reads "Наличные", "RUB".
QList<PlanPaymentLine> paymentsForDay(const QHash<QString, PaymentAccountView>& accounts,
                                      const QList<PlanPaymentMark>& marks, const QString& day,
                                      const QList<PlanPayment>& payments);

// The lines of every day of a month (YYYY-MM), day by day; none for a text that is no month.
QList<PlanPaymentLine> paymentsForMonth(const QHash<QString, PaymentAccountView>& accounts,
                                        const QList<PlanPaymentMark>& marks, const QString& month,
                                        const QList<PlanPayment>& payments);

// One page of 50 lines, grouped by day in the order the days come.
UpcomingPage pageUpcomingPayments(const QList<PlanPaymentLine>& lines, int page);

// A payment may go to an account that is in use and is no deposit.
bool paymentAccountAllowed(bool archived, const QString& accountType);

} // namespace vovavev
