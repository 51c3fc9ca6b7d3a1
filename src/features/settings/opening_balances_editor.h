#pragma once

#include "domain/account.h"
#include "shared/widgets/family_watcher.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class Providers;
class AsyncStateView;
class MoneyField;

// One subheading of the opening amounts block and its accounts.
struct OpeningGroup {
    QString title;
    QList<Account> accounts;

    bool operator==(const OpeningGroup&) const = default;
};

// Cash accounts under "Наличные", then one group per bank in the order the accounts first name it.
// Accounts of other types without a bank are left out.
QList<OpeningGroup> openingGroups(const QList<Account>& accounts);

// The settings block that sets the opening amounts of all accounts at once. Fields keep what the user
// typed until the stored amounts themselves change.
class OpeningBalancesEditor final : public QWidget {
    Q_OBJECT
public:
    explicit OpeningBalancesEditor(Providers& providers, QWidget* parent = nullptr);

    // The field of an account, or null when it has none.
    QLineEdit* fieldOf(const QString& accountId) const;

private:
    void showAccounts(const AsyncValue<QList<AccountBalance>>& state);
    void save();

    Providers& m_providers;
    QWidget* m_content;
    AsyncStateView* m_state;
    FamilyWatcher<QString, QList<AccountBalance>>* m_balances;
    QVBoxLayout* m_groups;
    QPushButton* m_save;
    QMap<QString, MoneyField*> m_fields;
    QList<Account> m_accounts;
    QString m_signature;
    bool m_busy = false;
};

} // namespace vovavev
