#pragma once

#include "features/accounts/account_form_model.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <QList>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace vovavev {

class AsyncStateView;
class CalendarDayField;
class ColorDots;
class MoneyField;
class Providers;
class TextField;

// The form that creates an account (or a deposit, on the deposits route) or changes one.
class AccountFormScreen final : public ScreenPage {
    Q_OBJECT
public:
    // Without an id in the route the form makes a new account; the deposits route starts it as a deposit.
    explicit AccountFormScreen(const ScreenArgs& args);

private:
    void buildForm();
    void load();
    void fill(const Account& account);
    void showType();
    void showBanks();
    void showErrors();
    void addBank();
    void refreshSave();
    void save();
    void leave();

    Providers& m_providers;
    AppRouter& m_router;
    std::optional<QString> m_accountId;
    bool m_depositRoute;
    bool m_loaded = false;
    bool m_busy = false;
    AccountFormModel m_model;

    AsyncStateView* m_state = nullptr;
    QWidget* m_form = nullptr;
    TextField* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QWidget* m_bankBlock = nullptr;
    AsyncStateView* m_banksState = nullptr;
    QComboBox* m_bankPick = nullptr;
    TextField* m_newBank = nullptr;
    QPushButton* m_addBank = nullptr;
    QComboBox* m_currency = nullptr;
    MoneyField* m_opening = nullptr;
    ColorDots* m_colors = nullptr;
    QWidget* m_depositBlock = nullptr;
    TextField* m_rate = nullptr;
    CalendarDayField* m_opened = nullptr;
    CalendarDayField* m_maturity = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace vovavev
