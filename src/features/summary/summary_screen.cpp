/*
 * Shows the incomes and expenses of a day or a period, one page of lines at a time, with totals
 * below. A change of day or period ends in reload(), which builds a query, subscribes to that
 * query's provider and calls showSheet(). showSheet() copies the provider's data into m_sheet,
 * cuts it into m_slots, has showPage() draw the current page and puts the card from totalsPanel()
 * under it. The provider's changed signal enters at showSheet() too, so later data takes the same
 * path. Turning a page calls showPage() alone, since the sheet is already held.
 */
#include "features/summary/summary_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "domain/analytics.h"
#include "domain/page_window.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/tap_row.h"
#include "shared/widgets/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vovavev {

namespace {

QString accountTypeName(const QString& type) {
    if (type == account_type::cash)
        return QStringLiteral("Наличные");
    if (type == account_type::card)
        return QStringLiteral("Карта");
    if (type == account_type::deposit)
        return QStringLiteral("Депозит");
    return QStringLiteral("Другое");
}

// The mark decides first; the category name is used only for a line marked none.
QString lineLabel(const SummaryLine& line) {
    switch (line.mark) {
    case SummaryMark::topUp:
        return QStringLiteral("Пополнение");
    case SummaryMark::withdrawal:
        return QStringLiteral("Снятие");
    case SummaryMark::none:
        break;
    }
    return line.categoryName;
}

// Makes the mouse ignore the label, so events over it go straight to the widget below, here the
// TapRow of a line.
QLabel* passive(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Percent-encodes an id for a route, so that a character such as & or / cannot end the parameter
// or path segment early: "a&b" becomes "a%26b". The result is plain ASCII, so fromLatin1() loses
// nothing.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// The first load comes last, because reload() and showSheet() use the error label, the layouts,
// the page bar and the state view made here.
SummaryScreen::SummaryScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Сводка")), m_providers(args.providers), m_router(args.router) {
    setObjectName(QStringLiteral("summary-screen"));
    m_day = todayIso(m_providers.clock().now());

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    QToolButton* previous = makeIconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий день"));
    previous->setObjectName(QStringLiteral("summary-prev"));
    connect(previous, &QToolButton::clicked, this, [this] { setDay(shiftCalendarDay(m_day, -1)); });
    m_dayField = new CalendarDayField(QStringLiteral("Дата"), QStringLiteral("summary-day"));
    m_dayField->setHintText(QStringLiteral("22.10.2026"));
    m_dayField->setClock(&m_providers.clock());
    // An entry without a day, or with the day already held, puts m_day back into the field, so it
    // does not stay blank. Entering the same day therefore does not leave period mode.
    connect(m_dayField, &CalendarDayField::dayChanged, this, [this](const std::optional<QString>& day) {
        if (day && *day != m_day)
            setDay(*day);
        else
            m_dayField->setValue(m_day);
    });
    QToolButton* next = makeIconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий день"));
    next->setObjectName(QStringLiteral("summary-next"));
    connect(next, &QToolButton::clicked, this, [this] { setDay(shiftCalendarDay(m_day, 1)); });
    m_periodButton = makeButton(QStringLiteral("Период"));
    m_periodButton->setObjectName(QStringLiteral("summary-period"));
    m_periodButton->setCheckable(true);
    connect(m_periodButton, &QPushButton::clicked, this, &SummaryScreen::togglePeriod);
    controls->addWidget(previous, 0, Qt::AlignVCenter);
    controls->addWidget(m_dayField, 1);
    controls->addWidget(next, 0, Qt::AlignVCenter);
    controls->addWidget(m_periodButton, 0, Qt::AlignVCenter);
    body()->addLayout(controls);

    m_periodRow = new QWidget;
    auto* periodColumn = new QVBoxLayout(m_periodRow);
    periodColumn->setContentsMargins(0, 8, 0, 0);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    m_from = new CalendarDayField(QStringLiteral("С"), QStringLiteral("summary-from"));
    m_to = new CalendarDayField(QStringLiteral("По"), QStringLiteral("summary-to"));
    for (CalendarDayField* field : {m_from, m_to}) {
        field->setHintText(QStringLiteral("22.10.2026"));
        field->setClearable(true);
        field->setClock(&m_providers.clock());
        connect(field, &CalendarDayField::dayChanged, this, &SummaryScreen::periodEdited);
        fields->addWidget(field, 1);
    }
    periodColumn->addLayout(fields);
    m_error = makeErrorText();
    m_error->setObjectName(QStringLiteral("summary-period-error"));
    m_error->hide();
    periodColumn->addWidget(m_error);
    m_periodRow->hide();
    body()->addWidget(m_periodRow);
    body()->addSpacing(12);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_empty = makeText({}, TextStyle::bodyLarge);
    m_empty->setObjectName(QStringLiteral("summary-empty"));
    setMuted(m_empty);
    column->addWidget(m_empty);
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_lines);
    m_pageBar = new PageBar;
    m_pageBar->setObjectName(QStringLiteral("summary-pages"));
    m_pageBar->hide();
    // The sheet is unchanged, so redrawing the page is enough. The scroll bar goes back to the top
    // to show the new page from its first line.
    connect(m_pageBar, &PageBar::pageRequested, this, [this](int page) {
        m_page = page;
        showPage();
        scrollArea()->verticalScrollBar()->setValue(0);
    });
    column->addWidget(m_pageBar);
    column->addSpacing(8);
    m_totalsHost = new QVBoxLayout;
    m_totalsHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_totalsHost);
    column->addStretch(1);
    m_state = new AsyncStateView(content);
    body()->addWidget(m_state, 1);

    m_dayField->setValue(m_day);
    reload();
}

