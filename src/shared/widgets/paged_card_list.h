#pragma once

#include "domain/page_window.h"
#include "shared/widgets/async_state_view.h"
#include "state/async_value.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>

class QBoxLayout;
class QVBoxLayout;

namespace vovavev {

class PageBar;
class ScreenPage;

// A list of cards in pages of recordPageSize with its pager, and in the list's place the progress while
// it is read, the failure text, or a text when there is nothing to list.
//
// The usual screen list is a muted heading over the cards, one under another, in the scrolling column,
// with the pager under the column:
//
//     m_list = new PagedCardList(*this, heading, QStringLiteral("rules-page-bar"));
//     connect(m_list, &PagedCardList::pageChanged, this, &RulesScreen::showRules);
//     ...
//     if (!m_list->showState(state))
//         return;
//     if (state.data->isEmpty())
//         return m_list->showEmpty();
//     m_list->showPage(*state.data, [&](const Rule& rule) { return makeCard(rule); });
//
// A screen with more around its list places the pieces itself: stateView() (the cards one under another
// in their own box) and pageBar(); or it hands over a layout of its own for the cards (and a state
// view, if the list has one of its own).
//
// The page stays across new data: a list read again shows the same page, or its last one when it has
// become shorter. showPage() asks for the cards of the page's records only. A card handed back again (a
// screen may keep its cards, so that what is typed in them stays) moves to its new place; the cards not
// handed back are deleted.
class PagedCardList final : public QObject {
    Q_OBJECT
public:
    PagedCardList(ScreenPage& page, const QString& heading, const QString& pageBarKey);
    // The cards `spacing` apart, from the top of their box.
    PagedCardList(int spacing, const QString& pageBarKey, QWidget* parent);
    // `state` may be null: the screen shows the list's progress and failure itself.
    PagedCardList(QBoxLayout* cards, AsyncStateView* state, const QString& pageBarKey, QWidget* parent);

    // The progress or the failure text in the list's place until there is data; true once there is.
    // The pager stays while another page is read, and goes with a failure.
    template <typename T> bool showState(const AsyncValue<T>& state) {
        if (m_state->show(state))
            return true;
        if (state.hasError())
            hidePager();
        return false;
    }

    // Nothing to list: the heading alone, in the list's place.
    void showEmpty();
    // Nothing to list: `text` in the list's place, or the empty place when there is no text.
    void showEmpty(const QString& text);

    // The current page of the records (the last one when the list has become shorter), one card each;
    // makeCard returns a card or a few widgets in a QList (a heading over the card).
    template <typename T, typename MakeCard> void showPage(const QList<T>& records, MakeCard&& makeCard) {
        showPage(pageOf(records), std::forward<MakeCard>(makeCard));
    }
    // A page read already (the reader clamped the page asked for).
    template <typename T, typename MakeCard> void showPage(const RecordPage<T>& page, MakeCard&& makeCard) {
        QList<QWidget*> cards;
        cards.reserve(page.records.size());
        for (const T& record : page.records)
            cards.append(makeCard(record));
        showCards(page, cards);
    }
    // The widgets of a page the screen builds whole (rows in one card, groups with headings).
    template <typename T> void showCards(const RecordPage<T>& page, const QList<QWidget*>& cards) {
        m_page = page.page;
        placeCards(cards, page.caption(), page.total);
    }
    // The current page of the records, which the list turns to.
    template <typename T> RecordPage<T> pageOf(const QList<T>& records) {
        RecordPage<T> page = slicePage(records, m_page);
        m_page = page.page;
        return page;
    }

    int page() const { return m_page; }
    // The page to show next (the first one after the query changed); no signal.
    void setPage(int page) { m_page = page; }
    PageBar* pageBar() const { return m_pageBar; }
    AsyncStateView* stateView() const { return m_state; }
    QWidget* cardsBox() const;

signals:
    // The user turned the page: show the list again.
    void pageChanged();

private:
    void connectPageBar(const QString& pageBarKey);
    void hidePager();
    void placeCards(const QList<QWidget*>& cards, const QString& caption, qint64 total);
    void dropCardsBut(const QList<QWidget*>& kept);

    QString m_heading;
    AsyncStateView* m_state = nullptr;
    QBoxLayout* m_cards;
    PageBar* m_pageBar;
    QList<QPointer<QWidget>> m_shown;
    int m_page = 0;
};

} // namespace vovavev
