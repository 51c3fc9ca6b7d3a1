/*
 * Holds the fixed tables behind the menus and the "Ещё" page, each built on the first call and
 * returned by reference, so callers may keep the reference.
 */
#include "shared/navigation/destinations.h"

namespace vovavev {

const QList<NavDestination>& navDestinations() {
    // The row position is the section index used by the shell and the router, so reordering rows
    // means changing the Navigator order too.
    static const QList<NavDestination> destinations = {
        {"home", "/", "Главная", "home", "home"},
        {"plan", "/plan", "План", "event_note", "event_note"},
        {"transactions", "/transactions", "Операции", "receipt_long", "receipt_long"},
        {"analytics", "/analytics", "Аналитика", "insights", "insights"},
        {"more", "/more", "Ещё", "more_horiz", "more_horiz"},
    };
    return destinations;
}

const QList<MoreDestination>& moreDestinations() {
    // Row order is the order on the page. The id becomes part of the path, so "deposits" opens
    // "/more/deposits"; renaming an id changes its location.
    static const QList<MoreDestination> destinations = {
        {"accounts", "Счета", "Счета и расчётный остаток каждого.", "account_balance_wallet"},
        {"deposits", "Депозиты", "Только вклады и их остаток на сегодня.", "savings"},
        {"reconciliation", "Сверка", "Факт и расчёт за выбранный день.", "fact_check"},
        {"summary", "Сводка", "Доходы и расходы за день, отдельно по счетам.", "table_rows"},
        {"catalog", "Справочник", "Категории доходов и расходов.", "menu_book"},
        {"budgets", "Бюджеты", "Месячный лимит трат по каждой валюте. Ноль — лимита нет.", "pie_chart"},
        {"recurring", "Периодические платежи", "Правила, которые сами создают доход или расход.",
         "event_repeat"},
        {"upcoming", "Предстоящие платежи", "Когда делать платежи выбранного месяца.", "event_available"},
        {"settings", "Настройки", "Светлая, тёмная или такая же, как в системе.", "settings"},
    };
    return destinations;
}

} // namespace vovavev
