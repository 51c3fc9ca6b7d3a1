/*
 * Shows income and expenses of a period split into days, weeks or months: a chart, totals,
 * category shares, deposits and one selected month. The mode, currency, date and month controls
 * change members and call refresh, which turns them into a choice and has the view computed on
 * another thread if the choice or the ledger differs from the last one. The newest view goes to
 * render, which fills the slots in several turns of the event loop. m_viewAsked weeds out outdated
 * views and m_renderRun outdated renders. Lines and cards are kept between renders under a key of
 * what they show and open.
 */
#include "features/analytics/analytics_screen.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database_provider.h"
#include "features/analytics/analytics_charts.h"
#include "shared/navigation/operations_location.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/segmented_switch.h"
#include "shared/widgets/tap_row.h"
#include "shared/widgets/text.h"
#include "shared/widgets/theme_colors.h"
#include "state/when_finished.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vovavev {

namespace {

// These go into the operations links of the category lines and into the lines' keys.
const QString expenseType = QStringLiteral("expense");
const QString incomeType = QStringLiteral("income");

// A small round mark in a colour: the legend and the month's sections.
class Dot final : public QWidget {
public:
    // The colour comes as a function called at each paint, so the legend's dots take the colours
    // of the scheme in force at that moment without being rebuilt.
    explicit Dot(std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent), m_color(std::move(color)) {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color());
        painter.drawEllipse(rect());
    }

private:
    std::function<QColor()> m_color;
};

// For labels inside a clickable row: with mouse events passing through, a click on the text
// reaches the row underneath. Returns the label so that the call can wrap makeText.
QLabel* passive(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The amounts and the fixed captions are short: they stay on one line, which also spares the layout
// working out their height for each width. A caption of the user's (an account's name) may wrap.
QHBoxLayout* sumRow(const QString& caption, const QString& key, const QString& amount,
                    TextStyle style = TextStyle::bodyLarge, bool wrapCaption = false) {
    // The labels are made without a parent. Qt gives them one when the row is added to a layout
    // that already sits on a widget, as the callers do with a card's layout.
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QLabel* name = passive(makeText(caption, style));
    name->setWordWrap(wrapCaption);
    row->addWidget(name, 1);
    QLabel* value = passive(makeText(amount, style));
    value->setObjectName(key);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value, 0);
    return row;
}

// A MoneySum may hold no value, as the check in categoryBlock shows, so the difference goes
// through sumMinus and not through a plain minus.
QString totalText(const AnalyticsBucket& bucket, const QString& currency) {
    return formatMoneySum(sumMinus(bucket.incomeMinor, bucket.expenseMinor), currency);
}

// The positions rely on dates written as year-month-day: for "2026-10-05" mid(8, 2) is "05" and
// mid(5, 2) is "10", so a day is labelled "05" and a week starting then "05.10". A month gets the
// first three letters of its name.
QString axisLabelOf(AnalyticsMode mode, const AnalyticsBucket& bucket) {
    switch (mode) {
    case AnalyticsMode::days:
        return bucket.key.mid(8, 2);
    case AnalyticsMode::weeks:
        return bucket.from.mid(8, 2) + QLatin1Char('.') + bucket.from.mid(5, 2);
    case AnalyticsMode::months:
        return analyticsMonthName(bucket.key).left(3);
    }
    // Reached only by a mode outside the three cases.
    return bucket.key;
}

} // namespace

