/*
 * Shows the planned payments of one month, a page at a time, as clickable lines under day
 * headings. The month and the list's page number together form the query: showMonth stores the
 * month and goes back to page 0, then showPage sets the page and has the watcher take its key
 * again. Answers arrive in show, where the list handles the state first and says whether there is
 * data to build rows from. The arrows and the picker change the month through showMonth, which
 * keeps the title, the page and the query in step.
 */
#include "features/plan/upcoming_screen.h"

#include "core/calendar_date.h"
#include "data/database_provider.h"
#include "features/plan/payment_tile.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

const QStringList monthNames{QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
                             QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
                             QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
                             QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};

} // namespace

// Takes the two digits after the year: "2024-03" gives 3, so index 2, "Март", and left(4) adds
// "2024". A month part that is not a number converts to 0 and, like 13, returns the text unchanged
// instead of reading outside the table.
QString monthTitle(const QString& month) {
    const int number = month.mid(5, 2).toInt();
    if (number < 1 || number > 12)
        return month;
    return monthNames[number - 1] + u' ' + month.left(4);
}

UpcomingScreen::UpcomingScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Предстоящие платежи")), m_providers(args.providers), m_router(args.router),
      m_monthButton(makeButton({}, ButtonStyle::text)) {
    setObjectName(QStringLiteral("upcoming-screen"));

    QToolButton* previous =
        makeIconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий месяц"));
    previous->setObjectName(QStringLiteral("upcoming-prev"));
    QToolButton* next = makeIconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий месяц"));
    next->setObjectName(QStringLiteral("upcoming-next"));
    m_monthButton->setObjectName(QStringLiteral("upcoming-month"));
    setTextStyle(m_monthButton, TextStyle::titleMedium);
    // The month is read at the click, not when the connection is made, so repeated clicks keep
    // stepping from the month on show.
    connect(previous, &QToolButton::clicked, this, [this] { showMonth(shiftCalendarMonth(m_month, -1)); });
    connect(next, &QToolButton::clicked, this, [this] { showMonth(shiftCalendarMonth(m_month, 1)); });
    connect(m_monthButton, &QPushButton::clicked, this, &UpcomingScreen::pickMonth);
    auto* monthRow = new QHBoxLayout;
    monthRow->setSpacing(8);
    monthRow->addWidget(previous);
    monthRow->addStretch(1);
    monthRow->addWidget(m_monthButton);
    monthRow->addStretch(1);
    monthRow->addWidget(next);

    m_list = new PagedCardList(8, QStringLiteral("upcoming-page-bar"), this);
    m_list->cardsBox()->setObjectName(QStringLiteral("upcoming-list"));
    m_state = m_list->stateView();

    body()->setSpacing(12);
    body()->addLayout(monthRow);
    body()->addWidget(m_state, 1);

    // The rows are replaced, so the view goes back to the top; otherwise the new page would open
    // at the old scroll position.
    connect(m_list, &PagedCardList::pageChanged, this, [this] {
        showPage(m_list->page());
        scrollArea()->ensureVisible(0, 0);
    });
    auto* bottom = new PageFrame;
    bottom->body()->setContentsMargins(24, 4, 24, 12);
    bottom->body()->addWidget(m_list->pageBar());
    footer()->addWidget(bottom);

    // Comes last because it writes to the month button, sets the list's page and creates the
    // watcher, whose answers need the widgets made above.
    showMonth(todayMonthIso(m_providers.clock().now()));
}

void UpcomingScreen::showMonth(const QString& month) {
    m_month = month;
    m_monthButton->setText(monthTitle(month));
    showPage(0);
}

// The page has to be set before the watcher takes its key, since the key function reads the page
// from the list. The first call creates the watcher with month and page already in place; later
// calls keep it and only rekey.
void UpcomingScreen::showPage(int page) {
    m_list->setPage(page);
    if (m_lines) {
        m_lines->rekey();
        return;
    }
    m_lines = new FamilyWatcher<UpcomingQuery, UpcomingPage>(
        m_providers.clock(), m_providers.upcomingPaymentsProvider,
        [this](const QString&) {
            return UpcomingQuery{m_month, m_list->page()};
        },
        this);
    m_lines->onChange([this](const AsyncValue<UpcomingPage>& state) { show(state); });
}

void UpcomingScreen::show(const AsyncValue<UpcomingPage>& state) {
    // The name is put back for each state because showLines renames this same label when a month
    // is empty.
    m_state->textLabel()->setObjectName(QStringLiteral("list-message"));
    if (m_list->showState(state))
        showLines(*state.data);
}

void UpcomingScreen::showLines(const UpcomingPage& page) {
    if (page.page.total == 0) {
        m_list->showEmpty(QStringLiteral("В этом месяце платежей нет"));
        m_state->textLabel()->setObjectName(QStringLiteral("upcoming-empty"));
        return;
    }
    // The page is built whole: a day's heading over its lines.
    QList<QWidget*> rows;
    // Headings and payment lines go into one flat list in group order, so a day with two payments
    // adds three widgets.
    for (const UpcomingDayGroup& group : page.groups) {
        QLabel* heading = makeText(formatCalendarDate(group.day), TextStyle::titleSmall);
        heading->setObjectName(QStringLiteral("upcoming-day-") + group.day);
        heading->setProperty("groupHeading", true);
        heading->setContentsMargins(4, 10, 0, 0);
        rows.append(heading);
        for (const PlanPaymentLine& line : group.lines) {
            auto* row = new ListLine(line.title, {}, QStringLiteral("event"));
            // The day is part of the name, so one payment planned on two days still gives two
            // distinct names.
            row->setObjectName(QStringLiteral("upcoming-") + line.paymentId + u'-' + line.day);
            QStringList under;
            if (!line.comment.isEmpty())
                under.append(line.comment);
            under.append(paymentWhereText(line));
            row->setSubtitle(under.join(u'\n'));
            if (line.done) {
                QLabel* done = makeText(QStringLiteral("Выполнено"), TextStyle::labelLarge);
                done->setObjectName(QStringLiteral("upcoming-done-") + line.paymentId + u'-' + line.day);
                row->setTrailing(done);
                row->setIconName(QStringLiteral("event_available"));
            }
            // The day is copied into the handler: the click comes after this loop, when the
            // reference to the line is no longer usable.
            connect(row, &QAbstractButton::clicked, this,
                    [this, day = line.day] { m_router.go(QStringLiteral("/plan?day=") + day); });
            rows.append(row);
        }
    }
    m_list->showCards(page.page, rows);
}

// The picker works in days, but only the month of the choice counts: for "2024-03" it opens on 1
// March, and choosing 17 May gives "2024-05". A month that does not form a date opens the picker
// on today.
void UpcomingScreen::pickMonth() {
    const QDate first = dateFromIso(m_month + QStringLiteral("-01")).value_or(QDate::currentDate());
    auto* picker = new CalendarDayPicker(QStringLiteral("Месяц"), first, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this,
            [this, picker] { showMonth(isoDay(picker->selectedDate()).left(7)); });
    picker->open();
}

} // namespace vovavev
