#pragma once

#include "domain/plan_payment.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

class QPushButton;

namespace vovavev {

class AsyncStateView;
class PagedCardList;

// "Предстоящие платежи": the planned payments of a month, day by day, 50 lines a page. A line opens
// the plan on its day.
class UpcomingScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit UpcomingScreen(const ScreenArgs& args);

    const QString& month() const { return m_month; }
    void showMonth(const QString& month);

private:
    void showPage(int page);
    void show(const AsyncValue<UpcomingPage>& state);
    void showLines(const UpcomingPage& page);
    void pickMonth();

    Providers& m_providers;
    AppRouter& m_router;
    QString m_month;
    FamilyWatcher<UpcomingQuery, UpcomingPage>* m_lines = nullptr;

    QPushButton* m_monthButton;
    AsyncStateView* m_state;
    PagedCardList* m_list;
};

// "Март 2024" for "2024-03".
QString monthTitle(const QString& month);

} // namespace vovavev
