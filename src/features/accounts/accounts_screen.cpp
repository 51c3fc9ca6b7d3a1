#include "features/accounts/accounts_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "domain/page_window.h"
#include "features/accounts/account_refresh.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/account_widgets.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/storage_failure_page.h"
#include "shared/widgets/text.h"
#include "state/when_finished.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

AccountsScreen::AccountsScreen(const ScreenArgs& args, bool depositsOnly)
    : ScreenPage(depositsOnly ? QStringLiteral("Депозиты") : QStringLiteral("Счета")),
      m_providers(args.providers), m_router(args.router), m_depositsOnly(depositsOnly),
      m_today(todayIso(args.providers.clock().now())), m_list(new QVBoxLayout), m_pageBar(new PageBar(this)) {
    auto* add = makeButton(QStringLiteral("Добавить"), ButtonStyle::text, this);
    add->setObjectName(QStringLiteral("accounts-add"));
    add->setIcon(materialIcon(QStringLiteral("add"), ColorRole::primary));
    add->setIconSize(QSize(22, 22));
    connect(add, &QPushButton::clicked, this, [this] {
        open(m_depositsOnly ? QStringLiteral("/more/deposits/new") : QStringLiteral("/more/accounts/new"));
    });
    addAction(add);

    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    body()->addLayout(m_list);
    body()->addStretch(1);
    m_pageBar->setContentsMargins(16, 0, 16, 0);
    footer()->addWidget(m_pageBar);
    connect(m_pageBar, &PageBar::pageRequested, this, [this](int page) {
        m_page = page;
        showAccounts();
    });

    connect(&m_providers.accountListProvider, &ProviderBase::changed, this, &AccountsScreen::showAccounts);
    showAccounts();
}

void AccountsScreen::showAccounts() {
    const auto& state = m_providers.accountListProvider(m_today).read();
    clearLayout(m_list);
    m_pageBar->hide();
    if (!state.hasData()) {
        if (state.hasError())
            m_list->addWidget(makeListFailureView(state.error, bodyWidget()));
        else
            m_list->addWidget(makeProgressLine(bodyWidget()));
        return;
    }
    QList<AccountBalance> shown;
    for (const AccountBalance& balance : *state.data)
        if (!m_depositsOnly || balance.account.type == account_type::deposit)
            shown.append(balance);
    if (shown.isEmpty()) {
        m_list->addWidget(makeCentredText(
            m_depositsOnly ? QStringLiteral("Депозитов нет") : QStringLiteral("Счетов нет"), bodyWidget()));
        return;
    }

    const RecordPage<AccountBalance> page = slicePage(shown, m_page);
    m_page = page.page;
    bool activeHeading = false;
    bool archiveHeading = false;
    for (const AccountBalance& balance : page.records) {
        bool& headed = balance.account.archived ? archiveHeading : activeHeading;
        if (!headed) {
            headed = true;
            auto* heading =
                makeText(balance.account.archived ? QStringLiteral("Архив") : QStringLiteral("Активные"),
                         TextStyle::titleSmall, bodyWidget());
            setMuted(heading);
            heading->setContentsMargins(4, m_list->count() == 0 ? 4 : 16, 0, 0);
            m_list->addWidget(heading);
        }
        m_list->addWidget(makeCard(balance));
    }
    if (page.total > recordPageSize) {
        m_pageBar->setPage(page.caption(), page.page, int(page.total), recordPageSize);
        m_pageBar->show();
    }
}

QWidget* AccountsScreen::makeCard(const AccountBalance& balance) {
    const Account& account = balance.account;
    auto* card = new Card(bodyWidget(), 0);
    card->setObjectName(QStringLiteral("account-") + account.id);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 16, 8, 16);
    row->setSpacing(16);
    row->addWidget(new ColorBadge(account.color, {}, 20, card), 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = makeText(account.name, TextStyle::titleMedium, card);
    texts->addWidget(name);
    auto* details = makeText(accountDetailsLine(account, m_depositsOnly), TextStyle::bodyMedium, card);
    setMuted(details);
    texts->addWidget(details);
    // Archived accounts keep their balance out of sight in the accounts list; deposits always show it.
    if (balance.balanceMinor != 0 && (m_depositsOnly || !account.archived)) {
        auto* amount = makeText(formatAccountMoney(balance.balanceMinor, account.currencyCode),
                                TextStyle::titleLarge, card);
        amount->setObjectName(QStringLiteral("account-balance-") + account.id);
        texts->addSpacing(4);
        texts->addWidget(amount);
    }
    row->addLayout(texts, 1);

    QToolButton* actions = makeActionsButton(QStringLiteral("actions-") + account.id, card);
    QMenu* menu = actions->menu();
    menu->addAction(QStringLiteral("Изменить"), this, [this, id = account.id] {
        open((m_depositsOnly ? QStringLiteral("/more/deposits/") : QStringLiteral("/more/accounts/")) + id);
    });
    menu->addAction(account.archived ? QStringLiteral("Вернуть") : QStringLiteral("В архив"), this,
                    [this, account] { setArchived(account, !account.archived); });
    menu->addAction(QStringLiteral("Удалить"), this, [this, account] { confirmDelete(account); });
    row->addWidget(actions, 0, Qt::AlignTop);
    card->body()->addLayout(row);
    return card;
}

void AccountsScreen::setArchived(const Account& account, bool archived) {
    const QString id = account.id;
    whenFinished(
        m_providers.onDatabase(
            m_providers.accountsRepositoryProvider,
            [id, archived](AccountsRepository& accounts) { accounts.setArchived(id, archived); }),
        this, [this] { invalidateAfterWrite(); },
        [this](const std::exception_ptr&) {
            showSnackBar(this, QStringLiteral("Не удалось изменить счёт"));
        });
}

void AccountsScreen::confirmDelete(const Account& account) {
    openConfirmDialog(this, QStringLiteral("Удалить счёт?"),
                      QStringLiteral("Счёт исчезнет без возможности вернуть."), QStringLiteral("Удалить"),
                      [this, id = account.id] { deleteAccount(id); });
}

void AccountsScreen::deleteAccount(const QString& id) {
    whenFinished(
        m_providers.onDatabase(m_providers.accountsRepositoryProvider,
                               [id](AccountsRepository& accounts) { return accounts.deleteForever(id); }),
        this,
        [this](AccountDeleteResult result) {
            switch (result) {
            case AccountDeleteResult::hasOperations:
                openNoticeDialog(this, QStringLiteral("У счёта есть операции. Его можно архивировать"),
                                 QStringLiteral("Понятно"));
                return;
            case AccountDeleteResult::usedByRecurringRule:
                showSnackBar(this, QStringLiteral("Счёт указан в периодическом платеже. Его можно "
                                                  "архивировать"));
                return;
            case AccountDeleteResult::deleted:
            case AccountDeleteResult::missing:
                invalidateAfterWrite();
                return;
            }
        },
        [this](const std::exception_ptr&) { showSnackBar(this, QStringLiteral("Не удалось удалить счёт")); });
}

void AccountsScreen::invalidateAfterWrite() {
    refreshAfterAccountChange(m_providers);
}

void AccountsScreen::open(const QString& location) {
    m_router.push(location);
}

} // namespace vovavev
