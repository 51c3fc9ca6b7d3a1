#pragma once

#include "domain/operation.h"
#include "domain/operation_query.h"
#include "features/transactions/operation_list_filter.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

class QPushButton;

namespace vovavev {

class AsyncStateView;
class OperationFilterBar;
class OperationPageView;
class PageBar;

// The operations section: the filter bar, one page of 50 operations grouped by day, the page bar.
// The filters live as long as the section keeps this screen.
class TransactionsScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit TransactionsScreen(const ScreenArgs& args);

    const OperationListFilter& filter() const { return m_filter; }
    int page() const { return m_page; }
    // Writes every operation the filters select (all pages) to a CSV file the user chooses.
    void exportCsv();
    // Asks for a statement file and opens the import page for it.
    void importStatement();

private:
    // Takes over from, to, type and category of a route once per distinct set of values.
    void takeOverRoute(const QUrlQuery& query);
    void filterEdited(const OperationListFilter& filter);
    void goToPage(int page);
    // Watches the page of the current filter (a new query when the filter or the page changed).
    void reload();
    void showPage(const AsyncValue<RecordPage<Operation>>& state);
    void showMenus();
    void jumpToToday();
    void scrollToTop();
    void scrollToTodayHeader();
    void askToVoid(const QString& id);
    void setVoided(const QString& id, bool voided);
    void writeCsv(const QString& path, const OperationSelection& selection);
    void showExportProgress(qsizetype done, qsizetype total);
    void endExport();

    Providers& m_providers;
    AppRouter& m_router;

    OperationListFilter m_filter;
    int m_page = 0;
    bool m_scrollToToday = false;
    QString m_lastRouteFilter;
    FamilyWatcher<QString, QList<AccountBalance>>* m_accounts = nullptr;
    FamilyWatcher<OperationPageQuery, RecordPage<Operation>>* m_operations = nullptr;
    QList<Operation> m_shown;
    bool m_hasShown = false;

    OperationFilterBar* m_bar;
    AsyncStateView* m_state;
    OperationPageView* m_view;
    PageBar* m_pageBar;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    bool m_choosingImport = false;
    bool m_exporting = false;
};

} // namespace vovavev
