/*
 * Declares the page that creates or edits one recurring rule. The form's state lives in the model;
 * the widgets are made once and refreshed from it. Three flags order the work: data first, then
 * the first focus, then at most one save at a time.
 */
#pragma once

#include "features/recurring/recurring_form_model.h"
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
    void focusTitle();
    void save();
    void saveFailed(const std::exception_ptr& error);
    void leave();

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_ruleId;
    RecurringFormModel m_model;
    // Blocks a second save while one is running.
    bool m_saving = false;
    // False only until an existing rule has been read; the form stays hidden till then.
    bool m_loaded = false;
    // Cleared by the first focus, so later data changes do not move the cursor.
    bool m_focusPending = true;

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
