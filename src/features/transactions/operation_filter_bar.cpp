/*
 * Keeps one filter value in step with a set of widgets in both directions. A user's edit goes from
 * the widget's signal into the shared filter and then out through one signal that carries the
 * whole filter. A filter set from outside goes the other way, into the menus, search box and day
 * fields, with menu and search signals blocked so that showing a value is not taken for an edit.
 * The account and category menus are filled separately, and the filter keeps its ids even while
 * those menus do not list them.
 */
#include "features/transactions/operation_filter_bar.h"

#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Compared with the width of the bar itself: at 660 the four menus share one row, at 659 they go
// two by two.
constexpr int narrowWidth = 660;
constexpr int searchPauseMs = 250;

// Selects the entry whose data equals the value, or none when it is not among the entries.
void showChoice(QComboBox* menu, const QVariant& value) {
    // Without the blocker the menu's own handler would write the shown entry back into m_filter
    // and report an edit. findData gives -1 for an unknown value, which leaves the menu with
    // nothing selected.
    const QSignalBlocker blocker(menu);
    menu->setCurrentIndex(menu->findData(value));
}

// No value becomes the empty string that the first entry of the type, account and category menus
// holds, so showChoice lands on index 0 ("Все типы" and so on).
QVariant optionalData(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant(QString());
}

