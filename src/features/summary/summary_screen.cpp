/*
 * Shows the operations of one day or of a period, grouped by account and cut into pages, with the
 * totals below. Controls change the day, period and page members and then call reload(), which
 * builds a query from them, follows the provider of that query and calls showSheet(). That method
 * keeps a copy of the sheet and its slots and rebuilds the page and the totals. Turning a page
 * runs showPage() alone, on the sheet already held. m_query, m_sheet and m_slots are read together
 * while building, so they have to be changed together too.
 */
#include "features/summary/summary_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "domain/analytics.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/build_when_shown.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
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
#include <array>

namespace vovavev {

namespace {

// A type outside the three named ones still gets a text, so the account header is never left
// without one.
QString accountTypeName(const QString& type) {
    if (type == account_type::cash)
        return QStringLiteral("Наличные");
    if (type == account_type::card)
        return QStringLiteral("Карта");
    if (type == account_type::deposit)
        return QStringLiteral("Депозит");
    return QStringLiteral("Другое");
}

// A top-up or withdrawal mark wins over the category; the category name is used only for a line
// without a mark.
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

// Lets mouse events fall through the label to the row under it, so a click on the text counts as a
// click on the row.
QLabel* passive(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Makes a value fit for a route: "a&b" becomes "a%26b" and cannot start another parameter. Percent
// encoding yields plain ASCII, so fromLatin1 loses nothing.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A time of day, as wide as the widest one in the label's own font (known only once the style has given
// it its font), so the texts beside the times line up under each other.
class ClockLabel final : public QLabel {
public:
    explicit ClockLabel(const QString& text) : QLabel(text) {
        setTextFormat(Qt::PlainText);
        // With a fixed horizontal policy the layout gives the label exactly its hint, which is
        // what makes the time column equally wide in separate rows.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override {
        const QSize hint = QLabel::sizeHint();
        const QMargins margins = contentsMargins();
        // Measured on each call, so a font set later is taken into account. In a font with uneven
        // digits "11:11" is narrower than "00:00" and is widened to it; a text that is wider still
        // keeps its own width.
        const int widest = fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + margins.left() +
                           margins.right() + 2 * margin();
        return {std::max(hint.width(), widest), hint.height()};
    }
    // The minimum equals the hint, so a narrow row cannot squeeze the time and break the
    // alignment.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The totals of the accounts and currencies. Where the card has room, one row each with the three sums in
// columns under their headings; where it has not, each name over its three sums, one a line with its
// heading, so that no amount has to be cut or shrunk.
class TotalsGrid final : public QWidget {
public:
    // The labels are children of the grid widget, which owns them; a Row just points at them. The
    // headings are per row because the narrow form repeats them under each name.
    struct Row {
        QLabel* name;
        std::array<QLabel*, 3> sums;
        std::array<QLabel*, 3> headings;
    };

    // Creates the heading labels once; arrange() later only places, shows or hides them. The grid
    // starts in the wide form, and the first resize corrects that if there is too little room.
    explicit TotalsGrid(QWidget* parent = nullptr) : QWidget(parent) {
        m_corner = makeText({}, TextStyle::labelLarge, this);
        m_corner->setObjectName(QStringLiteral("summary-totals-columns"));
        for (int c = 0; c < 3; ++c) {
            m_columns[size_t(c)] = makeText(kHeadings[c], TextStyle::labelLarge, this);
            m_columns[size_t(c)]->setWordWrap(false);
            m_columns[size_t(c)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setMuted(m_columns[size_t(c)]);
        }
        arrange(true);
    }

    // Adds one name with its three sums in the order of kHeadings. The object names are the key
    // plus a suffix, such as "-income" for the first sum.
    void addRow(const QString& name, const QString& key, const std::array<QString, 3>& sums,
                TextStyle style) {
        Row row;
        row.name = makeText(name, style, this);
        row.name->setObjectName(key);
        static const std::array<QString, 3> suffixes{QStringLiteral("-income"), QStringLiteral("-expense"),
                                                     QStringLiteral("-total")};
        for (size_t c = 0; c < 3; ++c) {
            row.sums[c] = makeText(sums[c], style, this);
            row.sums[c]->setObjectName(key + suffixes[c]);
            row.sums[c]->setWordWrap(false);
            row.sums[c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row.headings[c] = makeText(kHeadings[int(c)], TextStyle::bodyMedium, this);
            setMuted(row.headings[c]);
        }
        m_rows.append(row);
        // Keeps the current form. Whether the new row still fits in columns is checked only in
        // resizeEvent(), so rows should be added before the grid gets its size, as totalsPanel()
        // does.
        arrange(m_wide);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The labels are laid out again only when the width crosses the limit, not at every step
        // of a resize.
        const bool wide = width() >= wideWidth();
        if (wide != m_wide)
            arrange(wide);
    }

private:
    static constexpr int kSpacing = 16;
    static constexpr int kNameRoom = 120;
    static inline const QString kHeadings[3] = {QStringLiteral("Доходы"), QStringLiteral("Расходы"),
                                                QStringLiteral("Итог")};

    // The width the rows need in columns: room for a name and the widest sum of each column.
    int wideWidth() const {
        // Starts with the name's room and adds a gap and the widest label per column. With columns
        // 90, 100 and 110 wide this is 120 + 106 + 116 + 126 = 468: a width of 468 still gets
        // columns, 467 does not.
        int needed = kNameRoom;
        for (size_t c = 0; c < 3; ++c) {
            // The heading takes part too, as it can be wider than the sums below it. sizeHint()
            // also works for hidden labels, so the limit is the same in both forms.
            int widest = m_columns[c]->sizeHint().width();
            for (const Row& row : m_rows)
                widest = std::max(widest, row.sums[c]->sizeHint().width());
            needed += kSpacing + widest;
        }
        return needed;
    }

    void arrange(bool wide) {
        m_wide = wide;
        // A widget can have only one layout, so the old one must go before the new grid is
        // installed. Deleting a layout leaves its widgets alone: the labels are children of this
        // widget and are placed anew.
        delete layout();
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(kSpacing);
        grid->setVerticalSpacing(6);
        // The name column takes the spare width, which pushes the sums to the right edge.
        grid->setColumnStretch(0, 1);
        m_corner->setVisible(wide);
        for (QLabel* column : m_columns)
            column->setVisible(wide);
        int line = 0;
        if (wide) {
            grid->addWidget(m_corner, line, 0);
            for (int c = 0; c < 3; ++c)
                grid->addWidget(m_columns[size_t(c)], line, c + 1);
            ++line;
        }
        for (const Row& row : m_rows) {
            if (wide) {
                grid->addWidget(row.name, line, 0);
                for (int c = 0; c < 3; ++c) {
                    grid->addWidget(row.sums[size_t(c)], line, c + 1);
                    // The column headings already name the sums in this form, so the row's own
                    // headings are hidden.
                    row.headings[size_t(c)]->hide();
                }
                ++line;
                continue;
            }
            if (line > 0)
                grid->setRowMinimumHeight(line++, 4);
            // The name spans both columns, so a long one does not widen the column of headings.
            grid->addWidget(row.name, line++, 0, 1, 2);
            for (size_t c = 0; c < 3; ++c) {
                row.headings[c]->show();
                grid->addWidget(row.headings[c], line, 0);
                grid->addWidget(row.sums[c], line++, 1);
            }
        }
    }

    QLabel* m_corner;
    std::array<QLabel*, 3> m_columns{};
    QList<Row> m_rows;
    bool m_wide = true;
};

} // namespace

SummaryScreen::SummaryScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Сводка")), m_providers(args.providers), m_router(args.router) {
    setObjectName(QStringLiteral("summary-screen"));
    m_day = todayIso(m_providers.clock().now());
    // A page left in the stack takes new sheets without building them; it builds when shown.
    m_build = new BuildWhenShown(this, [this] { showSheet(); });

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    QToolButton* previous = makeIconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий день"));
    previous->setObjectName(QStringLiteral("summary-prev"));
    // The step counts from the single day in m_day, even while a period is shown; setDay() then
    // leaves the period.
    connect(previous, &QToolButton::clicked, this, [this] { setDay(shiftCalendarDay(m_day, -1)); });
    m_dayField = new CalendarDayField(QStringLiteral("Дата"), QStringLiteral("summary-day"));
    m_dayField->setHintText(QStringLiteral("22.10.2026"));
    m_dayField->setClock(&m_providers.clock());
    // A cleared field gets the current day back, since the page needs a day to show. Choosing the
    // day already held does not go through setDay(), so it does not end a period.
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
    // A click flips the check mark by itself; togglePeriod() sets it once more from m_period,
    // which is the value that counts.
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
        // Either field starts the same check, because a period can be judged only from both dates.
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
    m_list = new PagedCardList(m_lines, nullptr, QStringLiteral("summary-pages"), this);
    // Only the page changes, so the totals are left alone. The view goes back to the top, since
    // the new page is read from its first line.
    connect(m_list, &PagedCardList::pageChanged, this, [this] {
        showPage();
        scrollArea()->verticalScrollBar()->setValue(0);
    });
    column->addWidget(m_list->pageBar());
    column->addSpacing(8);
    m_totalsHost = new QVBoxLayout;
    m_totalsHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_totalsHost);
    column->addStretch(1);
    m_state = new AsyncStateView(content);
    body()->addWidget(m_state, 1);

    // The field is filled before the first load. No source is followed yet, so this reload()
    // always subscribes.
    m_dayField->setValue(m_day);
    reload();
}

// Shows a single day and ends the period. The applied period dates are kept, so pressing the
// period button again brings that period back.
void SummaryScreen::setDay(const QString& day) {
    m_day = day;
    m_dayField->setValue(day);
    m_period = false;
    m_periodButton->setChecked(false);
    m_periodRow->hide();
    m_periodError.reset();
    // The page number belonged to other days, which may have had more pages than this one.
    m_list->setPage(0);
    reload();
}

void SummaryScreen::togglePeriod() {
    m_period = !m_period;
    m_periodButton->setChecked(m_period);
    m_periodRow->setVisible(m_period);
    m_list->setPage(0);
    m_periodError.reset();
    reload();
}

// Takes the typed dates over only when both are present and pass the check. Otherwise the last
// applied period stays on the page: with the 1st to the 5th applied, an end typed before the start
// shows the error above the same five days.
void SummaryScreen::periodEdited() {
    m_typedFrom = m_from->value();
    m_typedTo = m_to->value();
    if (!m_typedFrom || !m_typedTo) {
        // A half-filled period is not an error yet, so an earlier message is removed.
        m_periodError.reset();
    } else if (const auto problem = analyticsPeriodProblem(*m_typedFrom, *m_typedTo, AnalyticsMode::days)) {
        m_periodError = *problem == AnalyticsPeriodProblem::endBeforeStart
                            ? QStringLiteral("Дата конца раньше даты начала")
                            : QStringLiteral("Период не длиннее года");
        m_list->setPage(0);
    } else {
        // Both ends are applied together, so the query never mixes a new start with an old end.
        m_appliedFrom = m_typedFrom;
        m_appliedTo = m_typedTo;
        m_periodError.reset();
        m_list->setPage(0);
    }
    reload();
}

// Every change of day or period ends here. It refreshes the error text, then either redraws the
// sheet already followed or moves to the provider of the new query.
void SummaryScreen::reload() {
    m_error->setText(m_periodError.value_or(QString()));
    m_error->setVisible(m_period && m_periodError);
    // Without a period both ends are the day itself. A period with nothing applied yet falls back
    // to the same day: on the 10th, switching it on asks for 10th to 10th, and with the 1st to the
    // 7th applied it asks for those.
    const SummaryQuery query{m_day, m_period ? m_appliedFrom.value_or(m_day) : m_day,
                             m_period ? m_appliedTo.value_or(m_day) : m_day};
    // The same query still needs a redraw, because the text for an empty sheet depends on m_period
    // and the page number may have been reset.
    if (m_source && query == m_query) {
        showSheet();
        return;
    }
    // Without this, changes of the sheet left behind would go on rebuilding the page.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_query = query;
    auto& sheet = m_providers.summarySheetProvider(query);
    m_source = &sheet;
    connect(&sheet, &ProviderBase::changed, this, [this] {
        // Read still, so the sheet is counted while a page left in the stack waits to be shown.
        m_providers.summarySheetProvider(m_query).read();
        m_build->changed();
    });
    // The provider may hold data already, and its signal tells only of later changes, so the
    // current state is shown at once.
    showSheet();
}

void SummaryScreen::showSheet() {
    const auto& state = m_providers.summarySheetProvider(m_query).read();
    if (!state.hasData()) {
        if (state.hasError()) {
            // Dropping the sheet matters for the next load: with no sheet held, showLoading() is
            // used, and the days from before the failure are not taken for current ones.
            m_state->showFailure(state.error);
            m_sheet.reset();
        } else if (!m_sheet) {
            m_state->showLoading();
        }
        // Otherwise the previous days stay until the new ones arrive, so stepping days does not blink.
        return;
    }
    // The sheet is compared by value, so an update that brings the same content does not cut the
    // slots again. A new sheet and its slots are stored together, because showPage() looks up
    // accounts of the one by ids from the other.
    if (!m_sheet || *m_sheet != *state.data) {
        m_sheet = *state.data;
        m_slots = summaryPageSlots(*m_sheet);
    }
    m_empty->setText(m_period ? QStringLiteral("За этот период операций нет")
                              : QStringLiteral("За этот день операций нет"));
    m_empty->setVisible(m_sheet->isEmpty());
    showPage();
    if (m_totals) {
        // deleteLater() leaves the old panel alive until the event loop runs, so it is hidden
        // first; otherwise both panels could be seen at once.
        m_totals->hide();
        m_totals->deleteLater();
    }
    m_totals = totalsPanel();
    m_totalsHost->addWidget(m_totals);
    m_totals->show();
    // Comes last, so the content replaces the loading or failure state only when it is fully
    // built.
    m_state->showContent();
}

int SummaryScreen::page() const {
    return m_list->page();
}

// Builds the widget for the current page from m_slots and m_sheet. A sheet must be held, since it
// is used without a check; showSheet() stores it before calling here.
void SummaryScreen::showPage() {
    // The page is built whole: its account and day headers depend on the slots before them.
    auto* pageWidget = new QWidget;
    auto* column = new QVBoxLayout(pageWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // Looks up a sheet by account id for each slot. The pointers lead into m_sheet, which does not
    // change during this call, and the table goes away with it.
    QHash<QString, const SummaryAccountSheet*> sheets;
    for (const SummaryAccountSheet& sheet : m_sheet->accounts)
        sheets.insert(sheet.account.id, &sheet);
    const bool severalDays = m_query.from != m_query.to;
    const RecordPage<SummarySlot> page = m_list->pageOf(m_slots);
    // Stays null until the first slot has been placed, so every page opens with an account header,
    // even when the account's lines began on the page before.
    const SummarySlot* previous = nullptr;
    for (const SummarySlot& slot : page.records) {
        const SummaryAccountSheet* sheet = sheets.value(slot.accountId);
        // A slot whose account is not in the sheet is skipped and does not become the previous
        // one, so the next header is still decided by the last slot shown.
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
            // A new operation gets the last day of the range, which is the day itself when one day
            // is shown. The id is encoded because it comes from data.
            const QString location = QStringLiteral("/transactions/new?account=") + encoded(account.id) +
                                     QStringLiteral("&day=") + m_query.to;
            connect(add, &QPushButton::clicked, this, [this, location] { m_router.push(location); });
            row->addWidget(add, 0, Qt::AlignVCenter);
            column->addWidget(header);
            // Looks through the account's lines in the whole sheet, not just on this page, so the
            // notes hold for the full day or period. Lines that count as neither income nor
            // expense leave both notes standing above them.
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
        // A slot may have no line; its account then shows just the header and the notes.
        if (slot.line) {
            const SummaryLine& line = *slot.line;
            // A date stands above the first line of an account on the page and wherever the day
            // changes: for lines on the 1st, 1st and 2nd, above the first and the third.
            // newAccount is tested first because it covers a null previous, and the missing line
            // is tested before its day is read.
            if (severalDays && (newAccount || !previous->line || previous->line->day != line.day)) {
                QLabel* date = makeText(formatCalendarDate(line.day), TextStyle::labelLarge);
                setMuted(date);
                date->setContentsMargins(0, 6, 0, 0);
                column->addWidget(date);
            }
            // The account is part of the name, so an operation listed under two accounts still
            // gives two different object names.
            const QString suffix = line.operationId + QLatin1Char('-') + line.accountId;
            auto* tap = new TapRow;
            tap->setObjectName(QStringLiteral("summary-line-") + suffix);
            auto* row = new QHBoxLayout(tap);
            row->setContentsMargins(8, 8, 8, 8);
            row->setSpacing(12);
            QLabel* time = passive(new ClockLabel(formatClock(line.minute)));
            setTextStyle(time, TextStyle::bodyMedium);
            time->setObjectName(QStringLiteral("summary-time-") + suffix);
            setMuted(time);
            row->addWidget(time, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            QLabel* label = passive(makeText(lineLabel(line), TextStyle::bodyLarge));
            label->setWordWrap(true);
            texts->addWidget(label);
            // An empty description gets no label, so the row does not keep a blank line for it.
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
            // Copied for the click handler: line refers into data that the next sheet may replace
            // while this row still exists.
            const QString id = line.operationId;
            connect(tap, &QAbstractButton::clicked, this,
                    [this, id] { m_router.push(QStringLiteral("/transactions/") + encoded(id)); });
            column->addWidget(tap);
        }
        // Points into page.records, which lives until the end of the function, so the next round
        // can read it.
        previous = &slot;
    }
    // The whole page is handed over as a single card, however many operations it holds.
    m_list->showCards(page, {pageWidget});
}

// Builds a new panel from m_sheet each time; showSheet() puts it in place of the old one.
QWidget* SummaryScreen::totalsPanel() const {
    auto* card = new Card(nullptr, 16);
    card->setObjectName(QStringLiteral("summary-totals"));
    card->body()->setSpacing(8);
    card->body()->addWidget(makeText(QStringLiteral("Итоги"), TextStyle::titleMedium));
    // With no currencies there is nothing to add up, and the card keeps only its title.
    if (m_sheet->currencies.isEmpty())
        return card;
    auto* grid = new TotalsGrid;
    for (const SummaryCurrencyTotal& total : m_sheet->currencies) {
        const QString& code = total.currencyCode;
        // Formats one row in the order TotalsGrid expects: income, expense, and the total worked
        // out from these two. The currency code is captured by reference, which holds because the
        // lambda is used only within this round of the loop.
        const auto sums = [&code](const MoneySum& income, const MoneySum& expense) {
            return std::array<QString, 3>{formatMoneySum(income, code), formatMoneySum(expense, code),
                                          formatMoneySum(sumMinus(income, expense), code)};
        };
        for (const SummaryAccountSheet& sheet : total.sheets)
            grid->addRow(sheet.account.name, QStringLiteral("summary-total-") + sheet.account.id,
                         sums(sheet.incomeMinor, sheet.expenseMinor), TextStyle::bodyMedium);
        // Currencies are never added together: each closes with its own total row, and the code in
        // the key tells these rows apart.
        grid->addRow(QStringLiteral("Всего"), QStringLiteral("summary-total-all-") + code,
                     sums(total.incomeMinor, total.expenseMinor), TextStyle::titleSmall);
    }
    // The grid joins the card after its rows are in, so its first resize already measures all the
    // sums.
    card->body()->addWidget(grid);
    return card;
}

} // namespace vovavev