// Builds the parts that stay for the life of the screen; the figures come later through refresh.
// The order matters towards the end: the lists, the slots and the state view must exist before the
// watcher, whose callback uses them all.
AnalyticsScreen::AnalyticsScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Аналитика")), m_providers(args.providers), m_router(args.router) {
    setObjectName(QStringLiteral("analytics-screen"));
    scrollArea()->setObjectName(QStringLiteral("analytics-list"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QLabel* intro = makeText(QStringLiteral("Доходы и расходы по дням, неделям и месяцам."));
    setMuted(intro);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_modes = new SegmentedSwitch;
    m_modes->setObjectName(QStringLiteral("analytics-mode"));
    m_modes->addSegment(QStringLiteral("analytics-mode-days"), QStringLiteral("Дни"), QStringLiteral("days"));
    m_modes->addSegment(QStringLiteral("analytics-mode-weeks"), QStringLiteral("Недели"),
                        QStringLiteral("weeks"));
    m_modes->addSegment(QStringLiteral("analytics-mode-months"), QStringLiteral("Месяцы"),
                        QStringLiteral("months"));
    // Set before the signal is connected, so it can't lead to chooseMode. The value has to agree
    // with the starting value of m_mode, or the switch would show another mode than the one
    // computed.
    m_modes->setValue(QStringLiteral("days"));
    connect(m_modes, &SegmentedSwitch::chosen, this, [this](const QString& value) {
        // Any value other than "months" and "weeks" counts as days.
        chooseMode(value == QLatin1String("months")  ? AnalyticsMode::months
                   : value == QLatin1String("weeks") ? AnalyticsMode::weeks
                                                     : AnalyticsMode::days);
    });
    column->addWidget(m_modes, 0, Qt::AlignLeft);

    m_range = makeText({}, TextStyle::titleMedium);
    m_range->setObjectName(QStringLiteral("analytics-range"));
    column->addWidget(m_range);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    m_from = new CalendarDayField(QStringLiteral("С"), QStringLiteral("analytics-from"));
    m_from->setHintText(QStringLiteral("01.10.2026"));
    m_to = new CalendarDayField(QStringLiteral("По"), QStringLiteral("analytics-to"));
    m_to->setHintText(QStringLiteral("31.10.2026"));
    for (CalendarDayField* field : {m_from, m_to}) {
        field->setClearable(true);
        field->setClock(&m_providers.clock());
        connect(field, &CalendarDayField::dayChanged, this, &AnalyticsScreen::periodEdited);
        fields->addWidget(field, 1);
    }
    column->addLayout(fields);
    m_error = makeErrorText();
    m_error->setObjectName(QStringLiteral("analytics-period-error"));
    m_error->hide();
    column->addWidget(m_error);

    m_currencies = new MenuBox;
    m_currencies->setObjectName(QStringLiteral("analytics-currency"));
    m_currencies->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_currencies->hide();
    // `activated` is sent for a choice by the user and not for setCurrentIndex, so refilling the
    // menu in render doesn't start another refresh.
    connect(m_currencies, &QComboBox::activated, this, &AnalyticsScreen::chooseCurrency);
    column->addWidget(m_currencies, 0, Qt::AlignLeft);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(6);
    legend->addWidget(new Dot([] { return currentColorScheme().error; }));
    legend->addWidget(makeText(QStringLiteral("Расходы"), TextStyle::bodyMedium));
    legend->addSpacing(16);
    legend->addWidget(new Dot([] { return currentColorScheme().primary; }));
    legend->addWidget(makeText(QStringLiteral("Доходы"), TextStyle::bodyMedium));
    legend->addStretch(1);
    column->addLayout(legend);

    m_chart = new AnalyticsBarChart;
    column->addWidget(m_chart);

    m_figuresHost = new QWidget;
    auto* host = new QVBoxLayout(m_figuresHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(16);
    // The loop variable is a reference to the pointer, so the array itself is filled. The array's
    // order is the order on the screen, and a Slot value is the index into it. A hidden holder
    // takes up neither room nor spacing in the layout.
    for (QWidget*& holder : m_slots) {
        holder = new QWidget;
        auto* blocks = new QVBoxLayout(holder);
        blocks->setContentsMargins(0, 0, 0, 0);
        blocks->setSpacing(16);
        holder->hide();
        host->addWidget(holder);
    }
    column->addWidget(m_figuresHost);
    column->addStretch(1);
    makeLists();

    m_state = new AsyncStateView(content);
    body()->addWidget(m_state, 1);
    // Coming back on another day, or staying past midnight, works from that day's balances and default
    // period.
    m_ledgerWatch = new FamilyWatcher<QString, AnalyticsLedger>(
        m_providers.clock(), m_providers.analyticsLedgerProvider, [](const QString& today) { return today; },
        this);
    // The callback ignores its argument, as refresh reads the watcher itself and so can serve the
    // controls as well.
    m_ledgerWatch->onChange([this](const AsyncValue<AnalyticsLedger>&) { refresh(); });
}

// The single way from the controls and the ledger to new figures. It brings the date fields and
// the error text up to date first, so they're right even while the ledger is loading, then settles
// the choice, and starts a computation only if the choice or the ledger has changed.
void AnalyticsScreen::refresh() {
    // A control may signal while the constructor is still running, before there is a watcher to
    // read.
    if (!m_ledgerWatch)
        return;
    m_today = m_ledgerWatch->today();
    const AnalyticsRange defaults = defaultAnalyticsRange(m_mode, m_today);
    // Only a change of mode writes the default period into the date fields. A refresh for another
    // reason, such as a new ledger, leaves what the user has entered there.
    if (m_lastMode != m_mode) {
        m_lastMode = m_mode;
        m_fromText = defaults.from;
        m_toText = defaults.to;
        m_from->setValue(m_fromText);
        m_to->setValue(m_toText);
    }
    m_error->setText(m_periodError.value_or(QString()));
    m_error->setVisible(m_periodError.has_value());

    const auto& state = m_ledgerWatch->read();
    // Data comes before an error: a state that holds both goes on to the figures, and the failure
    // is shown only when there is nothing to compute from.
    if (!state.hasData()) {
        if (state.hasError())
            m_state->showFailure(state.error);
        else
            m_state->showLoading();
        return;
    }

    // The custom period applies only when the flag and both its ends are set; otherwise the
    // default range of the mode and day is used. An incomplete or rejected entry changes none of
    // the three, so the last accepted period stays in force.
    const bool custom = m_custom && m_customFrom && m_customTo;
    const AnalyticsChoice choice{m_mode,
                                 custom ? *m_customFrom : defaults.from,
                                 custom ? *m_customTo : defaults.to,
                                 m_wantedCurrency,
                                 m_selectedMonth,
                                 m_today};
    const AnalyticsLedger& ledger = *state.data;
    // Compares identities and not contents: isSharedWith asks whether two lists use the same data
    // block, which costs nothing on a large ledger. Equal lists in separate blocks count as
    // different, and the price is just one more computation. A snapshot that has been freed locks
    // to null and so doesn't match a live one.
    const bool sameLedger = m_ledger && m_ledger->entries.isSharedWith(ledger.entries) &&
                            m_ledger->deposits.isSharedWith(ledger.deposits) &&
                            m_ledgerSnapshot.lock() == ledger.snapshot;
    if (sameLedger && choice == m_choice) {
        // Nothing new to compute. If the latest view has arrived, it is drawn again and the state
        // view returns to the content; if it is still being computed, its own completion will do
        // both.
        if (m_viewShown == m_viewAsked) {
            render();
            m_state->showContent();
        }
        return;
    }
    // The snapshot is only recognised, not held: a hidden screen must not keep an old ledger alive
    // after a write.
    m_ledger = ledger;
    // m_ledger is a copy, so dropping the snapshot here leaves the watcher's ledger as it is. The
    // weak reference on the next line is enough for the comparison above.
    m_ledger->snapshot.reset();
    m_ledgerSnapshot = ledger.snapshot;
    m_choice = choice;
    // Counts the computations started, not the calls of refresh.
    ++m_computations;
    // The figures of a large ledger take a while: they are worked out off the window thread, and the
    // figures shown stay until the new ones arrive.
    const quint64 asked = ++m_viewAsked;
    // The first request has number 1, so 0 means that no view has been shown yet. Later requests
    // leave the old figures in place and show no loading state.
    if (m_viewShown == 0)
        m_state->showLoading();
    // The worker gets copies of the ledger and the choice and touches no member of the screen. Its
    // copy of the ledger still carries the snapshot, which therefore lives at least until the
    // computation ends.
    whenFinished(
        QtConcurrent::run([ledger, choice] { return analyticsView(ledger, choice); }), this,
        [this, asked](const AnalyticsView& view) {
            // If the user changes the mode twice in a row, requests 1 and 2 both run. When 1
            // finishes, m_viewAsked is already 2, so its view is dropped, in whichever order the
            // two finish.
            if (asked != m_viewAsked)
                return;
            m_view = view;
            m_viewShown = asked;
            // Sent before render, so a listener runs while the widgets still show the former
            // figures.
            emit viewTaken();
            render();
            m_state->showContent();
        },
        [this, asked](const std::exception_ptr& error) {
            // A failure counts only for the newest request; an outdated one mustn't cover the
            // figures of a later choice.
            if (asked == m_viewAsked)
                m_state->showFailure(error);
        });
}

// Choosing the current mode again does nothing and so keeps a custom period. A real change drops
// the period along with its error, because the permitted length depends on the mode; refresh then
// notices the new mode and writes its default dates into the fields.
void AnalyticsScreen::chooseMode(AnalyticsMode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_custom = false;
    m_customFrom.reset();
    m_customTo.reset();
    m_periodError.reset();
    resetPages();
    refresh();
}

void AnalyticsScreen::chooseCurrency(int index) {
    // The item's text is the sign and the code together, its data the code alone. This is the
    // wanted currency; the one in use is report.currency, which render selects in the menu.
    m_wantedCurrency = m_currencies->itemData(index).toString();
    resetPages();
    refresh();
}

// Takes over both dates as soon as either changes. Only a complete and accepted pair becomes the
// custom period.
void AnalyticsScreen::periodEdited() {
    m_fromText = m_from->value().value_or(QString());
    m_toText = m_to->value().value_or(QString());
    // With one end cleared there's no period to judge, so the error goes but the figures stay.
    // After 01.10–31.10 was accepted, clearing the end leaves October on show until a new end is
    // entered.
    if (m_fromText.isEmpty() || m_toText.isEmpty()) {
        m_periodError.reset();
    } else if (const auto problem = analyticsPeriodProblem(m_fromText, m_toText, m_mode)) {
        if (*problem == AnalyticsPeriodProblem::endBeforeStart)
            m_periodError = QStringLiteral("Дата конца раньше даты начала");
        else if (m_mode == AnalyticsMode::months)
            m_periodError = QStringLiteral("Период не длиннее трёх лет");
        else
            m_periodError = QStringLiteral("Период не длиннее года");
    } else {
        // The sole place where a custom period comes into force. All pages go back to the first,
        // since the new period has other records.
        m_custom = true;
        m_customFrom = m_fromText;
        m_customTo = m_toText;
        m_periodError.reset();
        resetPages();
    }
    // Needed after a rejected entry too, because refresh is what shows or hides the error text.
    // The choice is then unchanged, so nothing is computed again.
    refresh();
}

// Moves from the month of the view on show by -1 or 1. With 12 buckets and index 11, a step of 1
// gives 12 and is turned down; the arrows are disabled at the ends as well.
void AnalyticsScreen::moveMonth(int step) {
    if (!m_view.monthIndex)
        return;
    const qsizetype index = *m_view.monthIndex + step;
    if (index < 0 || index >= m_view.report.buckets.size())
        return;
    // The month is remembered by its key and not by its position, so it can still be found when
    // another period shifts the positions. Only the month's two lists return to their first page,
    // as the period's lists don't depend on the month.
    m_selectedMonth = m_view.report.buckets[index].key;
    m_lists[static_cast<size_t>(monthExpensePage)].list->setPage(0);
    m_lists[static_cast<size_t>(monthIncomePage)].list->setPage(0);
    refresh();
}

// Makes the five paged lists once. A Page value is the index into m_lists, so the order of the
// rows in this table has no effect; the text names the page bar.
void AnalyticsScreen::makeLists() {
    const std::array<std::pair<Page, QString>, 5> keys{{
        {bucketPage, QStringLiteral("analytics-bucket-pages")},
        {periodExpensePage, QStringLiteral("analytics-share-expense-pages")},
        {periodIncomePage, QStringLiteral("analytics-share-income-pages")},
        {monthExpensePage, QStringLiteral("analytics-month-expense-pages")},
        {monthIncomePage, QStringLiteral("analytics-month-income-pages")},
    }};
    for (const auto& [page, key] : keys) {
        PagedBlock& block = m_lists[static_cast<size_t>(page)];
        // Parented to the screen and hidden for now. categoryBlock moves a box into its card and
        // bucketCards hands its box to a slot when there is something to show.
        block.box = new QWidget(this);
        block.box->hide();
        auto* column = new QVBoxLayout(block.box);
        column->setContentsMargins(0, 0, 0, 0);
        auto* lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        // The buckets are cards apart; a category's lines sit close in their card.
        const int spacing = page == bucketPage ? 10 : 4;
        column->setSpacing(spacing);
        lines->setSpacing(spacing);
        column->addLayout(lines);
        block.list = new PagedCardList(lines, nullptr, key, block.box);
        column->addWidget(block.list->pageBar());
        // A page turn needs neither the ledger nor a computation: m_view holds all records of the
        // period, and render picks the page from them.
        connect(block.list, &PagedCardList::pageChanged, this, &AnalyticsScreen::render);
    }
}

void AnalyticsScreen::resetPages() {
    for (const PagedBlock& block : m_lists)
        block.list->setPage(0);
}

void AnalyticsScreen::open(const QString& location) {
    m_router.go(location);
}

// Draws m_view. The range, the currency menu and the chart are updated at once, the blocks below
// in queued steps. It needs m_choice to be set, which refresh does before it asks for the first
// view.
void AnalyticsScreen::render() {
    const AnalyticsReport& report = m_view.report;
    const AnalyticsChoice& choice = *m_choice;
    m_range->setText(analyticsRangeText(choice.from, choice.to));

    // Clearing and refilling moves the current index several times; with signals blocked none of
    // these moves gets out.
    m_currencies->blockSignals(true);
    m_currencies->clear();
    for (const QString& code : report.currencies)
        m_currencies->addItem(currencyByCode(code).sign + QLatin1Char(' ') + code, code);
    // A currency that isn't in the list gives -1, which leaves the menu without a selection.
    m_currencies->setCurrentIndex(int(report.currencies.indexOf(report.currency)));
    m_currencies->blockSignals(false);
    m_currencies->setVisible(report.currencies.size() >= 2);

    // A ledger without operations in the period shows its empty text, not a chart of empty axes.
    QList<ChartBucket> bars;
    for (const AnalyticsBucket& bucket : report.buckets)
        bars.append({axisLabelOf(m_mode, bucket), analyticsBucketLabel(m_mode, bucket), bucket.expenseMinor,
                     bucket.incomeMinor});
    m_chart->setBuckets(bars, report.currency);
    m_chart->setVisible(!report.buckets.isEmpty() && !report.isEmpty());

    // The figures below the chart are made anew but for the lines, cards and pies that show just what
    // they showed before: those stay as they are.
    // Block by block, each in its own turn of the event loop, so that the window answers in between; a
    // block shows its old figures until its turn. A newer render drops the turns left of this one.
    const quint64 run = ++m_renderRun;
    // The steps capture only `this` and read m_view when they run. That is consistent because a
    // new view is stored and render called in the same turn of the event loop, so no step of an
    // older run can come in between.
    QList<std::function<void()>> steps;
    steps.append([this] {
        fillSlot(expenseSlot,
                 {categoryBlock(QStringLiteral("Расходы"), QStringLiteral("analytics-share-expense"),
                                m_view.expenses, periodExpensePage, m_choice->from, m_choice->to, expenseType,
                                false)});
    });
    steps.append([this] {
        fillSlot(
            incomeSlot,
            {categoryBlock(QStringLiteral("Доходы"), QStringLiteral("analytics-share-income"), m_view.incomes,
                           periodIncomePage, m_choice->from, m_choice->to, incomeType, false),
             depositBlock()});
    });
    steps.append([this] {
        // Without a selected month the slot is given nothing, which makes fillSlot hide it.
        if (!m_view.monthIndex) {
            fillSlot(monthExpenseSlot, {});
            return;
        }
        const AnalyticsBucket month = m_view.report.buckets[*m_view.monthIndex];
        fillSlot(monthExpenseSlot, {monthHeader(), categoryBlock(QStringLiteral("Расходы"),
                                                                 QStringLiteral("analytics-month-expense"),
                                                                 m_view.monthExpenses, monthExpensePage,
                                                                 month.from, month.to, expenseType, true)});
    });
    steps.append([this] {
        if (!m_view.monthIndex) {
            fillSlot(monthIncomeSlot, {});
            return;
        }
        const AnalyticsBucket month = m_view.report.buckets[*m_view.monthIndex];
        fillSlot(
            monthIncomeSlot,
            {categoryBlock(QStringLiteral("Доходы"), QStringLiteral("analytics-month-income"),
                           m_view.monthIncomes, monthIncomePage, month.from, month.to, incomeType, true)});
    });
    steps.append([this] {
        fillSlot(bucketSlot, {bucketCards()});
        // The period's totals come last: once they show the period's, so does every block.
        QList<QWidget*> widgets;
        // An empty period gets the text above its totals card, which then still names the range.
        if (m_view.report.isEmpty()) {
            QLabel* empty = makeText(QStringLiteral("За этот период операций нет"), TextStyle::bodyLarge);
            empty->setObjectName(QStringLiteral("analytics-empty"));
            setMuted(empty);
            widgets.append(empty);
        }
        widgets.append(periodCard());
        fillSlot(summarySlot, widgets);
    });
    // Starts at 5 and goes down by one after each step; 0 means that every block shows the current
    // view.
    m_stepsLeft = int(steps.size());
    runSteps(run, steps);
}

// Runs one step and leaves the rest to a later turn of the event loop. The first step runs within
// render itself.
void AnalyticsScreen::runSteps(quint64 run, QList<std::function<void()>> steps) {
    // If run 3 has done two of its steps when render starts run 4, the timer of run 3 finds 3 != 4
    // and its remaining steps are dropped.
    if (run != m_renderRun || steps.isEmpty())
        return;
    const std::function<void()> step = steps.takeFirst();
    step();
    m_stepsLeft = int(steps.size());
    // The screen is the timer's context object, so Qt drops the call if the screen is destroyed
    // first.
    if (!steps.isEmpty())
        QTimer::singleShot(0, this, [this, run, steps = std::move(steps)] { runSteps(run, steps); });
}

// Makes the slot show exactly the given widgets in the given order. A new widget comes without a
// parent and belongs to the holder once it's in the layout; one that was there before may be
// passed again.
void AnalyticsScreen::fillSlot(Slot slot, const QList<QWidget*>& widgets) {
    QWidget* holder = m_slots[static_cast<size_t>(slot)];
    // Painting is off for the whole screen and not just for the holder, since a block that changes
    // its height moves those below it too.
    setUpdatesEnabled(false);
    // The kept cards and the bucket list stay where they are; the rest of the old block goes.
    const QList<QWidget*> old = holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* widget : old) {
        if (widgets.contains(widget))
            continue;
        // deleteLater acts only once control is back in the event loop. Hiding the widget takes it
        // out of the layout's reckoning right away, so old and new never stand side by side.
        widget->hide();
        // A kept card is only hidden: m_categoryCards still points to it, and deleting it would
        // take the paged list inside along.
        if (!widget->property("analyticsKept").toBool())
            widget->deleteLater();
    }
    for (QWidget* widget : widgets) {
        // Taking the widget out and adding it at the end brings the layout into the order of the
        // list, also for widgets that were already there.
        holder->layout()->removeWidget(widget);
        holder->layout()->addWidget(widget);
        widget->show();
    }
    holder->setVisible(!widgets.isEmpty());
    setUpdatesEnabled(true);
}

// Joins the parts with a control character that ordinary names don't contain. Without a separator
// {"a", "bc"} and {"ab", "c"} would give the same key, and one record could get the other's card.
QString AnalyticsScreen::keptKey(const QStringList& parts) {
    return parts.join(QChar(0x1f));
}

// Shows one page of records and reuses each card whose look is unchanged. lookOf must cover
// everything that makeCard puts on the card or into its click handler, and must differ from record
// to record, since two equal looks would share one card. Both callers meet this by putting the
// record's id or key first.
template <typename T, typename LookOf, typename MakeCard>
void AnalyticsScreen::showKeptPage(Page page, const QList<T>& records, LookOf lookOf, MakeCard makeCard) {
    const PagedBlock& paged = m_lists[static_cast<size_t>(page)];
    const RecordPage<T> shown = paged.list->pageOf(records);
    // Moves the cards of the last render out and leaves an empty map, which the callback below
    // fills with the cards of this page alone.
    QHash<QString, QPointer<QWidget>> before = std::exchange(m_keptCards[static_cast<size_t>(page)], {});
    QStringList looks;
    looks.reserve(shown.records.size());
    for (const T& record : shown.records)
        looks.append(lookOf(record));
    // The cards that are not handed back go at once: the list would take them from their parent first,
    // and a widget given another parent, or none, is styled again with all inside it.
    for (auto it = before.begin(); it != before.end();)
        if (!looks.contains(it.key())) {
            // The map holds QPointers: a card that has already been destroyed reads as null, and
            // deleting null does nothing.
            delete it.value().data();
            it = before.erase(it);
        } else {
            ++it;
        }
    QHash<QString, QPointer<QWidget>>& kept = m_keptCards[static_cast<size_t>(page)];
    // Walks through `looks` in step with the callback, which relies on showPage calling it once
    // for each record, in order.
    qsizetype index = 0;
    paged.list->showPage(shown, [&](const T& record) {
        const QString& look = looks[index++];
        // A look not seen before, or a card destroyed meanwhile, gives null here, and the card is
        // made.
        QWidget* card = before.value(look);
        if (!card)
            card = makeCard(record);
        kept.insert(look, card);
        return card;
    });
}

// Made anew for each render, as the summary slot keeps nothing. The total is income minus expense:
// 500 and 200 give 300.
QWidget* AnalyticsScreen::periodCard() const {
    const AnalyticsReport& report = m_view.report;
    auto* card = new Card(nullptr, 16);
    card->body()->setSpacing(8);
    card->body()->addWidget(
        makeText(analyticsRangeText(m_choice->from, m_choice->to), TextStyle::titleMedium));
    card->body()->addLayout(sumRow(QStringLiteral("Доходы"), QStringLiteral("analytics-period-income"),
                                   formatMoneySum(report.incomeMinor(), report.currency)));
    card->body()->addLayout(sumRow(QStringLiteral("Расходы"), QStringLiteral("analytics-period-expense"),
                                   formatMoneySum(report.expenseMinor(), report.currency)));
    card->body()->addLayout(
        sumRow(QStringLiteral("Итог"), QStringLiteral("analytics-period-total"),
               formatMoneySum(sumMinus(report.incomeMinor(), report.expenseMinor()), report.currency),
               TextStyle::titleSmall));
    return card;
}

// Brings the card of one category list up to date and returns it; the same card comes back on each
// call for a page. It settles the pie first, then the text for an empty list, then the lines. The
// month's blocks have a pie and coloured dots, the period's blocks neither.
QWidget* AnalyticsScreen::categoryBlock(const QString& title, const QString& prefix,
                                        const QList<CategoryAmount>& amounts, Page page, const QString& from,
                                        const QString& to, const QString& type, bool withPie) {
    const QString& currency = m_view.report.currency;
    // The card stays from render to render with its paged list in it: a widget that moves to another
    // parent is styled again, and with it every line inside.
    CategoryCard& block = m_categoryCards[static_cast<size_t>(page)];
    // Title and object names are set on the first call only, so a given page must be called with
    // the same title and prefix each time.
    if (!block.card) {
        block.card = new Card(nullptr, 16);
        // Tells fillSlot to hide this card and not delete it when it is left out of the slot.
        block.card->setProperty("analyticsKept", true);
        block.card->body()->setSpacing(4);
        block.card->body()->addWidget(makeText(title, TextStyle::titleMedium));
        block.empty = makeText(QStringLiteral("Доля ") + formatCategoryShare(0));
        block.empty->setObjectName(prefix + QStringLiteral("-empty"));
        setMuted(block.empty);
        block.card->body()->addWidget(block.empty);
        const PagedBlock& paged = m_lists[static_cast<size_t>(page)];
        block.card->body()->addWidget(paged.box);
    }
    Card* card = block.card;

    // Sections for the categories above 0, in list order; the lines share their colours.
    QList<CategoryAmount> sections;
    // A sum without a value gets a section too; only a known sum of 0 or less is left out. From no
    // value, 0 and 300 come two sections at positions 0 and 1, and the line with 0 has no dot.
    for (const CategoryAmount& amount : amounts)
        if (!amount.amountMinor || *amount.amountMinor > 0)
            sections.append(amount);
    // Stays empty when there is to be no pie, so the two checks below cover all cases: a pie that
    // differs or is no longer wanted goes, and a missing one is made. A page turn leaves the look
    // as it was, and the pie with it.
    QString pieLook;
    if (withPie && !sections.isEmpty()) {
        QStringList parts{currency};
        for (const CategoryAmount& section : sections)
            parts << section.categoryId << section.name << formatMoneySum(section.amountMinor, currency);
        pieLook = keptKey(parts);
    }
    if (block.pie && pieLook != block.pieLook) {
        delete block.pie; // at once: given no parent first, it would be styled again
        block.pie = nullptr;
    }
    if (!pieLook.isEmpty() && !block.pie) {
        block.pie = makeMonthPie(sections, currency);
        block.pie->setObjectName(prefix + QStringLiteral("-chart"));
        // Position 1 is directly under the title.
        card->body()->insertWidget(1, block.pie);
    }
    block.pieLook = pieLook;

    block.empty->setVisible(amounts.isEmpty());
    // The box may still hold the lines of an earlier view, so it has to be hidden; only the title
    // and the text for an empty list remain.
    if (amounts.isEmpty()) {
        m_lists[static_cast<size_t>(page)].box->hide();
        return card;
    }

    // The total is taken over all categories and not over the page, so the shares on a second page
    // still refer to the whole.
    const MoneySum total = categoryTotal(amounts);
    const auto figureOf = [&](const CategoryAmount& amount) {
        return formatMoneySum(amount.amountMinor, currency) + QStringLiteral(" · ") +
               formatCategoryShare(categoryShare(amount.amountMinor, total));
    };
    // The index of the category's pie section, or -1 for a line without a dot, which in the
    // period's blocks is every line.
    const auto positionOf = [&](const CategoryAmount& amount) {
        return withPie ? sections.indexOf(amount) : qsizetype(-1);
    };
    // The dates, the type and the currency can't be seen on the line, but its click handler holds
    // them. Without them in the key, a line with the same figures in another period would be
    // reused and open the old period's operations.
    const auto lookOf = [&](const CategoryAmount& amount) {
        return keptKey({amount.categoryId, amount.name, figureOf(amount), QString::number(positionOf(amount)),
                        from, to, type, currency});
    };
    showKeptPage(page, amounts, lookOf, [&](const CategoryAmount& amount) -> QWidget* {
        const qsizetype position = positionOf(amount);
        const QString figureText = figureOf(amount);
        auto* line = new TapRow;
        line->setObjectName(prefix + QLatin1Char('-') + amount.categoryId);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(10);
        if (withPie) {
            if (position >= 0) {
                // The same position picks the colour of the pie section, so the dot and its
                // section match.
                const QColor color = monthPieColor(position);
                row->addWidget(new Dot([color] { return color; }), 0, Qt::AlignVCenter);
            }
        }
        QLabel* name = passive(makeText(amount.name, TextStyle::bodyLarge));
        name->setWordWrap(true);
        row->addWidget(name, 1);
        QLabel* figure = passive(makeText(figureText, TextStyle::bodyLarge));
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figure->setWordWrap(false);
        row->addWidget(figure);
        const QString categoryId = amount.categoryId;
        // The share counts one currency, so the list it opens shows that currency only.
        connect(line, &QAbstractButton::clicked, this, [this, from, to, type, categoryId, currency] {
            open(operationsFilterLocation(from, to, type, categoryId, currency));
        });
        return line;
    });
    m_lists[static_cast<size_t>(page)].box->show();
    return card;
}

// Shows the deposits' movements in the report's currency, followed by a balance for each deposit.
// The names come from the user, so these rows may wrap. The divider appears only if there are
// balances below it.
QWidget* AnalyticsScreen::depositBlock() const {
    const DepositPeriod& deposits = m_view.deposits;
    const QString& currency = m_view.report.currency;
    auto* card = new Card(nullptr, 16);
    card->body()->setSpacing(8);
    card->body()->addWidget(makeText(QStringLiteral("Депозиты"), TextStyle::titleMedium));
    card->body()->addLayout(sumRow(QStringLiteral("Пополнено"), QStringLiteral("analytics-deposit-topup"),
                                   formatMoneySum(deposits.toppedUpMinor, currency)));
    card->body()->addLayout(sumRow(QStringLiteral("Снято"), QStringLiteral("analytics-deposit-withdraw"),
                                   formatMoneySum(deposits.withdrawnMinor, currency)));
    card->body()->addLayout(sumRow(QStringLiteral("Прочие доходы"), QStringLiteral("analytics-deposit-other"),
                                   formatMoneySum(deposits.otherIncomeMinor, currency)));
    if (!deposits.balances.isEmpty())
        card->body()->addWidget(new Divider);
    for (const DepositBalanceLine& line : deposits.balances)
        card->body()->addLayout(
            sumRow(line.name, QStringLiteral("analytics-deposit-balance-") + line.accountId,
                   formatAccountMoney(line.balanceMinor, currency), TextStyle::bodyLarge, true));
    return card;
}

// Requires m_view.monthIndex to hold a value; the step in render checks this first. The header is
// made anew each time, so its arrows fit the month on show.
QWidget* AnalyticsScreen::monthHeader() {
    const qsizetype index = *m_view.monthIndex;
    const auto& buckets = m_view.report.buckets;
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 0);
    const auto arrow = [&](const QString& icon, const QString& tip, const QString& key, int step) {
        QToolButton* button = makeIconButton(icon, tip);
        button->setObjectName(key);
        button->setAccessibleName(tip);
        // At index 0 the step of -1 gives -1 and the left arrow is disabled; with a single month
        // both are.
        button->setEnabled(index + step >= 0 && index + step < buckets.size());
        connect(button, &QToolButton::clicked, this, [this, step] { moveMonth(step); });
        return button;
    };
    row->addWidget(arrow(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий месяц"),
                         QStringLiteral("analytics-month-prev"), -1));
    QLabel* title =
        makeText(QStringLiteral("Итог месяца ") + analyticsBucketLabel(AnalyticsMode::months, buckets[index]),
                 TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("analytics-month-title"));
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    row->addWidget(arrow(QStringLiteral("chevron_right"), QStringLiteral("Следующий месяц"),
                         QStringLiteral("analytics-month-next"), 1));
    return header;
}

