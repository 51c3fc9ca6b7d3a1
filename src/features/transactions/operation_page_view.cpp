/*
 * Draws one page of operations as day headers, each followed by its cards, in a single column.
 * showOperations() groups the records by day, works out which cards can stay, fills the remaining
 * places from pools that grow on demand, then hides and clears whatever is left over. Clicks come
 * out as signals carrying the day or id stored by the last fill(), and the page view passes them
 * on, so a refilled widget needs no new connections.
 */
#include "features/transactions/operation_page_view.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "features/transactions/operation_list_filter.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/fitted_label.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// The page sets the compact size of its buttons once for all of them (see OperationPageView).
QPushButton* compactButton(const QString& text, QWidget* parent) {
    return makeButton(text, ButtonStyle::text, parent);
}

} // namespace

DayHeader::DayHeader(QWidget* parent)
    : QWidget(parent), m_date(makeText({}, TextStyle::titleSmall, this)), m_deltaRow(new QHBoxLayout),
      m_add(compactButton(QStringLiteral("Добавить"), this)) {
    m_date->setWordWrap(false);
    m_deltaRow->setSpacing(12);
    // The stretch goes in before any label, so the amounts that fill() appends later sit at the
    // right, next to the button.
    m_deltaRow->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_date);
    row->addLayout(m_deltaRow, 1);
    row->addWidget(m_add);
    // m_day is read at the click, not when connecting, so a header filled again reports the day it
    // shows now.
    connect(m_add, &QPushButton::clicked, this, [this] { emit addRequested(m_day); });
}

QList<QWidget*> DayHeader::focusOrder() const {
    return {m_add};
}

// Clears the object names along with the day: a hidden header that kept them could still be found
// by name for a day that another header now shows.
void DayHeader::forget() {
    m_day.clear();
    setObjectName({});
    m_add->setObjectName({});
    for (FittedLabel* label : m_deltas)
        label->setObjectName({});
}

void DayHeader::fill(const DayGroup& group) {
    m_day = group.day;
    setObjectName(QStringLiteral("day-") + group.day);
    m_add->setObjectName(QStringLiteral("day-add-") + group.day);
    m_date->setText(formatCalendarDate(group.day));
    // Labels are created only when this day has more currencies than any day this header showed
    // before; they are not removed afterwards.
    while (m_deltas.size() < group.deltas.size()) {
        auto* label = new FittedLabel({}, this);
        // Natural width while the row has room; shrinking (never below half size) when it has not.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextStyle(label, TextStyle::bodyMedium);
        setMuted(label);
        m_deltaRow->addWidget(label);
        m_deltas.append(label);
    }
    // Runs over the labels, not the deltas, so leftovers get hidden. With three labels from an
    // earlier day and one delta now, label 0 is filled and labels 1 and 2 disappear.
    for (qsizetype i = 0; i < m_deltas.size(); ++i) {
        FittedLabel* label = m_deltas[i];
        const bool used = i < group.deltas.size();
        label->setVisible(used);
        if (!used)
            continue;
        const DayDelta& delta = group.deltas[i];
        label->setObjectName(QStringLiteral("day-delta-%1-%2").arg(group.day, delta.currencyCode));
        label->setText(formatAccountMoney(delta.amountMinor, delta.currencyCode));
    }
}

