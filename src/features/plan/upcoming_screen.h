#pragma once

#include "domain/plan_payment.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <QPointer>

class QPushButton;
class QVBoxLayout;

namespace vovavev {

class ListState;
class PageBar;
class ProviderBase;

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
    void refresh();
    void showLines(const UpcomingPage& page);
    void pickMonth();

    Providers& m_providers;
    AppRouter& m_router;
    QString m_month;
    int m_page = 0;
    QPointer<ProviderBase> m_source;

    QPushButton* m_monthButton;
    ListState* m_state;
    QWidget* m_list;
    QVBoxLayout* m_lines;
    PageBar* m_pageBar;
};

// "Март 2024" for "2024-03".
QString monthTitle(const QString& month);

} // namespace vovavev
