#pragma once

#include "domain/recurring.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

namespace vovavev {

class PagedCardList;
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
    PagedCardList* m_list;
    QString m_caughtUpOn; // the day of the last catch-up
};

} // namespace vovavev