OperationCard::OperationCard(QWidget* parent)
    : QWidget(parent), m_card(new Card(this, 16)), m_title(new FittedLabel({}, m_card)),
      m_voidedMark(makeText(QStringLiteral("Аннулирована"), TextStyle::bodyMedium, m_card)),
      m_description(makeText({}, TextStyle::bodyLarge, m_card)),
      m_details(makeText({}, TextStyle::bodyMedium, m_card)),
      m_edit(compactButton(QStringLiteral("Изменить"), m_card)), m_void(compactButton({}, m_card)),
      m_repeat(compactButton(QStringLiteral("Повторить"), m_card)) {
    setTextStyle(m_title, TextStyle::titleMedium);
    setStyleProperty(m_voidedMark, "errorText", true);
    setMuted(m_details);
    m_card->layout()->setContentsMargins(20, 14, 12, 6);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 4, 0, 0);
    actions->setSpacing(4);
    actions->addStretch(1);
    actions->addWidget(m_edit);
    actions->addWidget(m_void);
    actions->addWidget(m_repeat);

    QVBoxLayout* body = m_card->body();
    body->setSpacing(4);
    body->addWidget(m_title);
    body->addWidget(m_voidedMark);
    body->addWidget(m_description);
    body->addWidget(m_details);
    body->addLayout(actions);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);

    connect(m_edit, &QPushButton::clicked, this, [this] { emit editRequested(m_shown.id); });
    // One button serves both directions: an active operation emits true (void it), a voided one
    // emits false (restore it). fill() sets the caption from the same state.
    connect(m_void, &QPushButton::clicked, this,
            [this] { emit voidRequested(m_shown.id, !m_shown.isVoided()); });
    connect(m_repeat, &QPushButton::clicked, this, [this] { emit repeatRequested(m_shown.id); });
}

QList<QWidget*> OperationCard::focusOrder() const {
    return {m_edit, m_void, m_repeat};
}

// Resetting m_shown empties operationId(), which is how showOperations() knows that the card holds
// nothing worth keeping.
void OperationCard::forget() {
    m_shown = Operation();
    for (QWidget* widget : std::initializer_list<QWidget*>{this, m_edit, m_void, m_repeat})
        widget->setObjectName({});
}

// Stores a full copy of the operation, not just its id: showOperations() compares it with the new
// record to decide whether the texts below are still right.
void OperationCard::fill(const Operation& operation) {
    m_shown = operation;
    const bool voided = operation.isVoided();
    setObjectName(QStringLiteral("operation-") + operation.id);
    m_edit->setObjectName(QStringLiteral("edit-") + operation.id);
    m_void->setObjectName(QStringLiteral("void-") + operation.id);
    m_repeat->setObjectName(QStringLiteral("repeat-") + operation.id);

    m_title->setText(operationTitle(operation) + QStringLiteral(" · ") +
                     formatAccountMoney(operation.amountMinor, operation.currencyCode));
    setMuted(m_title, voided);
    m_voidedMark->setVisible(voided);
    m_description->setText(operation.description);
    // A hidden label takes no room in the layout, so an operation without a description leaves no
    // gap.
    m_description->setVisible(!operation.description.isEmpty());
    m_details->setText(operationDetails(operation));
    m_void->setText(voided ? QStringLiteral("Вернуть") : QStringLiteral("Аннулировать"));
}

OperationPageView::OperationPageView(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    // Set on the parent, the style also reaches buttons of headers and cards that are created
    // later.
    setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; min-height: 20px; font-size: 15px; }"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // Keeps a short page at the top instead of spreading its widgets over the full height.
    m_column->setAlignment(Qt::AlignTop);
}

// Expects an index no greater than the pool's size, because a new header is appended at the end.
// Signals are connected only on creation, so reuse does not make them fire twice.
DayHeader* OperationPageView::headerAt(qsizetype index) {
    if (index < m_headers.size())
        return m_headers[index];
    auto* header = new DayHeader(this);
    connect(header, &DayHeader::addRequested, this, &OperationPageView::addRequested);
    m_headers.append(header);
    return header;
}

// Works like headerAt(): the index may be at most one past the last card.
OperationCard* OperationPageView::cardAt(qsizetype index) {
    if (index < m_cards.size())
        return m_cards[index];
    auto* card = new OperationCard(this);
    connect(card, &OperationCard::editRequested, this, &OperationPageView::editRequested);
    connect(card, &OperationCard::voidRequested, this, &OperationPageView::voidRequested);
    connect(card, &OperationCard::repeatRequested, this, &OperationPageView::repeatRequested);
    m_cards.append(card);
    return card;
}

