#pragma once

#include "domain/plan_payment.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vovavev {

// One planned payment on the plan of a day: title, comment, where the money is and how much, the done
// box with its "Выполнено", and the actions. The screen does the work; the tile only asks.
class PaymentTile final : public QFrame {
    Q_OBJECT
public:
    explicit PaymentTile(const PlanPaymentLine& line, QWidget* parent = nullptr);

    void setLine(const PlanPaymentLine& line);
    const PlanPaymentLine& line() const { return m_line; }
    // While a do or undo of this payment runs its controls wait.
    void setBusy(bool busy);

signals:
    void doRequested(const PlanPaymentLine& line);
    void undoRequested(const PlanPaymentLine& line);
    void editRequested(const QString& paymentId);
    void deleteRequested(const PlanPaymentLine& line);

private:
    PlanPaymentLine m_line;
    QLabel* m_title;
    QPushButton* m_edit;
    QLabel* m_comment;
    QLabel* m_where;
    QCheckBox* m_check;
    QLabel* m_doneText;
    QPushButton* m_do;
    QPushButton* m_delete;
};

// "Т-Банк · 30 000,00 ₽", or "… · Сумма при выполнении" when the amount is
// entered only when it is done.
QString paymentWhereText(const PlanPaymentLine& line);

} // namespace vovavev
