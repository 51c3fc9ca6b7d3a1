#pragma once

#include "domain/currency_totals.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

#include <QHash>
#include <QList>
#include <QPointer>

class QPushButton;

namespace vovavev {

class AsyncStateView;
class PagedCardList;
class TapCard;

// The first section: today's totals per currency, paged by 50, and the three quick buttons. After it
// is first drawn it asks the recurring rules to catch up, once per screen.
class HomeScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit HomeScreen(const ScreenArgs& args);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh(const AsyncValue<QList<AccountBalance>>& state);
    void showRows();
    void runCatchUp();

    Providers& m_providers;
    AppRouter& m_router;
    FamilyWatcher<QString, QList<AccountBalance>>* m_balances;
    QList<CurrencyRow> m_rows;
    bool m_catchUpStarted = false;

    AsyncStateView* m_state;
    PagedCardList* m_list;
    QHash<QString, QPointer<TapCard>> m_cards;
    QList<QPushButton*> m_recordButtons;
};

} // namespace vovavev
