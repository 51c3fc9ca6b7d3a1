#pragma once

#include "domain/account.h"
#include "domain/category.h"
#include "features/transactions/operation_list_filter.h"

#include <QList>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vovavev {

class CalendarDayField;
class Clock;

// The filter bar of the operation list: "Сегодня" (with the currency a route narrowed the list to,
// which one click clears), the search, the four menus and, for a custom period, the two day fields with
// the period's error. It shows a filter and reports the user's edits.
class OperationFilterBar final : public QWidget {
    Q_OBJECT
public:
    explicit OperationFilterBar(QWidget* parent = nullptr);

    // Shows the filter without reporting it back.
    void setFilter(const OperationListFilter& filter);
    const OperationListFilter& filter() const { return m_filter; }
    void setAccounts(const QList<AccountBalance>& accounts);
    void setCategories(const QList<Category>& categories);
    void setClock(const Clock* clock);

signals:
    void filterEdited(const OperationListFilter& filter);
    void todayRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMenus();
    void showPeriod();
    void edited();
    void arrange();

    OperationListFilter m_filter;
    QPushButton* m_today;
    QPushButton* m_currency;
    QLineEdit* m_search;
    QComboBox* m_type;
    QComboBox* m_account;
    QComboBox* m_category;
    QComboBox* m_period;
    QWidget* m_menus;
    QWidget* m_days;
    CalendarDayField* m_from;
    CalendarDayField* m_to;
    bool m_narrow = false;
    // What the account and category menus list now (id, label), so equal lists leave them alone.
    QList<std::pair<QString, QString>> m_accountEntries;
    QList<std::pair<QString, QString>> m_categoryEntries;
    QTimer m_searchPause;
};

} // namespace vovavev
