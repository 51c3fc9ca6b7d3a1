#pragma once

#include "features/plan/payment_form_model.h"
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
    void showErrors();
    void save();
    void saveFailed(const std::exception_ptr& error);
    void setSaving(bool saving);
    QString today() const;

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_paymentId;
    FamilyWatcher<QString, QList<AccountBalance>>* m_accountList;
    bool m_loaded = false;
    std::exception_ptr m_loadError;
    bool m_saving = false;
    bool m_focused = false;

    PaymentFormModel m_model;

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
