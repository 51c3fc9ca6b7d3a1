#pragma once

#include "domain/plan_payment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vovavev {

class AppDatabase;

// What the payment form saves. The repository trims title and comment.
struct PlanPaymentValues {
    QString accountId{};
    std::optional<qint64> amountMinor{};
    QString categoryId{};
    QString comment{};
    std::optional<int> dayOfMonth{};
    std::optional<QString> endOn{};
    bool lastDayOfMonth = false;
    QString schedule{};
    QString startOn{};
    QString title{};
    QString type{};
    QSet<int> weekdays{};

    bool operator==(const PlanPaymentValues&) const = default;
};

// Planned payments and their day marks. Doing a payment records a real operation through
// TransactionsRepository in the same transaction as its mark. Synchronous: in the program it runs on the
// database worker. Invalid values throw std::invalid_argument named after the field ("title", "comment",
// "type", "amountMinor", "startOn", "schedule", "endOn", "weekdays", "dayOfMonth", "accountId",
// "categoryId", "day"); nothing is written then.
class PlanPaymentsRepository {
public:
    explicit PlanPaymentsRepository(AppDatabase& database);

    // Both drop the marks of operations deleted meanwhile, so such a payment is open again.
    QList<PlanPaymentLine> linesFor(const QString& day);
    UpcomingPage pageForMonth(const QString& month, int page);

    std::optional<PlanPayment> find(const QString& id);

    // The account must be live, not archived and no deposit; the category live, not archived and of
    // the payment's type. Both are read in the write's transaction; a refusal of either throws
    // ReferenceRefusedException (an argument error named "accountId" or "categoryId").
    QString insert(const PlanPaymentValues& values);
    void update(const QString& id, const PlanPaymentValues& values);

    // The id of the operation that stands for the payment on the day: the one made before, or a new one.
    // None when the payment is not live. A refused operation throws OperationSaveException and leaves
    // no mark.
    std::optional<QString> complete(const QString& paymentId, const QString& day, qint64 amountMinor);
    // Deletes the day's operation and removes the day's mark.
    void uncomplete(const QString& paymentId, const QString& day);
    void saveMark(const QString& paymentId, const QString& day, qint64 amountMinor,
                  const std::optional<QString>& transactionId);
    // The payment and its marks; operations it made stay.
    void softDelete(const QString& id);

private:
    struct Loaded {
        QList<PlanPayment> payments;
        QList<PlanPaymentMark> marks;
        QHash<QString, PaymentAccountView> accounts;
    };
    Loaded load();
    QString write(const std::optional<QString>& id, const PlanPaymentValues& values);

    AppDatabase& m_database;
};

} // namespace vovavev
