/*
 * Shows accounts with their balances as paged cards, either all accounts or the deposits alone,
 * and runs the actions of each card's menu. A watcher keyed by the current day supplies the
 * balances; a change of them passes through BuildWhenShown to showAccounts, which filters the
 * records and gives them to the paged list, which in turn asks for each record's widgets. A menu
 * action opens another route or writes through writeOnDatabase. No card is altered in place: the
 * list is drawn again from the watcher's state.
 */
#include "features/accounts/accounts_screen.h"

#include "core/money.h"
#include "data/database_provider.h"
#include "features/accounts/account_texts.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/build_when_shown.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/color_dots.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/storage_failure_page.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

// depositsOnly is fixed for the life of the page. It picks the title, the record filter, the
// routes, the details line and whether an archived account shows its balance.
AccountsScreen::AccountsScreen(const ScreenArgs& args, bool depositsOnly)
    : ScreenPage(depositsOnly ? QStringLiteral("Депозиты") : QStringLiteral("Счета")),
      m_providers(args.providers), m_router(args.router), m_depositsOnly(depositsOnly),
      m_list(new PagedCardList(12, {}, this)) {
    auto* add = makeButton(QStringLiteral("Добавить"), ButtonStyle::text, this);
    add->setObjectName(QStringLiteral("accounts-add"));
    add->setIcon(materialIcon(QStringLiteral("add"), ColorRole::primary));
    add->setIconSize(QSize(22, 22));
    connect(add, &QPushButton::clicked, this, [this] {
        open(m_depositsOnly ? QStringLiteral("/more/deposits/new") : QStringLiteral("/more/accounts/new"));
    });
    addAction(add);

    body()->addWidget(m_list->stateView());
    body()->addStretch(1);
    m_list->pageBar()->setContentsMargins(16, 0, 16, 0);
    footer()->addWidget(m_list->pageBar());
    // A page turn draws the state the watcher already holds. The lambda looks up m_balances when
    // the signal arrives, so it may be connected before the watcher exists, as long as no page
    // turns inside this constructor.
    connect(m_list, &PagedCardList::pageChanged, this, [this] { showAccounts(m_balances->read()); });

    m_balances = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    // A page left in the stack takes new balances without building cards; it builds them when shown.
    auto* build = new BuildWhenShown(this, [this] { showAccounts(m_balances->read()); });
    // The callback drops the value it is given. The builder reads the watcher again when it runs,
    // so several changes that arrive while the page is hidden end in one build from the latest
    // state.
    m_balances->onChange([build](const AsyncValue<QList<AccountBalance>>&) { build->changed(); });
}

void AccountsScreen::showAccounts(const AsyncValue<QList<AccountBalance>>& state) {
    if (!m_list->showState(state))
        return;
    QList<AccountBalance> shown;
    for (const AccountBalance& balance : *state.data)
        if (!m_depositsOnly || balance.account.type == account_type::deposit)
            shown.append(balance);
    // Checked after the filter, so accounts without a single deposit among them still give the
    // deposits page its own empty text.
    if (shown.isEmpty()) {
        m_list->showEmpty(m_depositsOnly ? QStringLiteral("Депозитов нет") : QStringLiteral("Счетов нет"));
        return;
    }

    // Every page heads its active and its archived accounts.
    bool activeHeading = false;
    // Both flags live for one call, so each page starts without headings. The callback holds them
    // by reference, which requires showPage to call it before returning.
    bool archiveHeading = false;
    m_list->showPage(shown, [&](const AccountBalance& balance) {
        QList<QWidget*> widgets;
        bool& headed = balance.account.archived ? archiveHeading : activeHeading;
        if (!headed) {
            auto* heading =
                makeText(balance.account.archived ? QStringLiteral("Архив") : QStringLiteral("Активные"),
                         TextStyle::titleSmall, bodyWidget());
            setMuted(heading);
            // The first heading of a page gets a top margin of 4, a second one 16 to part it from
            // the cards above. This has to be worked out before `headed` is set, because `headed`
            // refers to one of the two flags tested here.
            heading->setContentsMargins(4, activeHeading || archiveHeading ? 16 : 4, 0, 0);
            headed = true;
            widgets.append(heading);
        }
        widgets.append(makeCard(balance));
        return widgets;
    });
}

