/*
 * Declares one screen that serves two lists, chosen by a constructor flag that stays the same
 * afterwards in the shown code. Balances arrive through a watcher, get filtered by that flag and
 * are handed to a paged list of cards.
 */
#pragma once

#include "domain/account.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

namespace vovavev {

class PagedCardList;
class Providers;

// All accounts ("Счета") or only the deposits ("Депозиты") with today's balances, in pages of 50.
class AccountsScreen final : public ScreenPage {
    Q_OBJECT
public:
    AccountsScreen(const ScreenArgs& args, bool depositsOnly);

private:
    void showAccounts(const AsyncValue<QList<AccountBalance>>& state);
    QWidget* makeCard(const AccountBalance& balance);
    void setArchived(const Account& account, bool archived);
    void confirmDelete(const Account& account);
    void deleteAccount(const QString& id);
    void open(const QString& location);

    // Held by reference, so the providers and the router must outlive the screen.
    Providers& m_providers;
    AppRouter& m_router;
    bool m_depositsOnly;
    PagedCardList* m_list;
    FamilyWatcher<QString, QList<AccountBalance>>* m_balances;
};

} // namespace vovavev
