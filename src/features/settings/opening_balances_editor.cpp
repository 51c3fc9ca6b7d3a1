/*
 * Builds the block of opening amount fields and writes back the ones the user changed. A watcher
 * on the account list feeds showAccounts, which groups the accounts, reuses the fields it already
 * has and keeps a copy of the accounts for later. save() compares the fields with that copy and
 * passes the differences to a database write. A signature of ids and amounts decides when stored
 * values replace what was typed, so a redraw for another reason leaves unsaved text in place.
 */
#include "features/settings/opening_balances_editor.h"

#include "core/input_format.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace vovavev {

// The type is tested before the bank name, so a cash account that also names a bank still lands
// under the cash heading.
QList<OpeningGroup> openingGroups(const QList<Account>& accounts) {
    OpeningGroup cash{QStringLiteral("Наличные"), {}};
    QList<OpeningGroup> banks;
    for (const Account& account : accounts) {
        if (account.type == account_type::cash) {
            cash.accounts.append(account);
            continue;
        }
        if (!account.bankName || account.bankName->isEmpty())
            continue;
        // A linear search keeps the groups in order of first appearance: accounts at banks B, A, B
        // give B with two accounts, then A with one.
        auto group = std::find_if(banks.begin(), banks.end(),
                                  [&](const OpeningGroup& g) { return g.title == *account.bankName; });
        if (group == banks.end())
            banks.append({*account.bankName, {account}});
        else
            group->accounts.append(account);
    }
    // Cash goes in front at the end of the pass, wherever its accounts stood in the list, and gets
    // no heading when there are none.
    if (!cash.accounts.isEmpty())
        banks.prepend(cash);
    return banks;
}

namespace {

// Two accounts a and b with 500 and 0 give "a=500;b=0". Ids, amounts and order count; names and
// currencies do not, so renaming an account leaves the signature equal.
QString signatureOf(const QList<Account>& accounts) {
    QStringList parts;
    for (const Account& account : accounts)
        parts << account.id + QLatin1Char('=') + QString::number(account.openingMinor);
    return parts.join(QLatin1Char(';'));
}

} // namespace

// Builds the widgets first and starts watching last, because showAccounts works on m_state and
// m_groups. The content sits inside the state view, while the title stays outside it.
OpeningBalancesEditor::OpeningBalancesEditor(Providers& providers, QWidget* parent)
    : QWidget(parent), m_providers(providers), m_content(new QWidget(this)), m_groups(new QVBoxLayout),
      m_save(makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, this)) {
    m_save->setObjectName(QStringLiteral("save-openings"));
    connect(m_save, &QPushButton::clicked, this, &OpeningBalancesEditor::save);

    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto* explanation =
        makeText(QStringLiteral("Пустое поле не меняет уже записанный остаток. Ноль сохраняется как ноль."),
                 TextStyle::bodyMedium, m_content);
    setMuted(explanation);
    contentColumn->addWidget(explanation);
    contentColumn->addSpacing(12);
    auto* card = new Card(m_content, 20);
    m_groups->setContentsMargins(0, 0, 0, 0);
    m_groups->setSpacing(12);
    card->body()->addLayout(m_groups);
    contentColumn->addWidget(card);
    contentColumn->addSpacing(16);
    contentColumn->addWidget(m_save, 0, Qt::AlignLeft);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeText(QStringLiteral("Начальные остатки"), TextStyle::titleMedium, this));
    column->addSpacing(4);
    m_state = new AsyncStateView(m_content, this);
    column->addWidget(m_state);

    m_balances = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    m_balances->onChange([this](const AsyncValue<QList<AccountBalance>>& state) { showAccounts(state); });
}

QLineEdit* OpeningBalancesEditor::fieldOf(const QString& accountId) const {
    const TextField* field = m_fields.value(accountId);
    return field ? field->edit() : nullptr;
}

