#pragma once

#include "domain/reconciliation.h"
#include "domain/week_spend.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/screen_page.h"
#include "state/async_value.h"

#include <QHash>
#include <QPointer>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class AsyncStateView;
class CalendarDayField;
class MoneyField;
class PagedCardList;
class Providers;
class TextField;
template <typename Key, typename T> class FamilyWatcher;

// One account's counted balance for the span's last day: the computed balance, the fact and comment
// fields, and the status of the stored fact.
class FactCard final : public Card {
    Q_OBJECT
public:
    FactCard(const ReconciliationLine& line, QWidget* parent);

    // The same account, day and stored fact: only the computed balance and the status can change.
    void setComputed(qint64 computedMinor);
    void setSaving(bool saving);

signals:
    // None clears the fact of the day.
    void saveRequested(const QString& accountId, std::optional<qint64> actualMinor, const QString& comment);

private:
    void save();

    ReconciliationLine m_line;
    QLabel* m_computed;
    QLabel* m_status;
    MoneyField* m_fact;
    TextField* m_comment;
    QPushButton* m_save;
    bool m_saving = false;
};

// "Сверка": computed against counted balances of every account for a day or a period, and on a Sunday
// with a fact the spending of the week that ends then.
class ReconciliationScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit ReconciliationScreen(const ScreenArgs& args);

    ReconciliationSpan span() const;

private:
    void buildControls();
    void chooseDay(const QString& day);
    void togglePeriod();
    void applyPeriod();
    void spanChanged();
    void showLines(const AsyncValue<QList<ReconciliationLine>>& state);
    void showPage();
    void showWeek();
    void saveFact(FactCard* card, const QString& accountId, std::optional<qint64> actualMinor,
                  const QString& comment);

    Providers& m_providers;
    QString m_day;
    bool m_periodMode = false;
    std::optional<QString> m_from;
    std::optional<QString> m_to;
    std::optional<QString> m_appliedFrom;
    std::optional<QString> m_appliedTo;
    QString m_periodError;

    CalendarDayField* m_dayField;
    QPushButton* m_periodButton;
    QWidget* m_periodRow;
    CalendarDayField* m_fromField;
    CalendarDayField* m_toField;
    QLabel* m_periodErrorLabel;
    QLabel* m_hint;
    AsyncStateView* m_state;
    QWidget* m_week;
    QVBoxLayout* m_cards;
    QLabel* m_noAccounts;
    PagedCardList* m_list;
    FamilyWatcher<ReconciliationSpan, QList<ReconciliationLine>>* m_lines;
    FamilyWatcher<QString, std::optional<SundayWeekView>>* m_weekView;
    QHash<QString, QPointer<FactCard>> m_shown;
    QHash<QString, ReconciliationLine> m_builtFrom;
};

} // namespace vovavev
