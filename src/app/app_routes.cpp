// The route table: every path of the program, its navigator and the screen it shows. It lives with the
// root of the window, so that navigation knows no screen.
#include "features/access/change_password_screen.h"
#include "features/access/code_screen.h"
#include "features/access/forgot_screen.h"
#include "features/access/gate_screen.h"
#include "features/access/register_screen.h"
#include "features/accounts/account_form_screen.h"
#include "features/accounts/accounts_screen.h"
#include "features/analytics/analytics_screen.h"
#include "features/budgets/budgets_screen.h"
#include "features/catalog/catalog_screen.h"
#include "features/catalog/category_form_screen.h"
#include "features/home/currency_screen.h"
#include "features/home/home_screen.h"
#include "features/plan/payment_form_screen.h"
#include "features/plan/plan_screen.h"
#include "features/plan/task_form_screen.h"
#include "features/plan/upcoming_screen.h"
#include "features/reconciliation/reconciliation_screen.h"
#include "features/recurring/recurring_form_screen.h"
#include "features/recurring/recurring_screen.h"
#include "features/settings/settings_screen.h"
#include "features/summary/summary_screen.h"
#include "features/transactions/import_screen.h"
#include "features/transactions/operation_form_screen.h"
#include "features/transactions/transactions_screen.h"
#include "shared/navigation/app_router.h"
#include "shared/navigation/more_screen.h"

namespace vovavev {

namespace {

// Gives the factory for a screen that can be built from ScreenArgs alone. Calling it while the
// table is filled builds no screen; that happens when the stored function is run. A screen that
// needs a further argument gets its own lambda in the table, as AccountsScreen does for its flag:
// false under /more/accounts, true under /more/deposits.
template <typename Screen> ScreenFactory screen() {
    // The lambda captures nothing, so it can be stored and run any number of times, and each run
    // makes a new screen. The raw pointer goes to the caller; nothing here keeps or deletes it.
    return [](const ScreenArgs& args) { return new Screen(args); };
}

} // namespace

// Where a literal path and a pattern could both fit, the literal stands first: /plan/new comes
// before /plan/:taskId, and /transactions/import before /transactions/:id. Keep that order when
// adding a route, so that a search from the top meets the literal before "new" could be taken for
// an id. Forms for a new and an existing record often share one screen class, which then has only
// its ScreenArgs to tell the two cases apart.
const std::vector<Route>& appRoutes() {
    using N = Navigator;
    // Built once, on the first call, and constant from then on. The catalog screens are listed
    // twice, under /more/catalog in the "more" navigator and under /catalog in the root one, so a
    // change to one set usually concerns the other.
    static const std::vector<Route> routes = {
        {"/access", N::root, "Вход", screen<GateScreen>()},
        {"/access/register", N::root, "Регистрация", screen<RegisterScreen>()},
        {"/access/code", N::root, "Код", screen<CodeScreen>()},
        {"/access/forgot", N::root, "Забыл пароль", screen<ForgotScreen>()},
        {"/access/password", N::root, "Сменить пароль", screen<ChangePasswordScreen>()},

        {"/", N::home, "Главная", screen<HomeScreen>()},
        {"/currency/:code", N::home, "Валюта", screen<CurrencyScreen>()},

        {"/plan", N::plan, "План", screen<PlanScreen>()},
        {"/plan/new", N::plan, "Новая задача", screen<TaskFormScreen>()},
        {"/plan/payment/new", N::plan, "Новый платёж", screen<PaymentFormScreen>()},
        {"/plan/payment/:paymentId", N::plan, "Платёж", screen<PaymentFormScreen>()},
        {"/plan/:taskId", N::plan, "Задача", screen<TaskFormScreen>()},

        {"/transactions", N::transactions, "Операции", screen<TransactionsScreen>()},
        {"/transactions/new", N::transactions, "Новая операция", screen<OperationFormScreen>()},
        {"/transactions/import", N::transactions, "Импорт", screen<ImportScreen>()},
        {"/transactions/:id", N::transactions, "Операция", screen<OperationFormScreen>()},

        {"/analytics", N::analytics, "Аналитика", screen<AnalyticsScreen>()},

        {"/more", N::more, "Ещё", screen<MoreScreen>()},
        {"/more/accounts", N::more, "Счета",
         [](const ScreenArgs& a) { return new AccountsScreen(a, false); }},
        {"/more/accounts/new", N::more, "Новый счёт", screen<AccountFormScreen>()},
        {"/more/accounts/:id", N::more, "Счёт", screen<AccountFormScreen>()},
        {"/more/deposits", N::more, "Депозиты",
         [](const ScreenArgs& a) { return new AccountsScreen(a, true); }},
        {"/more/deposits/new", N::more, "Новый депозит", screen<AccountFormScreen>()},
        {"/more/deposits/:id", N::more, "Счёт", screen<AccountFormScreen>()},
        {"/more/reconciliation", N::more, "Сверка", screen<ReconciliationScreen>()},
        {"/more/summary", N::more, "Сводка", screen<SummaryScreen>()},
        {"/more/catalog", N::more, "Справочник", screen<CatalogScreen>()},
        {"/more/catalog/new", N::more, "Новая категория", screen<CategoryFormScreen>()},
        {"/more/catalog/:id", N::more, "Категория", screen<CategoryFormScreen>()},
        {"/more/budgets", N::more, "Бюджеты", screen<BudgetsScreen>()},
        {"/more/recurring", N::more, "Периодические платежи", screen<RecurringScreen>()},
        {"/more/recurring/new", N::more, "Новое правило", screen<RecurringFormScreen>()},
        {"/more/recurring/:id", N::more, "Изменить", screen<RecurringFormScreen>()},
        {"/more/upcoming", N::more, "Предстоящие платежи", screen<UpcomingScreen>()},
        {"/more/settings", N::more, "Настройки", screen<SettingsScreen>()},

        {"/catalog", N::root, "Справочник", screen<CatalogScreen>()},
        {"/catalog/new", N::root, "Новая категория", screen<CategoryFormScreen>()},
        {"/catalog/:id", N::root, "Категория", screen<CategoryFormScreen>()},
    };
    // The reference stays valid until static objects are destroyed at exit, so callers need no
    // copy.
    return routes;
}

} // namespace vovavev