// Leaves period mode along with its error. The typed dates and the last accepted period are kept
// for the next time the period is turned on.
void SummaryScreen::setDay(const QString& day) {
    m_day = day;
    m_dayField->setValue(day);
    m_period = false;
    m_periodButton->setChecked(false);
    m_periodRow->hide();
    m_periodError.reset();
    m_page = 0;
    reload();
}

// Turning the period on again brings back the last accepted dates; before any were accepted,
// reload() uses m_day for both ends.
void SummaryScreen::togglePeriod() {
    m_period = !m_period;
    m_periodButton->setChecked(m_period);
    m_periodRow->setVisible(m_period);
    m_page = 0;
    m_periodError.reset();
    reload();
}

// Keeps the typed dates apart from the applied ones: the shown period moves only when both are
// present and pass the check. With 2026-10-01 to 2026-10-10 applied, typing an end of 2026-09-20
// sets the error and leaves the old period on screen. Clearing a field removes the error, and the
// applied period still stays.
void SummaryScreen::periodEdited() {
    m_typedFrom = m_from->value();
    m_typedTo = m_to->value();
    if (!m_typedFrom || !m_typedTo) {
        m_periodError.reset();
    } else if (const auto problem = analyticsPeriodProblem(*m_typedFrom, *m_typedTo, AnalyticsMode::days)) {
        m_periodError = *problem == AnalyticsPeriodProblem::endBeforeStart
                            ? QStringLiteral("Дата конца раньше даты начала")
                            : QStringLiteral("Период не длиннее года");
        m_page = 0;
    } else {
        m_appliedFrom = m_typedFrom;
        m_appliedTo = m_typedTo;
        m_periodError.reset();
        m_page = 0;
    }
    reload();
}

// Works out the query and moves the subscription when it is a new one. With m_day on 22 October
// and 1 to 10 October applied, period mode asks for {22, 1, 10}; with the period off the query is
// {22, 22, 22}.
void SummaryScreen::reload() {
    m_error->setText(m_periodError.value_or(QString()));
    m_error->setVisible(m_period && m_periodError);
    const SummaryQuery query{m_day, m_period ? m_appliedFrom.value_or(m_day) : m_day,
                             m_period ? m_appliedTo.value_or(m_day) : m_day};
    // An equal query keeps its provider, but the sheet is redrawn because the text for an empty
    // one depends on m_period. Turning the period on before any dates were applied is such a case.
    if (m_source && query == m_query) {
        showSheet();
        return;
    }
    // Without this, changes in a sheet the user has left would go on calling showSheet(). m_source
    // is a QPointer, so a destroyed provider reads as null here.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_query = query;
    auto& sheet = m_providers.summarySheetProvider(query);
    m_source = &sheet;
    connect(&sheet, &ProviderBase::changed, this, &SummaryScreen::showSheet);
    showSheet();
}

// An error also drops m_sheet, so that a later wait shows the loading state and not the days from
// before the error.
void SummaryScreen::showSheet() {
    const auto& state = m_providers.summarySheetProvider(m_query).read();
    if (!state.hasData()) {
        if (state.hasError()) {
            m_state->showFailure(state.error);
            m_sheet.reset();
        } else if (!m_sheet) {
            m_state->showLoading();
        }
        // Otherwise the previous days stay until the new ones arrive, so stepping days does not blink.
        return;
    }
    // m_slots is cut from the member copy, so the two have to be replaced together.
    if (!m_sheet || *m_sheet != *state.data) {
        m_sheet = *state.data;
        m_slots = summaryPageSlots(*m_sheet);
    }
    m_empty->setText(m_period ? QStringLiteral("За этот период операций нет")
                              : QStringLiteral("За этот день операций нет"));
    m_empty->setVisible(m_sheet->isEmpty());
    showPage();
    // The old panel is hidden at once, because deleteLater() frees it only back in the event loop
    // and until then it would take up room beside the new one.
    if (m_totals) {
        m_totals->hide();
        m_totals->deleteLater();
    }
    m_totals = totalsPanel();
    m_totalsHost->addWidget(m_totals);
    m_totals->show();
    m_state->showContent();
}

