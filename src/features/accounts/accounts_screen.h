#pragma once

#include "domain/account.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

class QVBoxLayout;

namespace vovavev {

class PageBar;
class Providers;

// All accounts ("Счета") or only the deposits ("Депозиты") with today's balances, in pages of 50.
class AccountsScreen final : public ScreenPage {
    Q_OBJECT
public:
    AccountsScreen(const ScreenArgs& args, bool depositsOnly);

    int page() const { return m_page; }

private:
    void showAccounts();
    QWidget* makeCard(const AccountBalance& balance);
    void setArchived(const Account& account, bool archived);
    void confirmDelete(const Account& account);
    void deleteAccount(const QString& id);
    void invalidateAfterWrite();
    void open(const QString& location);

    Providers& m_providers;
    AppRouter& m_router;
    bool m_depositsOnly;
    QString m_today;
    QVBoxLayout* m_list;
    PageBar* m_pageBar;
    int m_page = 0;
};

} // namespace vovavev
