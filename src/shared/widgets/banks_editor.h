#pragma once

#include "domain/account.h"
#include "shared/widgets/family_watcher.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vovavev {

class PagedCardList;
class Providers;

// The list of banks with a field to add one and a delete button on banks no account uses. The same
// list sits among the settings and in the catalog's banks tab; the variant sets the differences (keys,
// Enter, empty and loading states, the page after adding).
class BanksEditor final : public QWidget {
    Q_OBJECT
public:
    enum class Variant { settings, catalog };

    BanksEditor(Providers& providers, Variant variant, QWidget* parent = nullptr);

    int page() const;

private:
    void showList();
    void add();
    void remove(const QString& bankId);

    Providers& m_providers;
    Variant m_variant;
    QLineEdit* m_name;
    QPushButton* m_add;
    PagedCardList* m_list;
    FamilyWatcher<QString, QList<AccountBalance>>* m_accounts;
    bool m_busy = false;
};

} // namespace vovavev
