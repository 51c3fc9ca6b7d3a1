/*
 * Lays out a bank menu beside an account menu and turns the user's picks into signals. Data comes
 * in through setMenus() and a pick goes out as bankChosen or accountChosen. The picker does not
 * refill the account menu after a bank pick, so its owner must answer with a new setMenus() call.
 */
#include "features/transactions/operation_form_widgets.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vovavev {

// The account menu starts with an empty key because its key depends on the bank and arrives later
// through setAccountMenuKey().
PlacePicker::PlacePicker(const QString& heading, const QString& bankMenuKey, QWidget* parent)
    : QWidget(parent), m_heading(makeText(heading, TextStyle::titleSmall, this)),
      m_accountLabel(makeText({}, TextStyle::bodySmall, this)), m_bank(new MenuBox(bankMenuKey, this)),
      m_account(new MenuBox({}, this)), m_error(makeErrorText({}, this)) {
    auto* bankLabel = makeText(QStringLiteral("Банк"), TextStyle::bodySmall, this);
    bankLabel->setBuddy(m_bank);
    m_accountLabel->setBuddy(m_account);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->addWidget(bankLabel, 0, 0);
    grid->addWidget(m_accountLabel, 0, 1);
    grid->addWidget(m_bank, 1, 0);
    grid->addWidget(m_account, 1, 1);
    grid->addWidget(m_error, 2, 1);
    // Spare width is shared 2 to 3: of 500 spare pixels the bank column gets about 200 and the
    // account column 300, as far as minimum sizes allow.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_heading);
    column->addLayout(grid);

    // QComboBox emits activated only for a user's choice, so refilling the menus from code does
    // not come back as a pick. The signal carries the item's data, not its visible text.
    connect(m_bank, &QComboBox::activated, this,
            [this](int index) { emit bankChosen(m_bank->itemData(index).toString()); });
    connect(m_account, &QComboBox::activated, this,
            [this](int index) { emit accountChosen(m_account->itemData(index).toString()); });
}

void PlacePicker::setHeading(const QString& heading) {
    m_heading->setText(heading);
}

void PlacePicker::setAccountLabel(const QString& label) {
    m_accountLabel->setText(label);
}

void PlacePicker::setAccountMenuKey(const QString& key) {
    m_account->setObjectName(key);
}

void PlacePicker::setMenus(const PlaceMenus& menus, bool enabled) {
    QList<std::pair<QString, QString>> banks;
    for (const QString& key : menus.bankKeys)
        banks.append({key, key});
    // A bank's key is both its text and its data, while an account shows a composed text and
    // carries its id.
    fillMenu(m_bank, banks, menus.bankKey);
    QList<std::pair<QString, QString>> accounts;
    for (const AccountBalance& balance : menus.accounts)
        accounts.append({accountEntryText(balance), balance.account.id});
    fillMenu(m_account, accounts, menus.accountId);
    m_bank->setEnabled(enabled);
    // An account can be picked only once a bank is chosen: with `enabled` true and no bankKey, the
    // bank menu works and the account menu stays disabled.
    m_account->setEnabled(enabled && menus.bankKey.has_value());
}

// No value hides the label, while a present but empty string would leave an empty label visible.
void PlacePicker::setError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

} // namespace vovavev
