#pragma once

#include "domain/account.h"
#include "domain/category.h"
#include "domain/plan_payment.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

#include <optional>

class QLabel;
class QPushButton;

namespace vovavev {

class AsyncStateView;
class LabelledMenu;
class MoneyField;
class ScheduleEditor;
class SegmentedSwitch;
class NoteField;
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
    void load();
    void dataChanged();
    void showChoices();
    std::optional<std::optional<qint64>> checkedAmount();
    void save();
    void setSaving(bool saving);
    void setMessage(const QString& message);

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_paymentId;
    FamilyWatcher<QString, QList<AccountBalance>>* m_accountList;
    bool m_loaded = false;
    std::exception_ptr m_loadError;
    bool m_saving = false;
    bool m_focused = false;

    QString m_type;
    std::optional<QString> m_pickedAccount;
    std::optional<QString> m_pickedCategory;
    QList<AccountBalance> m_accounts; // those a payment may use
    QList<Category> m_categories;     // of the type

    AsyncStateView* m_state;
    TextField* m_title;
    NoteField* m_comment;
    SegmentedSwitch* m_typeSwitch;
    LabelledMenu* m_account;
    QLabel* m_noAccount;
    LabelledMenu* m_category;
    QLabel* m_noCategory;
    QLabel* m_categoryError;
    MoneyField* m_amount;
    ScheduleEditor* m_schedule;
    QLabel* m_message;
    QPushButton* m_save;
};

} // namespace vovavev
