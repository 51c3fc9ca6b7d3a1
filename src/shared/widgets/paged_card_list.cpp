/*
 * Shows one page of cards with a pager under it and, where there is a state view, a text in place
 * of an empty list. A pager click stores the new page and emits pageChanged; the owner then
 * fetches the records and calls placeCards or showEmpty. Both first drop the old cards that are
 * not wanted again. The constructors differ in who builds the surrounding widgets, and all of them
 * finish in connectPageBar.
 */
#include "shared/widgets/paged_card_list.h"

#include "shared/widgets/page_bar.h"
#include "shared/widgets/screen_page.h"
#include "shared/widgets/text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vovavev {

PagedCardList::PagedCardList(ScreenPage& page, const QString& heading, const QString& pageBarKey)
    : QObject(&page), m_heading(heading), m_cards(new QVBoxLayout), m_pageBar(new PageBar(&page)) {
    auto* content = new QWidget(page.bodyWidget());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* headingLabel = makeText(heading, TextStyle::bodyMedium, content);
    setMuted(headingLabel);
    column->addWidget(headingLabel);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    m_state = new AsyncStateView(content, page.bodyWidget());
    page.body()->addWidget(m_state);
    // The stretch takes the spare height, so a short list stays at the top.
    page.body()->addStretch(1);

    m_pageBar->setContentsMargins(16, 0, 16, 0);
    page.footer()->addWidget(m_pageBar);
    connectPageBar(pageBarKey);
}

// Uses a card layout and a state view made by the caller; the view may be null. No heading is
// stored, so showEmpty() without a text passes an empty one.
PagedCardList::PagedCardList(QBoxLayout* cards, AsyncStateView* state, const QString& pageBarKey,
                             QWidget* parent)
    : QObject(parent), m_state(state), m_cards(cards), m_pageBar(new PageBar(parent)) {
    connectPageBar(pageBarKey);
}

// Builds the box and the state view but puts neither the view nor the pager in a layout.
PagedCardList::PagedCardList(int spacing, const QString& pageBarKey, QWidget* parent)
    : QObject(parent), m_cards(new QVBoxLayout), m_pageBar(new PageBar(parent)) {
    auto* box = new QWidget(parent);
    box->setLayout(m_cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(spacing);
    m_cards->setAlignment(Qt::AlignTop);
    m_state = new AsyncStateView(box, parent);
    connectPageBar(pageBarKey);
}

// Asks the layout for its widget, so this works with each constructor; where the cards sit in a
// nested column, it is the widget that also holds the heading.
QWidget* PagedCardList::cardsBox() const {
    return m_cards->parentWidget();
}

void PagedCardList::connectPageBar(const QString& pageBarKey) {
    if (!pageBarKey.isEmpty())
        m_pageBar->setObjectName(pageBarKey);
    m_pageBar->hide();
    connect(m_pageBar, &PageBar::pageRequested, this, [this](int index) {
        // Stored before the signal, so a handler that loads the page already sees the new index.
        m_page = index;
        emit pageChanged();
    });
}

void PagedCardList::hidePager() {
    m_pageBar->hide();
}

void PagedCardList::showEmpty() {
    showEmpty(m_heading);
}

void PagedCardList::showEmpty(const QString& text) {
    dropCardsBut({});
    m_pageBar->hide();
    if (!m_state)
        return;
    // Without a text the view goes to its content, now without cards, instead of a blank message.
    if (text.isEmpty())
        m_state->showContent();
    else
        m_state->showText(text);
}

// Takes the whole page in display order. Cards passed again are reused: taking each one out and
// appending it in turn gives the new order, so with A, B shown, passing B, C drops A and leaves B,
// C.
void PagedCardList::placeCards(const QList<QWidget*>& cards, const QString& caption, qint64 total) {
    dropCardsBut(cards);
    for (QWidget* card : cards) {
        m_cards->removeWidget(card); // a kept card moves to its place
        m_cards->addWidget(card);
        card->show();
    }
    // Refilled only now, because dropCardsBut clears the list, kept cards included.
    for (QWidget* card : cards)
        m_shown.append(card);
    // A total that fits on one page, exactly full included, needs no pager.
    m_pageBar->setVisible(total > recordPageSize);
    m_pageBar->setPage(caption, m_page, static_cast<int>(total), recordPageSize);
}

void PagedCardList::dropCardsBut(const QList<QWidget*>& kept) {
    // A card deleted elsewhere reads as null through its QPointer and is skipped.
    for (const QPointer<QWidget>& card : std::as_const(m_shown))
        if (card && !kept.contains(card.data())) {
            m_cards->removeWidget(card);
            // Out of the window at once (a new card may carry the same key), deleted once the event
            // that led here is done with it.
            card->hide();
            card->setParent(nullptr);
            card->deleteLater();
        }
    m_shown.clear();
}

} // namespace vovavev
