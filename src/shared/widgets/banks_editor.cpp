/*
 * Lists the banks a page at a time, adds one typed into a field, and offers deletion only where no
 * account names the bank. A change of the bank list or of the account balances goes through
 * BuildWhenShown to showList(), which reads both states again and lays out one new card. add() and
 * remove() never edit rows in place: they write on the database and invalidate the banks group,
 * and the rows are then built anew from what the providers give.
 */
#include "shared/widgets/banks_editor.h"

#include "data/database_provider.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/build_when_shown.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

BanksEditor::BanksEditor(Providers& providers, Variant variant, QWidget* parent)
    : QWidget(parent), m_providers(providers), m_variant(variant) {
    const bool catalog = variant == Variant::catalog;
    auto* field =
        new TextField(QStringLiteral("Банк"),
                      catalog ? QStringLiteral("catalog-bank-name") : QStringLiteral("bank-name"), this);
    m_name = field->edit();
    // The limit counts the text as typed, before add() trims its ends, so a name sent to the
    // repository has at most 40 characters.
    m_name->setMaxLength(40);
    m_add = makeButton(QStringLiteral("Добавить"), ButtonStyle::tonal, this);
    if (catalog) {
        m_add->setObjectName(QStringLiteral("catalog-bank-add"));
        attachSentenceCapitalization(m_name);
        connect(m_name, &QLineEdit::returnPressed, this, &BanksEditor::add);
    }
    connect(m_add, &QPushButton::clicked, this, &BanksEditor::add);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!catalog)
        column->addWidget(makeText(QStringLiteral("Банки"), TextStyle::titleMedium, this));
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(12);
    addRow->addWidget(field, 1);
    addRow->addWidget(m_add, 0, Qt::AlignBottom);
    column->addLayout(addRow);
    m_list = new PagedCardList(0, {}, this);
    column->addWidget(m_list->stateView());
    column->addWidget(m_list->pageBar());
    connect(m_list, &PagedCardList::pageChanged, this, &BanksEditor::showList);

    // Out of sight the editor takes new lists without building rows; it builds them when shown.
    auto* build = new BuildWhenShown(this, [this] { showList(); });
    const auto changed = [this, build] {
        // Read still, so the list is loaded while the editor waits.
        m_providers.bankListProvider.read();
        build->changed();
    };
    connect(&m_providers.bankListProvider, &ProviderBase::changed, this, changed);
    m_accounts = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    // The callback is set only once m_accounts is assigned, because onChange() can call back at
    // once and the callback can run showList(), which reads m_accounts. While the editor isn't
    // visible yet, the watcher holds this first callback until the show event.
    m_accounts->onChange([changed](const AsyncValue<QList<AccountBalance>>&) { changed(); });
}

// Rebuilds the whole current page. Both states are read before the first return because reading
// starts a load: if the accounts were read only after the banks had arrived, the two loads would
// run one after the other.
void BanksEditor::showList() {
    const bool catalog = m_variant == Variant::catalog;
    const auto& banks = m_providers.bankListProvider.read();
    const auto& accounts = m_accounts->read();
    if (!m_list->showState(banks))
        return;
    if (banks.data->isEmpty()) {
        m_list->showEmpty(catalog ? QStringLiteral("Банков нет") : QString());
        return;
    }

    // A bank can go only when no account (archived ones included) names it; until the accounts are
    // known every bank counts as used.
    QSet<QString> used;
    const bool accountsKnown = accounts.hasData();
    if (accountsKnown)
        for (const AccountBalance& balance : *accounts.data)
            if (balance.account.bankId)
                used.insert(*balance.account.bankId);

    // One card holds the page's rows.
    const RecordPage<BankName> page = m_list->pageOf(*banks.data);
    auto* card = new Card(this, 8);
    for (int i = 0; i < page.records.size(); ++i) {
        const BankName& bank = page.records.at(i);
        // The divider goes before each row but the first, so three rows get two dividers and the
        // card has no line at its edges.
        if (i > 0)
            card->body()->addWidget(new Divider(card));
        auto* line = new QWidget(card);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(12, 8, 4, 8);
        row->setSpacing(16);
        row->addWidget(
            new MaterialIconLabel(QStringLiteral("account_balance"), 24, ColorRole::primary, line));
        auto* name = makeText(bank.name, TextStyle::bodyLarge, line);
        row->addWidget(name, 1);
        // With banks A, B and C, and accounts that name A twice and C once, only B gets a button.
        // It reflects the accounts as last read, so remove() still has to handle a refusal.
        if (accountsKnown && !used.contains(bank.id)) {
            auto* deleteButton = new QToolButton(line);
            if (catalog)
                deleteButton->setObjectName(QStringLiteral("bank-delete-") + bank.id);
            deleteButton->setToolTip(QStringLiteral("Удалить"));
            deleteButton->setAccessibleName(QStringLiteral("Удалить"));
            deleteButton->setIcon(
                materialIcon(QStringLiteral("delete_outline"), ColorRole::onSurfaceVariant));
            deleteButton->setIconSize(QSize(24, 24));
            deleteButton->setCursor(Qt::PointingHandCursor);
            // The click comes long after this method has returned, when the page that `bank`
            // refers into is gone, so the handler keeps its own copy of the id.
            const QString id = bank.id;
            connect(deleteButton, &QToolButton::clicked, this, [this, id] { remove(id); });
            row->addWidget(deleteButton);
        }
        line->setMinimumHeight(56);
        card->body()->addWidget(line);
    }
    m_list->showCards(page, {card});
}

int BanksEditor::page() const {
    return m_list->page();
}

// Reached from the button and, in the catalog, from Enter as well. A name of spaces only counts as
// empty and is ignored without a message.
void BanksEditor::add() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || m_busy)
        return;
    // Stops a second click or Enter from adding the same name again while the write is running.
    // Both callbacks reset it; a path that left it set would block adding for as long as the
    // editor lives. After a failure the typed name stays in the field for another try.
    m_busy = true;
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [name](AccountsRepository& accounts) { return accounts.addBank(name); },
        {WriteGroup::banks, QStringLiteral("Не удалось добавить банк")},
        [this](const BankName&) {
            m_busy = false;
            m_name->clear();
            // The page is reset before showList() below, so that the rows are built for the first
            // page and not for the one shown before.
            if (m_variant == Variant::catalog)
                m_list->setPage(0);
            showList();
        },
        [this](const std::exception_ptr&) { m_busy = false; });
}

// Tells two bad outcomes apart: an exception shows the failure text given with the write group,
// while a false result is a completed write that deleted nothing and gets its own message. The id
// is captured by value because the work runs later, on the database worker.
void BanksEditor::remove(const QString& bankId) {
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [bankId](AccountsRepository& accounts) { return accounts.deleteBank(bankId); },
        {WriteGroup::banks, QStringLiteral("Не удалось удалить банк")},
        [this](bool deleted) {
            if (!deleted)
                showSnackBar(this, QStringLiteral("Банк нужен счёту, его нельзя удалить"));
        });
}

} // namespace vovavev
