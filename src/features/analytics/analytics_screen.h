#pragma once

#include "domain/analytics.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

#include <QHash>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QLabel;

namespace vovavev {

class AnalyticsBarChart;
class Card;
class CalendarDayField;
class SegmentedSwitch;
class AsyncStateView;
class PagedCardList;
class MenuBox;
class ProviderBase;

// Incomes and expenses of a period by days, weeks or months in one currency: the bar chart, the
// period's totals, the categories' shares, the deposits, the month detail and one card per bucket.
// Every sum but the period's totals opens the operations list filtered to it. The page keeps only the
// user's choices; the figures are worked out again once per change of the ledger or of a choice.
class AnalyticsScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit AnalyticsScreen(const ScreenArgs& args);

    const AnalyticsView& view() const { return m_view; }
    // How many times the figures were worked out (for tests of the once-per-change rule).
    int computations() const { return m_computations; }
    // Whether blocks of the figures are still to be put on the page (they follow in the next turns of
    // the event loop).
    bool rendering() const { return m_stepsLeft > 0; }

signals:
    // A worked-out answer has become the page's figures (a stale one never does).
    void viewTaken();

private:
    enum Page { bucketPage, periodExpensePage, periodIncomePage, monthExpensePage, monthIncomePage };

    void refresh();
    void chooseMode(AnalyticsMode mode);
    void chooseCurrency(int index);
    void periodEdited();
    void moveMonth(int step);
    void makeLists();
    void resetPages();

    enum Slot { summarySlot, expenseSlot, incomeSlot, monthExpenseSlot, monthIncomeSlot, bucketSlot };

    void render();
    void runSteps(quint64 run, QList<std::function<void()>> steps);
    void fillSlot(Slot slot, const QList<QWidget*>& widgets);
    QWidget* periodCard() const;
    QWidget* categoryBlock(const QString& title, const QString& prefix, const QList<CategoryAmount>& amounts,
                           Page page, const QString& from, const QString& to, const QString& type,
                           bool withPie);
    QWidget* depositBlock() const;
    QWidget* monthHeader();
    QWidget* bucketCards();
    void open(const QString& location);
    // What a kept widget shows and does, as one text.
    static QString keptKey(const QStringList& parts);
    // The page of a paged list, its cards kept by what they show (lookOf) or made (makeCard).
    template <typename T, typename LookOf, typename MakeCard>
    void showKeptPage(Page page, const QList<T>& records, LookOf lookOf, MakeCard makeCard);

    Providers& m_providers;
    AppRouter& m_router;

    // The user's choices.
    AnalyticsMode m_mode = AnalyticsMode::days;
    QString m_fromText;
    QString m_toText;
    std::optional<QString> m_wantedCurrency;
    std::optional<QString> m_selectedMonth;
    bool m_custom = false;
    std::optional<QString> m_customFrom;
    std::optional<QString> m_customTo;
    std::optional<QString> m_periodError;
    std::optional<AnalyticsMode> m_lastMode;
    // The paged lists keep their page between renders; each lives in a box that every render moves
    // into its new card.
    struct PagedBlock {
        QWidget* box = nullptr;
        PagedCardList* list = nullptr;
    };
    std::array<PagedBlock, 5> m_lists{};
    // A category block's card, kept with its list in it; its pie goes when its sections change.
    struct CategoryCard {
        Card* card = nullptr;
        QLabel* empty = nullptr;
        QWidget* pie = nullptr;
        QString pieLook;
    };
    std::array<CategoryCard, 5> m_categoryCards{}; // by Page; none for the buckets

    // What the figures were last worked out from.
    QString m_today;
    FamilyWatcher<QString, AnalyticsLedger>* m_ledgerWatch = nullptr;
    std::optional<AnalyticsLedger> m_ledger;
    std::weak_ptr<const LedgerSnapshot> m_ledgerSnapshot; // of m_ledger, which holds none
    std::optional<AnalyticsChoice> m_choice;
    AnalyticsView m_view;
    int m_computations = 0;
    quint64 m_viewAsked = 0; // the last computation asked for
    quint64 m_viewShown = 0; // the one m_view holds (0: none yet)

    AsyncStateView* m_state;
    SegmentedSwitch* m_modes;
    QLabel* m_range;
    CalendarDayField* m_from;
    CalendarDayField* m_to;
    QLabel* m_error;
    MenuBox* m_currencies;
    AnalyticsBarChart* m_chart;
    std::array<QWidget*, 6> m_slots{}; // the holders of the blocks under the chart, in page order
    quint64 m_renderRun = 0;
    int m_stepsLeft = 0;
    // The cards each paged list shows, by what they show, for the next render to hand back.
    std::array<QHash<QString, QPointer<QWidget>>, 5> m_keptCards{};
    QWidget* m_figuresHost;
};

} // namespace vovavev