// Replaces the page widget with one built from m_slots; m_sheet has to be set. Headers, dates and
// gaps depend on the slot before, and that memory starts empty on each page, so an account cut by
// a page break gets its header again at the top of the next page.
void SummaryScreen::showPage() {
    if (m_pageWidget) {
        m_pageWidget->hide();
        m_pageWidget->deleteLater();
    }
    m_pageWidget = new QWidget;
    auto* column = new QVBoxLayout(m_pageWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // These pointers refer into m_sheet and are good only within this call.
    QHash<QString, const SummaryAccountSheet*> sheets;
    for (const SummaryAccountSheet& sheet : m_sheet->accounts)
        sheets.insert(sheet.account.id, &sheet);
    const bool severalDays = m_query.from != m_query.to;
    // The number slicePage() returns replaces the requested one, so m_page matches what is drawn
    // if the two differ.
    const RecordPage<SummarySlot> page = slicePage(m_slots, m_page);
    m_page = page.page;
    const SummarySlot* previous = nullptr;
    for (const SummarySlot& slot : page.records) {
        const SummaryAccountSheet* sheet = sheets.value(slot.accountId);
        if (!sheet)
            continue;
        const Account& account = sheet->account;
        const bool newAccount = !previous || previous->accountId != slot.accountId;
        if (newAccount) {
            if (previous)
                column->addSpacing(14);
            auto* header = new QWidget;
            header->setObjectName(QStringLiteral("summary-account-") + account.id);
            auto* row = new QHBoxLayout(header);
            row->setContentsMargins(0, 4, 0, 0);
            QLabel* title = makeText(account.name + QStringLiteral(" · ") + accountTypeName(account.type),
                                     TextStyle::titleMedium);
            title->setWordWrap(true);
            row->addWidget(title, 1);
            QPushButton* add = makeButton(QStringLiteral("Добавить"));
            add->setObjectName(QStringLiteral("summary-add-") + account.id);
            // The route carries the last day of the query: for 1 to 10 October that is the 10th.
            // It is captured by value, as account refers into m_sheet, which can be replaced
            // before the click.
            const QString location = QStringLiteral("/transactions/new?account=") + encoded(account.id) +
                                     QStringLiteral("&day=") + m_query.to;
            connect(add, &QPushButton::clicked, this, [this, location] { m_router.push(location); });
            row->addWidget(add, 0, Qt::AlignVCenter);
            column->addWidget(header);
            // Both checks look at the account's whole sheet, not at this page's slots, so «Доходов
            // нет» does not appear just because the income line is on another page.
            const bool anyIncome = std::any_of(sheet->lines.begin(), sheet->lines.end(),
                                               [](const SummaryLine& line) { return line.countsAsIncome; });
            const bool anyExpense = std::any_of(sheet->lines.begin(), sheet->lines.end(),
                                                [](const SummaryLine& line) { return line.countsAsExpense; });
            for (const auto& [none, text] : {std::pair{!anyIncome, QStringLiteral("Доходов нет")},
                                             std::pair{!anyExpense, QStringLiteral("Расходов нет")}}) {
                if (!none)
                    continue;
                QLabel* note = makeText(text, TextStyle::bodyMedium);
                setMuted(note);
                column->addWidget(note);
            }
        }
        if (slot.line) {
            const SummaryLine& line = *slot.line;
            // The date is written at the start of an account and where the day changes. newAccount
            // is tested first because it is also true when previous is null, which keeps
            // previous->line from being read then.
            if (severalDays && (newAccount || !previous->line || previous->line->day != line.day)) {
                QLabel* date = makeText(formatCalendarDate(line.day), TextStyle::labelLarge);
                setMuted(date);
                date->setContentsMargins(0, 6, 0, 0);
                column->addWidget(date);
            }
            const QString suffix = line.operationId + QLatin1Char('-') + line.accountId;
            auto* tap = new TapRow;
            tap->setObjectName(QStringLiteral("summary-line-") + suffix);
            auto* row = new QHBoxLayout(tap);
            row->setContentsMargins(8, 8, 8, 8);
            row->setSpacing(12);
            QLabel* time = passive(makeText(formatClock(line.minute), TextStyle::bodyMedium));
            time->setObjectName(QStringLiteral("summary-time-") + suffix);
            setMuted(time);
            // One fixed width for the times keeps the texts beside them in a straight column.
            time->setFixedWidth(time->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 4);
            row->addWidget(time, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            QLabel* label = passive(makeText(lineLabel(line), TextStyle::bodyLarge));
            label->setWordWrap(true);
            texts->addWidget(label);
            if (!line.description.isEmpty()) {
                QLabel* description = passive(makeText(line.description, TextStyle::bodyMedium));
                description->setWordWrap(true);
                setMuted(description);
                texts->addWidget(description);
            }
            row->addLayout(texts, 1);
            QLabel* amount = passive(
                makeText(formatAccountMoney(line.amountMinor, account.currencyCode), TextStyle::bodyLarge));
            amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
            row->addWidget(amount, 0, Qt::AlignTop);
            const QString id = line.operationId;
            connect(tap, &QAbstractButton::clicked, this,
                    [this, id] { m_router.push(QStringLiteral("/transactions/") + encoded(id)); });
            column->addWidget(tap);
        }
        previous = &slot;
    }
    m_lines->addWidget(m_pageWidget);
    m_pageWidget->show();
    m_pageBar->setVisible(m_slots.size() > recordPageSize);
    m_pageBar->setPage(page.caption(), page.page, int(page.total));
}

// Builds a new card from m_sheet, which the caller must have set, and returns it without a parent;
// showSheet() puts it into the layout. With no currencies the card has just its title. Otherwise
// each currency gives a row per account and then its own «Всего» row, so amounts in different
// currencies are not added together.
QWidget* SummaryScreen::totalsPanel() const {
    auto* card = new Card(nullptr, 16);
    card->setObjectName(QStringLiteral("summary-totals"));
    card->body()->setSpacing(8);
    card->body()->addWidget(makeText(QStringLiteral("Итоги"), TextStyle::titleMedium));
    if (m_sheet->currencies.isEmpty())
        return card;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    int row = 0;
    // Adds a label to the grid: names in column 0 align left and may wrap, amounts align right. An
    // empty key leaves the label without an object name.
    const auto cell = [&](int r, int c, const QString& text, TextStyle style, const QString& key = {}) {
        QLabel* label = makeText(text, style);
        if (!key.isEmpty())
            label->setObjectName(key);
        label->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        if (c == 0)
            label->setWordWrap(true);
        grid->addWidget(label, r, c);
        return label;
    };
    cell(row, 0, {}, TextStyle::labelLarge, QStringLiteral("summary-totals-columns"));
    for (const auto& [c, title] :
         {std::pair{1, QStringLiteral("Доходы")}, std::pair{2, QStringLiteral("Расходы")},
          std::pair{3, QStringLiteral("Итог")}})
        setMuted(cell(row, c, title, TextStyle::labelLarge));
    ++row;
    for (const SummaryCurrencyTotal& total : m_sheet->currencies) {
        const QString& code = total.currencyCode;
        for (const SummaryAccountSheet& sheet : total.sheets) {
            const QString key = QStringLiteral("summary-total-") + sheet.account.id;
            cell(row, 0, sheet.account.name, TextStyle::bodyMedium, key);
            cell(row, 1, formatMoneySum(sheet.incomeMinor, code), TextStyle::bodyMedium, key + "-income");
            cell(row, 2, formatMoneySum(sheet.expenseMinor, code), TextStyle::bodyMedium, key + "-expense");
            // The last column is incomes less expenses: 5000 and 1200 minor units give 3800.
            cell(row, 3, formatMoneySum(sumMinus(sheet.incomeMinor, sheet.expenseMinor), code),
                 TextStyle::bodyMedium, key + "-total");
            ++row;
        }
        const QString key = QStringLiteral("summary-total-all-") + code;
        cell(row, 0, QStringLiteral("Всего"), TextStyle::titleSmall, key);
        cell(row, 1, formatMoneySum(total.incomeMinor, code), TextStyle::titleSmall, key + "-income");
        cell(row, 2, formatMoneySum(total.expenseMinor, code), TextStyle::titleSmall, key + "-expense");
        cell(row, 3, formatMoneySum(sumMinus(total.incomeMinor, total.expenseMinor), code),
             TextStyle::titleSmall, key + "-total");
        ++row;
    }
    card->body()->addLayout(grid);
    return card;
}

} // namespace vovavev