// The order matters: the layout is emptied first, the cards to keep are chosen before any card is
// refilled, and the leftovers are cleared last. An empty list hides every header and card.
void OperationPageView::showOperations(const QList<Operation>& operations) {
    const QList<DayGroup> groups = groupVisibleDays(operations);
    // Showing a child lays out its parent's whole chain at once, so each card shown while the column
    // is being filled would lay out the page again. The column is switched off while it is filled and
    // laid out once at the end.
    m_column->setEnabled(false);
    // The layout items of the widgets are kept and put back in page order: an item remembers its
    // widget's measured size. Spacings are made anew.
    QHash<QWidget*, QLayoutItem*> items;
    // takeAt() hands over the item but leaves the widget a child of this view, so items must end
    // up either back in the column or deleted.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            items.insert(widget, item);
        else
            delete item;
    }
    // take() also removes the entry, so after the loops the hash holds only items of widgets that
    // are not on the page. A newly built widget has no entry and gets its item from addWidget().
    const auto put = [&](QWidget* widget) {
        if (QLayoutItem* item = items.take(widget))
            m_column->addItem(item);
        else
            m_column->addWidget(widget);
    };

    // Cards that already show an operation of the page as it is now stay as they are.
    QHash<QString, OperationCard*> unchanged;
    for (OperationCard* card : m_cards)
        if (!card->operationId().isEmpty())
            unchanged.insert(card->operationId(), card);
    // All kept cards are found before filling starts, so that no refill overwrites a card needed
    // further down. If the cards show A, B, C and the new page is X, A, B, the first two are kept
    // and X goes into the card of C.
    QSet<OperationCard*> kept;
    for (const DayGroup& group : groups)
        for (const Operation& operation : group.operations) {
            OperationCard* card = unchanged.value(operation.id);
            if (card && card->shown() == operation)
                kept.insert(card);
        }
    qsizetype spare = 0;
    // Skips kept cards and moves on after each call, so a card is not handed out twice; past the
    // end of the pool, cardAt() builds a new one.
    const auto spareCard = [&] {
        while (spare < m_cards.size() && kept.contains(m_cards[spare]))
            ++spare;
        return cardAt(spare++);
    };

    QSet<OperationCard*> used;
    // Kept cards move between pages' positions: children and keyboard order follow the page.
    QWidget* previousFocus = nullptr;
    // Raising each widget in turn makes the stacking order match the page. previousFocus carries
    // over from one widget to the next, so Tab goes from a day's add button through the three
    // buttons of its first card and on to the next card.
    const auto inOrder = [&](QWidget* widget, const QList<QWidget*>& focus) {
        widget->raise();
        for (QWidget* next : focus) {
            if (previousFocus)
                QWidget::setTabOrder(previousFocus, next);
            previousFocus = next;
        }
    };
    for (qsizetype g = 0; g < groups.size(); ++g) {
        DayHeader* header = headerAt(g);
        header->fill(groups[g]);
        if (g > 0)
            m_column->addSpacing(16);
        put(header);
        header->setVisible(true);
        inOrder(header, header->focusOrder());
        for (const Operation& operation : groups[g].operations) {
            OperationCard* card = unchanged.value(operation.id);
            // A card found by id may hold an outdated version of the operation and may already
            // have been refilled for another one, so only membership in kept counts.
            if (!card || !kept.contains(card)) {
                card = spareCard();
                card->fill(operation);
            }
            used.insert(card);
            put(card);
            card->setVisible(true);
            inOrder(card, card->focusOrder());
        }
    }
    // headerOf() searches only this many headers, which leaves out the hidden ones.
    m_shownHeaders = groups.size();
    for (qsizetype i = groups.size(); i < m_headers.size(); ++i) {
        m_headers[i]->setVisible(false);
        m_headers[i]->forget();
    }
    for (OperationCard* card : m_cards)
        if (!used.contains(card)) {
            card->setVisible(false);
            card->forget();
        }
    // Widgets left out of the page keep no item.
    qDeleteAll(items);
    // The column has to be enabled before activate(), which does nothing on a disabled layout.
    m_column->setEnabled(true);
    m_column->activate();
}

// Gives null for a day without operations on the current page, so callers have to check.
DayHeader* OperationPageView::headerOf(const QString& day) const {
    for (qsizetype i = 0; i < m_shownHeaders; ++i)
        if (m_headers[i]->day() == day)
            return m_headers[i];
    return nullptr;
}

} // namespace vovavev
