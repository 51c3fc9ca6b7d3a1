#pragma once

#include <QDialog>
#include <optional>

class QPushButton;

namespace vovavev {

class MoneyField;

// "Выполнено": asks for the amount of a planned payment being done, starting with its planned amount.
// Opened with open(); accepted() means amount() holds an amount of at least 0,01.
class PaymentAmountDialog final : public QDialog {
    Q_OBJECT
public:
    PaymentAmountDialog(std::optional<qint64> amountMinor, const QString& currencyCode, QWidget* parent);

    std::optional<qint64> amount() const { return m_amount; }
    MoneyField* field() const { return m_field; }

private:
    void submit();

    MoneyField* m_field;
    QPushButton* m_cancel;
    QPushButton* m_save;
    std::optional<qint64> m_amount;
};

} // namespace vovavev
