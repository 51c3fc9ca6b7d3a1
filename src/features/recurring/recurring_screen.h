#pragma once

#include "domain/recurring.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

class QVBoxLayout;

namespace vovavev {

class AsyncStateView;
class PageBar;
class Providers;

// "Периодические платежи": the rules with their next day, paused, skipped, changed or deleted from
// their cards. Opening the screen catches the rules up first.
class RecurringScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit RecurringScreen(const ScreenArgs& args);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void catchUp();
    void showRules();
    QWidget* makeCard(const RecurringRuleView& rule, const QString& today);
    void setActive(const RecurringRuleView& rule);
    void skip(const QString& id);
    void confirmDelete(const QString& id);
    QString today() const;

    Providers& m_providers;
    AppRouter& m_router;
    AsyncStateView* m_state;
    QVBoxLayout* m_cards;
    PageBar* m_pageBar;
    int m_page = 0;
    QString m_caughtUpOn; // the day of the last catch-up
};

} // namespace vovavev