// The reverse of optionalData. A menu with nothing selected has no data, which also reads as an
// empty string and so as no restriction.
std::optional<QString> choiceOf(const QComboBox* menu) {
    const QString value = menu->currentData().toString();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

OperationFilterBar::OperationFilterBar(QWidget* parent)
    : QWidget(parent), m_today(makeButton(QStringLiteral("Сегодня"), ButtonStyle::text, this)),
      m_currency(makeButton(QString(), ButtonStyle::text, this)), m_search(new QLineEdit(this)),
      m_type(new MenuBox(QStringLiteral("operation-type"), this)),
      m_account(new MenuBox(QStringLiteral("operation-account"), this)),
      m_category(new MenuBox(QStringLiteral("operation-category"), this)),
      m_period(new MenuBox(QStringLiteral("operation-period"), this)), m_menus(new QWidget(this)),
      m_days(new QWidget(this)),
      m_from(new CalendarDayField(QStringLiteral("С"), QStringLiteral("operation-from"))),
      m_to(new CalendarDayField(QStringLiteral("По"), QStringLiteral("operation-to"))) {
    m_today->setObjectName(QStringLiteral("operations-today"));
    m_today->setIcon(materialIcon(QStringLiteral("today"), ColorRole::primary));
    m_today->setIconSize(QSize(20, 20));
    m_currency->setObjectName(QStringLiteral("operation-currency-clear"));
    m_currency->setIcon(materialIcon(QStringLiteral("close"), ColorRole::primary));
    m_currency->setIconSize(QSize(18, 18));
    m_currency->setLayoutDirection(Qt::RightToLeft); // the cross after the text, as on a chip
    m_currency->setToolTip(QStringLiteral("Показать все валюты"));

    m_search->setObjectName(QStringLiteral("operation-search"));
    m_search->setPlaceholderText(QStringLiteral("Поиск"));
    m_search->setAccessibleName(QStringLiteral("Поиск"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(materialIcon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_search->setProperty("dense", true);

    // The menus get their fixed entries before any signal is connected, because the first entry
    // added to an empty combo box becomes current and emits currentIndexChanged.
    m_type->addItem(QStringLiteral("Все типы"), QString());
    m_type->addItem(QStringLiteral("Расход"), QStringLiteral("expense"));
    m_type->addItem(QStringLiteral("Доход"), QStringLiteral("income"));
    m_type->addItem(QStringLiteral("Перевод"), QStringLiteral("transfer"));
    m_period->addItem(QStringLiteral("Всё время"), int(OperationPeriod::all));
    m_period->addItem(QStringLiteral("Этот месяц"), int(OperationPeriod::thisMonth));
    m_period->addItem(QStringLiteral("Прошлый месяц"), int(OperationPeriod::lastMonth));
    m_period->addItem(QStringLiteral("Свои даты"), int(OperationPeriod::custom));
    m_account->addItem(QStringLiteral("Все счета"), QString());
    m_category->addItem(QStringLiteral("Все категории"), QString());

    for (CalendarDayField* field : {m_from, m_to}) {
        field->setParent(m_days);
        field->setHintText(QStringLiteral("22.10.2026"));
        field->setClearable(true);
        field->setDense(true);
    }
    auto* dayRow = new QHBoxLayout(m_days);
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->setSpacing(12);
    dayRow->addWidget(m_from, 1, Qt::AlignTop);
    dayRow->addWidget(m_to, 1, Qt::AlignTop);

    // Lighter than form fields: the menus are filters, four of them in a row.
    setStyleSheet(QStringLiteral("QComboBox { padding: 7px 10px; font-size: 15px; }"
                                 "QComboBox::drop-down { width: 24px; }"));
    // arrange() takes its grid from m_menus, so the layout must be in place before the call.
    new QGridLayout(m_menus);
    m_menus->layout()->setContentsMargins(0, 0, 0, 0);
    arrange();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(8);
    topRow->addWidget(m_today);
    topRow->addWidget(m_currency);
    topRow->addStretch(1);
    column->addLayout(topRow);
    column->addWidget(m_search);
    column->addWidget(m_menus);
    column->addWidget(m_days);

    connect(m_today, &QPushButton::clicked, this, [this] {
        // A search still waiting for its pause belongs to the list that "Сегодня" looks in.
        if (m_searchPause.isActive())
            edited();
        emit todayRequested();
    });
    // Each distinct search reads the whole list once, so a word typed quickly is read once, not per letter.
    m_searchPause.setSingleShot(true);
    // Every change of the text restarts the pause: letters typed at 0, 100 and 200 ms lead to one
    // timeout at 450 ms.
    m_searchPause.setInterval(searchPauseMs);
    connect(&m_searchPause, &QTimer::timeout, this, &OperationFilterBar::edited);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The filter takes the text at once and only the report waits, so a menu changed during
        // the pause already sends the new search along.
        m_filter.search = text;
        m_searchPause.start();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_searchPause.isActive())
            edited();
    });
    connect(m_currency, &QPushButton::clicked, this, [this] {
        m_filter.currencyCode.reset();
        showMenus();
        edited();
    });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.type = choiceOf(m_type);
        edited();
    });
    connect(m_account, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.accountId = choiceOf(m_account);
        edited();
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.categoryId = choiceOf(m_category);
        edited();
    });
    // Only the period changes here. The custom days stay in the filter while another period is
    // chosen and are shown again on return to "Свои даты".
    connect(m_period, &QComboBox::currentIndexChanged, this, [this] {
        m_filter.period = OperationPeriod(m_period->currentData().toInt());
        showPeriod();
        edited();
    });
    connect(m_from, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        m_filter.from = day;
        // The error depends on both days, so a change of either one has to work it out again. The
        // edit is reported whether or not there is an error.
        showPeriod();
        edited();
    });
    connect(m_to, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        m_filter.to = day;
        showPeriod();
        edited();
    });
    // Brings the widgets in line with an empty filter, which also hides the currency button.
    setFilter({});
}

// Replaces the whole filter. Stopping the pause first keeps a search typed before this call from
// being reported afterwards.
void OperationFilterBar::setFilter(const OperationListFilter& filter) {
    m_searchPause.stop();
    m_filter = filter;
    // An equal text is left alone because setText moves the cursor to the end and clears the undo
    // history, which would disturb someone still typing.
    if (m_search->text() != filter.search) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(filter.search);
    }
    showMenus();
    showPeriod();
}

