#pragma once

#include "domain/account.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

#include <QList>

class QLabel;
class QVBoxLayout;

namespace vovavev {

class FittedLabel;
class AsyncStateView;
class TapCard;

// One currency: its accounts with money today and the sums in cash, in banks, in deposits and in all.
class CurrencyScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit CurrencyScreen(const ScreenArgs& args);

private:
    void refresh(const AsyncValue<QList<AccountBalance>>& state);
    QWidget* totalLine(const QString& key, const QString& label, bool large, FittedLabel** amount);

    Providers& m_providers;
    AppRouter& m_router;
    QString m_code;
    FamilyWatcher<QString, QList<AccountBalance>>* m_balances;

    AsyncStateView* m_state;
    QVBoxLayout* m_places;
    QList<TapCard*> m_cards;
    FittedLabel* m_cash = nullptr;
    FittedLabel* m_banks = nullptr;
    FittedLabel* m_deposits = nullptr;
    FittedLabel* m_total = nullptr;
};

} // namespace vovavev