// Rebuilds the layout on each new list but carries the existing fields over, so text being typed
// survives the rebuild. Stored amounts are written into the fields at the end, after m_fields has
// its new contents.
void OpeningBalancesEditor::showAccounts(const AsyncValue<QList<AccountBalance>>& state) {
    // Nothing to show until the accounts are known; a failure says so in the block.
    if (!m_state->show(state)) {
        setVisible(state.hasError());
        return;
    }
    QList<Account> accounts;
    for (const AccountBalance& balance : *state.data)
        accounts.append(balance.account);
    // save() compares against this copy, so it must match the list the fields were built from.
    m_accounts = accounts;
    setVisible(!accounts.isEmpty());

    // Take the fields out of the layout (they are reused) and drop the subheadings.
    while (QLayoutItem* item = m_groups->takeAt(0)) {
        // takeAt hands the item to the caller but does not delete its widget, hence the two
        // deletes. Spacing items have no widget, and money fields are spared for reuse below.
        if (QWidget* widget = item->widget(); widget && !qobject_cast<MoneyField*>(widget))
            delete widget;
        delete item;
    }
    QMap<QString, MoneyField*> kept;
    for (const OpeningGroup& group : openingGroups(accounts)) {
        auto* heading = makeText(group.title, TextStyle::titleMedium, this);
        setStyleProperty(heading, "primaryText", true);
        // kept is empty until the first group has placed a field, so the gap comes before the
        // second and later headings and not above the first.
        if (!kept.isEmpty())
            m_groups->addSpacing(12);
        m_groups->addWidget(heading);
        for (const Account& account : group.accounts) {
            // take() removes the field from m_fields as it is reused. What is still in the map
            // after the loops belongs to no listed account and can be deleted.
            MoneyField* field = m_fields.take(account.id);
            if (!field) {
                field =
                    new MoneyField({}, QStringLiteral("opening-") + account.id, account.currencyCode, this);
                // The amount is set before the signal is connected, so the length check starts
                // with later edits. The field is also the connection's context, which ends the
                // connection when the field is deleted.
                field->setAmount(account.openingMinor);
                connect(field->edit(), &QLineEdit::textChanged, field, [field] {
                    field->setErrorText(moneyTextTooLarge(field->text()) ? kAmountTooLargeMessage
                                                                         : QString());
                });
            }
            // Label and currency are set on reused fields too, since the account may have been
            // renamed or changed currency since the last list.
            field->setLabel(account.name + QStringLiteral(" · ") + account.currencyCode);
            field->setCurrency(account.currencyCode);
            m_groups->addWidget(field);
            kept.insert(account.id, field);
        }
    }
    // Accounts that are gone, or no longer listed (another type without a bank).
    qDeleteAll(m_fields);
    // The old map now holds pointers to deleted fields, so it has to be replaced before the
    // lookups below.
    m_fields = kept;

    // A change to one account's stored amount refreshes all fields, including unsaved text in the
    // others. With an unchanged signature nothing is touched.
    const QString signature = signatureOf(accounts);
    if (signature != m_signature) {
        m_signature = signature;
        for (const Account& account : accounts)
            if (MoneyField* field = m_fields.value(account.id)) {
                const QString stored = formatMoneyInputValue(account.openingMinor);
                if (field->text() != stored)
                    field->setText(stored);
            }
    }
}

// Collects the changes first and writes afterwards: one amount that is too large stops the whole
// save before anything reaches the database.
void OpeningBalancesEditor::save() {
    if (m_busy)
        return;
    QList<std::pair<QString, qint64>> changes;
    for (const Account& account : m_accounts) {
        const MoneyField* field = m_fields.value(account.id);
        // Accounts of other types without a bank are in m_accounts but have no field.
        if (!field)
            continue;
        if (moneyTextTooLarge(field->text().trimmed())) {
            showSnackBar(this, kAmountTooLargeMessage);
            return;
        }
        // A field that yields no amount is skipped, and so is one equal to the stored value. With
        // 5000 stored, 5000 adds nothing, while 0 is recorded as a change to zero.
        const std::optional<qint64> amount = field->amount();
        if (amount && *amount != account.openingMinor)
            changes.append({account.id, *amount});
    }
    // Both outcomes below must clear the flag and enable the button again, or no further save
    // could start.
    m_busy = true;
    m_save->setEnabled(false);
    writeOnDatabase(
        this, m_providers, m_providers.accountsRepositoryProvider,
        [changes](AccountsRepository& repository) {
            for (const auto& [id, amount] : changes)
                repository.updateOpening(id, amount);
        },
        {WriteGroup::accounts, QStringLiteral("Не удалось сохранить начальные остатки")},
        [this] {
            m_busy = false;
            m_save->setEnabled(true);
            showSnackBar(this, QStringLiteral("Начальные остатки сохранены"));
        },
        [this](const std::exception_ptr&) {
            m_busy = false;
            m_save->setEnabled(true);
        });
}

} // namespace vovavev
