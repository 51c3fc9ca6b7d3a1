#pragma once

#include "domain/account.h"
#include "domain/category.h"
#include "domain/recurring.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"
#include "state/async_value.h"

#include <optional>

class QLabel;
class QPushButton;

namespace vovavev {

class AsyncStateView;
class CalendarDayField;
class LabelledMenu;
class MoneyField;
class Providers;
class SegmentedSwitch;
class TextField;
template <typename Key, typename T> class FamilyWatcher;

// The rule form: a new rule ("/more/recurring/new") or an existing one ("/more/recurring/:id").
// Focus starts in the title; Ctrl+Enter saves, Escape closes.
class RecurringFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit RecurringFormScreen(const ScreenArgs& args);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    void loadRule();
    void dataChanged();
    void rebuild();
    QList<Account> offeredAccounts() const;
    QList<Category> offeredCategories() const;
    std::optional<Account> shownAccount() const;
    std::optional<Category> shownCategory() const;
    void focusTitle();
    std::optional<QString> amountError() const;
    void save();
    void leave();

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_ruleId;
    QString m_today;

    QString m_type;
    QString m_frequency;
    int m_monthDay = 0;
    int m_weekday = 1;
    QString m_startIso;
    std::optional<QString> m_accountId;
    std::optional<QString> m_categoryId;
    QString m_error;
    bool m_saving = false;
    bool m_amountTouched = false;
    bool m_loaded = false;
    bool m_focusPending = true;
    QList<Account> m_accounts;
    QList<Category> m_categories;

    FamilyWatcher<QString, QList<AccountBalance>>* m_accountList;
    AsyncStateView* m_state;
    QWidget* m_form;
    SegmentedSwitch* m_typeSwitch;
    TextField* m_title;
    MoneyField* m_amount;
    TextField* m_description;
    QLabel* m_noAccount;
    LabelledMenu* m_account;
    QLabel* m_noCategory;
    LabelledMenu* m_category;
    SegmentedSwitch* m_frequencySwitch;
    LabelledMenu* m_day;
    LabelledMenu* m_weekdayMenu;
    CalendarDayField* m_start;
    QLabel* m_errorLine;
    QPushButton* m_save;
};

} // namespace vovavev
