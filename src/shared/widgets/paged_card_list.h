#pragma once

#include "domain/page_window.h"
#include "shared/widgets/async_state_view.h"
#include "state/async_value.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>

class QLabel;
class QVBoxLayout;

namespace vovavev {

class PageBar;
class ScreenPage;

// A screen's list of cards: a muted heading over the cards, one under another, in pages of
// recordPageSize with the pager under the scrolling column; in the list's place the progress while it
// is read, the failure text, or the heading alone when there is nothing to list.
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
// showPage() asks for the cards of the page's records only. A card handed back again (a screen may keep
// its cards, so that what is typed in them stays) moves to its new place; the cards not handed back are
// deleted.
class PagedCardList final : public QObject {
    Q_OBJECT
public:
    PagedCardList(ScreenPage& page, const QString& heading, const QString& pageBarKey);

    // The progress or the failure text in the list's place, and no pager, until there is data; true
    // once there is.
    template <typename T> bool showState(const AsyncValue<T>& state) {
        if (m_state->show(state))
            return true;
        hidePager();
        return false;
    }

    // Nothing to list: the heading alone, in the list's place.
    void showEmpty();

    // The current page of the records (the last one when the list has become shorter), one card each.
    template <typename T, typename MakeCard> void showPage(const QList<T>& records, MakeCard&& makeCard) {
        const RecordPage<T> page = slicePage(records, m_page);
        m_page = page.page;
        QList<QWidget*> cards;
        cards.reserve(page.records.size());
        for (const T& record : page.records)
            cards.append(makeCard(record));
        showCards(cards, page.caption(), page.total);
    }

    int page() const { return m_page; }

signals:
    // The user turned the page: show the list again.
    void pageChanged();

private:
    void hidePager();
    void showCards(const QList<QWidget*>& cards, const QString& caption, qint64 total);
    void dropCardsBut(const QList<QWidget*>& kept);

    QString m_heading;
    AsyncStateView* m_state;
    QVBoxLayout* m_cards;
    PageBar* m_pageBar;
    QList<QPointer<QWidget>> m_shown;
    int m_page = 0;
};

} // namespace vovavev
