#pragma once

#include "domain/account.h"
#include "domain/category.h"
#include "domain/plan_payment.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vovavev {

class ListState;
class ScheduleEditor;
class SegmentedSwitch;
class TextField;

// "Платёж": a planned payment's title, comment, type, account, category, amount (or none, asked for when
// it is done) and schedule. Saves with "Сохранить" or Ctrl+Enter and closes itself after a successful
// save; Escape leaves.
class PaymentFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit PaymentFormScreen(const ScreenArgs& args);

private:
    QWidget* buildForm();
    void startLoading();
    void dataChanged();
    void showChoices();
    void save();
    void setSaving(bool saving);
    void setMessage(const QString& message);
    void leave();

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_paymentId;
    QString m_today;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_saving = false;
    bool m_shown = false;

    QString m_type;
    std::optional<QString> m_pickedAccount;
    std::optional<QString> m_pickedCategory;
    QList<AccountBalance> m_accounts; // those a payment may use
    QList<Category> m_categories;     // of the type
    QString m_message;

    ListState* m_state;
    TextField* m_title;
    TextField* m_comment;
    SegmentedSwitch* m_typeSwitch;
    QComboBox* m_account;
    QLabel* m_noAccount;
    QComboBox* m_category;
    QLabel* m_noCategory;
    QLabel* m_categoryError;
    TextField* m_amount;
    QLabel* m_amountSuffix;
    ScheduleEditor* m_schedule;
    QLabel* m_messageLabel;
    QPushButton* m_save;
};

} // namespace vovavev
