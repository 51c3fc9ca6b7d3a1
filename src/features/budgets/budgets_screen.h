#pragma once

#include "domain/budget.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/screen_page.h"
#include "state/async_value.h"

#include <QHash>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class MoneyField;
class PagedCardList;
class Providers;
template <typename Key, typename T> class FamilyWatcher;

// One currency's card: what was spent this month, what is left of the limit typed in the field, and
// the field with its save button.
class BudgetCard final : public Card {
    Q_OBJECT
public:
    BudgetCard(const BudgetLine& line, QWidget* parent);

    // A new sheet: the spending follows it; the field is set again only when the stored limit changed,
    // so what the user is typing stays.
    void setLine(const BudgetLine& line);
    void setSaving(bool saving);
    // After a save: the field shows the stored value (0 after a removal).
    void showStored(qint64 limitMinor);
    MoneyField* field() const { return m_field; }

signals:
    void saveRequested(const QString& currencyCode, qint64 limitMinor);

private:
    void showAmounts();
    void save();

    BudgetLine m_line;
    QLabel* m_name;
    QLabel* m_spent;
    QLabel* m_left;
    MoneyField* m_field;
    QPushButton* m_save;
    bool m_saving = false;
};

// "Бюджеты": one card per currency held or limited, in pages of 50.
class BudgetsScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit BudgetsScreen(const ScreenArgs& args);

private:
    void show(const AsyncValue<BudgetSheet>& state);
    void showPage();
    void saveLimit(BudgetCard* card, const QString& currencyCode, qint64 limitMinor);

    Providers& m_providers;
    FamilyWatcher<QString, BudgetSheet>* m_sheet;
    PagedCardList* m_list;
    QList<BudgetLine> m_lines;
    QHash<QString, QPointer<BudgetCard>> m_shown;
};

} // namespace vovavev