// Fills the list of days, weeks or months and returns its box. The same box comes back each time,
// so fillSlot leaves it and its cards in place.
QWidget* AnalyticsScreen::bucketCards() {
    const AnalyticsReport& report = m_view.report;
    // Empty without a selected month. Comparing an empty optional with a key gives false, so then
    // no card is marked.
    const std::optional<QString> chosen =
        m_view.monthIndex ? std::optional(report.buckets[*m_view.monthIndex].key) : std::nullopt;
    const PagedBlock& block = m_lists[static_cast<size_t>(bucketPage)];
    // The order is label, income, expense, total; the card below takes the texts by these
    // positions.
    const auto textsOf = [&](const AnalyticsBucket& bucket) {
        return QStringList{
            analyticsBucketLabel(m_mode, bucket), formatMoneySum(bucket.incomeMinor, report.currency),
            formatMoneySum(bucket.expenseMinor, report.currency), totalText(bucket, report.currency)};
    };
    const auto lookOf = [&](const AnalyticsBucket& bucket) {
        // The mark is part of the look: moving from May to June remakes those two cards, while the
        // others on the page are kept.
        return keptKey(QStringList{bucket.key, bucket.from, bucket.to, report.currency,
                                   chosen == bucket.key ? QStringLiteral("chosen") : QString()} +
                       textsOf(bucket));
    };
    showKeptPage(bucketPage, report.buckets, lookOf, [&](const AnalyticsBucket& bucket) -> QWidget* {
        const QStringList texts = textsOf(bucket);
        const QString& label = texts[0];
        const QString& income = texts[1];
        const QString& expense = texts[2];
        const QString& total = texts[3];
        auto* card = new TapRow(TapRow::Fill::card);
        card->setObjectName(QStringLiteral("analytics-bucket-") + bucket.key);
        card->setChosen(chosen == bucket.key);
        auto* lines = new QVBoxLayout(card);
        lines->setContentsMargins(16, 12, 16, 12);
        lines->setSpacing(4);
        QLabel* title = passive(makeText(label, TextStyle::titleSmall));
        title->setWordWrap(false);
        lines->addWidget(title);
        lines->addLayout(sumRow(QStringLiteral("Доходы"), QStringLiteral("analytics-income-") + bucket.key,
                                income, TextStyle::bodyMedium));
        lines->addLayout(sumRow(QStringLiteral("Расходы"), QStringLiteral("analytics-expense-") + bucket.key,
                                expense, TextStyle::bodyMedium));
        lines->addLayout(sumRow(QStringLiteral("Итог"), QStringLiteral("analytics-total-") + bucket.key,
                                total, TextStyle::bodyMedium));
        const QString from = bucket.from;
        const QString to = bucket.to;
        const QString currency = report.currency;
        connect(card, &QAbstractButton::clicked, this, [this, from, to, currency] {
            // No type and no category: the card opens all operations of its days in the report's
            // currency.
            open(operationsFilterLocation(from, to, std::nullopt, std::nullopt, currency));
        });
        return card;
    });
    block.box->show();
    return block.box;
}

} // namespace vovavev
