#pragma once

#include "domain/summary.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class CalendarDayField;
class AsyncStateView;
class BuildWhenShown;
class PagedCardList;
class ProviderBase;

// The incomes and expenses of one day or of a period, account by account: under each account its lines
// in time order, then the totals per account and per currency. A line opens its operation; an account's
// "Добавить" opens a new operation on it.
class SummaryScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit SummaryScreen(const ScreenArgs& args);

    // The days shown now (both the chosen day when the period is off).
    QString shownFrom() const { return m_query.from; }
    QString shownTo() const { return m_query.to; }
    int page() const;

private:
    void setDay(const QString& day);
    void togglePeriod();
    void periodEdited();
    void reload();
    void showSheet();
    void showPage();
    QWidget* totalsPanel() const;

    Providers& m_providers;
    AppRouter& m_router;

    QString m_day;
    bool m_period = false;
    std::optional<QString> m_typedFrom;
    std::optional<QString> m_typedTo;
    std::optional<QString> m_appliedFrom;
    std::optional<QString> m_appliedTo;
    std::optional<QString> m_periodError;

    SummaryQuery m_query;
    QPointer<ProviderBase> m_source;
    std::optional<SummarySheet> m_sheet;
    QList<SummarySlot> m_slots;

    CalendarDayField* m_dayField;
    QPushButton* m_periodButton;
    QWidget* m_periodRow;
    CalendarDayField* m_from;
    CalendarDayField* m_to;
    QLabel* m_error;
    AsyncStateView* m_state;
    QLabel* m_empty;
    QVBoxLayout* m_lines;
    PagedCardList* m_list;
    QVBoxLayout* m_totalsHost;
    QWidget* m_totals = nullptr;
    BuildWhenShown* m_build;
};

} // namespace vovavev