// Rebuilds the menu below its first entry, "Все счета". An account named Cash with the sign € is
// listed as "Cash · €".
void OperationFilterBar::setAccounts(const QList<AccountBalance>& accounts) {
    QList<std::pair<QString, QString>> entries;
    for (const AccountBalance& balance : accounts)
        entries.append({balance.account.id,
                        balance.account.name + QStringLiteral(" · ") + balance.account.currencySign});
    if (entries == m_accountEntries)
        return;
    m_accountEntries = entries;
    {
        // Removing the current entry moves the selection. Unblocked, that would overwrite
        // m_filter.accountId with whatever entry became current.
        const QSignalBlocker blocker(m_account);
        while (m_account->count() > 1)
            m_account->removeItem(1);
        for (const auto& [id, label] : entries)
            m_account->addItem(label, id);
    }
    // Selects the filter's account again. An id set before its account was listed finds its entry
    // here, and one no longer listed leaves the menu blank while the filter keeps it.
    showMenus();
}

// Works as setAccounts does: the first entry stays, the rest are replaced under a blocker, and the
// filter's category is selected again.
void OperationFilterBar::setCategories(const QList<Category>& categories) {
    QList<std::pair<QString, QString>> entries;
    for (const Category& category : categories)
        entries.append({category.id, category.name});
    if (entries == m_categoryEntries)
        return;
    m_categoryEntries = entries;
    {
        const QSignalBlocker blocker(m_category);
        while (m_category->count() > 1)
            m_category->removeItem(1);
        for (const auto& [id, label] : entries)
            m_category->addItem(label, id);
    }
    showMenus();
}

void OperationFilterBar::setClock(const Clock* clock) {
    m_from->setClock(clock);
    m_to->setClock(clock);
}

void OperationFilterBar::showMenus() {
    showChoice(m_type, optionalData(m_filter.type));
    showChoice(m_account, optionalData(m_filter.accountId));
    showChoice(m_category, optionalData(m_filter.categoryId));
    // The period is matched as an int, the type its entries were added with.
    showChoice(m_period, int(m_filter.period));
    m_currency->setVisible(m_filter.currencyCode.has_value());
    if (m_filter.currencyCode) {
        m_currency->setText(QStringLiteral("Только ") + *m_filter.currencyCode);
        m_currency->setAccessibleName(QStringLiteral("Только ") + *m_filter.currencyCode +
                                      QStringLiteral(", показать все валюты"));
    }
}

void OperationFilterBar::showPeriod() {
    const bool custom = m_filter.period == OperationPeriod::custom;
    m_days->setVisible(custom);
    m_from->setValue(m_filter.from);
    m_to->setValue(m_filter.to);
    m_to->setErrorText(periodErrorText(m_filter));
}

// Passes m_filter by reference, so a directly connected slot that calls setFilter changes the very
// object it was given.
void OperationFilterBar::edited() {
    emit filterEdited(m_filter);
}

void OperationFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < narrowWidth;
    // The grid is laid out again only when the width crosses the limit, not at each step of a
    // resize.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        arrange();
    }
}

void OperationFilterBar::arrange() {
    // Four menus in a row where they fit, two by two where they do not.
    auto* grid = static_cast<QGridLayout*>(m_menus->layout());
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const QList<QComboBox*> menus = {m_type, m_account, m_category, m_period};
    for (QComboBox* menu : menus)
        grid->removeWidget(menu);
    // The fourth menu (i = 3) goes to row 1, column 1 with two per row, and to row 0, column 3
    // with four.
    const int perRow = m_narrow ? 2 : 4;
    for (int i = 0; i < menus.size(); ++i)
        grid->addWidget(menus[i], i / perRow, i % perRow);
    // Columns 2 and 3 must go back to zero stretch in the narrow layout, or they would still take
    // half of the width while empty.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, c < perRow ? 1 : 0);
}

} // namespace vovavev