// Builds the whole card from one record. The object names end in the account's id, so the widgets
// of different accounts can be told apart.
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
        // A balance of 0 gets no line in either list, so the card then ends with the details.
        auto* amount = makeText(formatAccountMoney(balance.balanceMinor, account.currencyCode),
                                TextStyle::titleLarge, card);
        amount->setObjectName(QStringLiteral("account-balance-") + account.id);
        texts->addSpacing(4);
        texts->addWidget(amount);
    }
    row->addLayout(texts, 1);

    QToolButton* actions = makeActionsButton(QStringLiteral("actions-") + account.id, card);
    QMenu* menu = actions->menu();
    // The id is copied into the action because `account` refers to a record of a list that is gone
    // once showAccounts has returned, while the menu is used later.
    menu->addAction(QStringLiteral("Изменить"), this, [this, id = account.id] {
        open((m_depositsOnly ? QStringLiteral("/more/deposits/") : QStringLiteral("/more/accounts/")) + id);
    });
    // The label and the value to write come from the same copied record: an archived account
    // offers "Вернуть" and writes false, an active one offers "В архив" and writes true.
    menu->addAction(account.archived ? QStringLiteral("Вернуть") : QStringLiteral("В архив"), this,
                    [this, account] { setArchived(account, !account.archived); });
    menu->addAction(QStringLiteral("Удалить"), this, [this, account] { confirmDelete(account); });
    row->addWidget(actions, 0, Qt::AlignTop);
    card->body()->addLayout(row);
    return card;
}

void AccountsScreen::setArchived(const Account& account, bool archived) {
    const QString id = account.id;
    // The write group is handed over with the call, unlike in deleteAccount, because here there is
    // no result that could mean that nothing was changed.
    writeOnDatabase(this, m_providers, m_providers.accountsRepositoryProvider,
                    [id, archived](AccountsRepository& accounts) { accounts.setArchived(id, archived); },
                    {WriteGroup::accounts, QStringLiteral("Не удалось изменить счёт")});
}

void AccountsScreen::confirmDelete(const Account& account) {
    openConfirmDialog(this, ConfirmKeys::keysFor(QStringLiteral("account-delete")),
                      {QStringLiteral("Удалить счёт?"),
                       QStringLiteral("Счёт исчезнет без возможности вернуть."), QStringLiteral("Удалить")},
                      [this, id = account.id] { deleteAccount(id); });
}

// No write group is passed, since the repository may refuse the deletion. The result handler
// invalidates the accounts itself, and only for the results that mean the account is gone.
void AccountsScreen::deleteAccount(const QString& id) {
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [id](AccountsRepository& accounts) { return accounts.deleteForever(id); },
        {std::nullopt, QStringLiteral("Не удалось удалить счёт")},
        [this](AccountDeleteResult result) {
            switch (result) {
            case AccountDeleteResult::hasOperations:
                openNoticeDialog(this, QStringLiteral("account-in-use"),
                                 QStringLiteral("У счёта есть операции. Его можно архивировать"),
                                 QStringLiteral("Понятно"));
                return;
            case AccountDeleteResult::usedByRecurringRule:
                showSnackBar(this, QStringLiteral("Счёт указан в периодическом платеже. Его можно "
                                                  "архивировать"));
                return;
            case AccountDeleteResult::deleted:
            case AccountDeleteResult::missing:
                // A missing account is treated like a deleted one: either way the list still shows
                // a record that no longer exists and has to be read again.
                m_providers.invalidate(WriteGroup::accounts);
                return;
            }
        });
}

// Pushing leaves this page in the stack below the new one, which is the case BuildWhenShown is
// there for.
void AccountsScreen::open(const QString& location) {
    m_router.push(location);
}

} // namespace vovavev
