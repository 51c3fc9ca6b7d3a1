/*
 * Runs the operation list. The filter and page number held here, together with today's date, form
 * the query of a watcher, and showPage() draws the states it reports. Filter edits, page changes
 * and the jump to today first update m_filter or m_page and then call reload(). Voiding and
 * restoring are handed to the repository as database writes, while export takes a snapshot of the
 * ledger and writes the file in the background. Adding, editing, repeating and importing lead to
 * other routes.
 */
#include "features/transactions/transactions_screen.h"

#include "core/strings.h"
#include "data/database_provider.h"
#include "data/export_files.h"
#include "data/operations_csv_file.h"
#include "data/transactions_repository.h"
#include "features/transactions/operation_filter_bar.h"
#include "features/transactions/operation_page_view.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "state/when_finished.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vovavev {

// Wires the widgets first and creates the two watchers last, because the query of m_operations is
// built from the filter and page that takeOverRoute() may set.
TransactionsScreen::TransactionsScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Операции")), m_providers(args.providers), m_router(args.router),
      m_bar(new OperationFilterBar), m_view(new OperationPageView), m_pageBar(new PageBar) {
    setObjectName(QStringLiteral("transactions-screen"));

    QPushButton* add = makeButton(QStringLiteral("Добавить"));
    add->setObjectName(QStringLiteral("operations-add"));
    connect(add, &QPushButton::clicked, this, [this] { m_router.push(QStringLiteral("/transactions/new")); });
    addAction(add);

    // Kept as a member because the button doubles as the progress display while a file is being
    // written.
    m_export = makeButton(QStringLiteral("Экспорт CSV"));
    m_export->setObjectName(QStringLiteral("operations-export"));
    m_export->setToolTip(QStringLiteral("Все операции, которые выбирают поиск и фильтры (Ctrl+E)"));
    connect(m_export, &QPushButton::clicked, this, &TransactionsScreen::exportCsv);
    addAction(m_export);
    m_import = makeButton(QStringLiteral("Импорт"));
    m_import->setObjectName(QStringLiteral("operations-import"));
    m_import->setToolTip(QStringLiteral("Выписка банка или другой программы: CSV, OFX, QIF (Ctrl+I)"));
    connect(m_import, &QPushButton::clicked, this, &TransactionsScreen::importStatement);
    addAction(m_import);
    auto* importKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    importKey->setContext(Qt::WindowShortcut);
    connect(importKey, &QShortcut::activated, this, &TransactionsScreen::importStatement);
    auto* exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportKey->setContext(Qt::WindowShortcut); // while the list is the page shown
    connect(exportKey, &QShortcut::activated, this, &TransactionsScreen::exportCsv);

    // The filter bar stays in place over the scrolling page.
    auto* top = new PageFrame;
    top->body()->setContentsMargins(24, 0, 24, 12);
    top->body()->addWidget(m_bar);
    // Position 1 puts the bar after the first item of the page's own layout and outside the
    // scrolled body. The cast relies on that layout being a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, top);
    m_bar->setClock(&m_providers.clock());
    connect(m_bar, &OperationFilterBar::filterEdited, this, &TransactionsScreen::filterEdited);
    connect(m_bar, &OperationFilterBar::todayRequested, this, &TransactionsScreen::jumpToToday);

    m_state = new AsyncStateView(m_view);
    body()->addWidget(m_state, 1);
    connect(m_view, &OperationPageView::addRequested, this,
            [this](const QString& day) { m_router.push(QStringLiteral("/transactions/new?day=") + day); });
    connect(m_view, &OperationPageView::editRequested, this,
            [this](const QString& id) { m_router.push(QStringLiteral("/transactions/") + id); });
    connect(m_view, &OperationPageView::repeatRequested, this,
            [this](const QString& id) { m_router.push(QStringLiteral("/transactions/new?repeat=") + id); });
    // Voiding asks for confirmation first; restoring is done at once.
    connect(m_view, &OperationPageView::voidRequested, this, [this](const QString& id, bool voided) {
        if (voided)
            askToVoid(id);
        else
            setVoided(id, false);
    });

    m_pageBar->setObjectName(QStringLiteral("operations-page-bar"));
    m_pageBar->hide();
    connect(m_pageBar, &PageBar::pageRequested, this, &TransactionsScreen::goToPage);
    auto* bottom = new PageFrame;
    bottom->body()->setContentsMargins(24, 0, 24, 8);
    bottom->body()->addWidget(m_pageBar);
    footer()->addWidget(bottom);

    connect(&m_providers.categoryListProvider, &ProviderBase::changed, this, &TransactionsScreen::showMenus);
    // Sets only the filter, the page and the bar. It does not reload, since m_operations does not
    // exist yet.
    takeOverRoute(args.route.query);
    m_accounts = new FamilyWatcher<QString, QList<AccountBalance>>(
        m_providers.clock(), m_providers.accountListProvider, [](const QString& today) { return today; },
        this);
    m_accounts->onChange([this](const AsyncValue<QList<AccountBalance>>&) { showMenus(); });
    // The key function reads m_page and m_filter when it is called, so both must be up to date
    // before rekey().
    m_operations = new FamilyWatcher<OperationPageQuery, RecordPage<Operation>>(
        m_providers.clock(), m_providers.operationPageProvider,
        [this](const QString& today) {
            return OperationPageQuery{m_page, selectionOf(m_filter, today)};
        },
        this);
    m_operations->onChange([this](const AsyncValue<RecordPage<Operation>>& state) { showPage(state); });
}

// Applies a route's filter only when its key differs from the last one, so the same route arriving
// again does not undo what the user has since changed in the bar.
void TransactionsScreen::takeOverRoute(const QUrlQuery& query) {
    const QString key = routeFilterKey(query);
    if (key == m_lastRouteFilter)
        return;
    // Remembered even if applyRouteFilter() then rejects the query; such a route leaves the filter
    // and page alone.
    m_lastRouteFilter = key;
    if (applyRouteFilter(m_filter, query)) {
        m_page = 0;
        m_bar->setFilter(m_filter);
    }
}

// Goes back to page 0, because the old page number belonged to a different selection and may not
// exist in the new one.
void TransactionsScreen::filterEdited(const OperationListFilter& filter) {
    m_filter = filter;
    m_page = 0;
    scrollToTop();
    reload();
}

// Keeps the filter and changes only the page; the scroll position is reset so that the new page is
// read from its start.
void TransactionsScreen::goToPage(int page) {
    m_page = page;
    scrollToTop();
    reload();
}

void TransactionsScreen::reload() {
    m_operations->rekey();
}

// Called when either accounts or categories change. Each list is checked separately, so one that
// has not loaded yet does not hold back the other.
void TransactionsScreen::showMenus() {
    const auto& accounts = m_accounts->read();
    if (accounts.hasData())
        m_bar->setAccounts(*accounts.data);
    const auto& categories = m_providers.categoryListProvider.read();
    if (categories.hasData())
        m_bar->setCategories(*categories.data);
}

// Draws a state of the page query. Data wins over everything else: a state that carries records is
// drawn even while a newer result is loading.
void TransactionsScreen::showPage(const AsyncValue<RecordPage<Operation>>& state) {
    if (!state.hasData()) {
        if (state.hasError()) {
            m_state->showFailure(state.error);
            m_pageBar->hide();
            // The failure text has replaced the list, so the next load without data must show the
            // loading state instead of counting on an old page.
            m_hasShown = false;
        } else if (!m_hasShown) {
            m_state->showLoading();
        }
        // Otherwise the previous page stays until the new one arrives, so typing does not blink.
        return;
    }
    const RecordPage<Operation>& page = *state.data;
    // The page bar is updated before the records are compared, since the total can change while
    // the records of this page stay the same.
    m_pageBar->setVisible(page.total > recordPageSize);
    m_pageBar->setPage(page.caption(), page.page, int(page.total));
    m_hasShown = true;
    if (page.records.isEmpty()) {
        m_state->showText(filterNarrows(m_filter) ? QStringLiteral("Ничего не найдено")
                                                  : QStringLiteral("Расходы, доходы и переводы."));
        // Clearing m_shown along with the view keeps the two in step; otherwise the same records
        // coming back later would look already drawn and the view would stay empty.
        m_shown.clear();
        m_view->showOperations({});
    } else {
        // Identical records are not drawn again. The view still holds them even after a failure
        // text, so showContent() is enough to bring them back.
        if (page.records != m_shown) {
            m_shown = page.records;
            m_view->showOperations(m_shown);
        }
        m_state->showContent();
    }
    // While loading is set, the data may still be that of the previous page, so the request waits
    // for the final result. It is then used up even if today has no header, so a later page does
    // not jump unexpectedly.
    if (m_scrollToToday && !state.loading) {
        m_scrollToToday = false;
        // The zero timer puts off the scroll until control returns to the event loop, after this
        // update has finished.
        if (m_view->headerOf(m_operations->today()))
            QTimer::singleShot(0, this, &TransactionsScreen::scrollToTodayHeader);
    }
}

// Today's operations may be on any page of the current selection, so the page is looked up in the
// ledger first. Selection and date are captured by value because the lookup runs on the database
// worker.
void TransactionsScreen::jumpToToday() {
    const QString today = m_operations->today();
    const OperationSelection selection = selectionOf(m_filter, today);
    whenFinished(
        m_providers.onDatabase(m_providers.ledgerStoreProvider,
                               [selection, today](LedgerStore& ledger) {
                                   return pageIndexForDay(*ledger.snapshot(), selection, today);
                               }),
        this,
        [this](int page) {
            m_page = page;
            // Set before reload(), so that the request is already in place when showPage()
            // receives the page.
            m_scrollToToday = true;
            scrollToTop();
            reload();
        },
        [this](const std::exception_ptr&) { showSnackBar(this, AsyncStateView::failureText()); });
}

void TransactionsScreen::scrollToTop() {
    scrollArea()->verticalScrollBar()->setValue(0);
}

// Looks the header up again instead of receiving a pointer, because the page may have been filled
// anew before the timer fired.
void TransactionsScreen::scrollToTodayHeader() {
    DayHeader* header = m_view->headerOf(m_operations->today());
    if (!header)
        return;
    // The page was just filled: settle its geometry before measuring where the header is.
    if (QWidget* column = scrollArea()->widget(); column && column->layout())
        column->layout()->activate();
    m_view->layout()->activate();
    // The position is measured in the scrolled widget, whose coordinates the scroll bar uses.
    // Eight pixels stay free above the header: a top of 300 scrolls to 292, and a top of 5 is
    // clamped to 0.
    const int top = header->mapTo(scrollArea()->widget(), QPoint(0, 0)).y();
    scrollArea()->verticalScrollBar()->setValue(qMax(0, top - 8));
}

// The write happens only in the confirmation callback, so closing the dialog without confirming
// changes nothing. The id is copied because the callback outlives this call.
void TransactionsScreen::askToVoid(const QString& id) {
    openConfirmDialog(this, ConfirmKeys::keysFor(QStringLiteral("operation-void")),
                      {QStringLiteral("Аннулировать операцию?"),
                       QStringLiteral("Строка останется в списке. Сумма выйдет из остатка."),
                       QStringLiteral("Аннулировать")},
                      [this, id] { setVoided(id, true); });
}

// Serves both directions; the flag goes to the repository and also picks the matching failure
// message.
void TransactionsScreen::setVoided(const QString& id, bool voided) {
    writeOnDatabase(this, m_providers, m_providers.transactionsRepositoryProvider,
                    [id, voided](TransactionsRepository& operations) { operations.setVoided(id, voided); },
                    {WriteGroup::operations, voided ? QStringLiteral("Не удалось аннулировать операцию")
                                                    : QStringLiteral("Не удалось вернуть операцию")});
}

// Starts an export of the whole selection, not just the page shown. m_exporting stays set from the
// file dialog until the file is finished, so a second click or Ctrl+E meanwhile does nothing.
void TransactionsScreen::exportCsv() {
    if (m_exporting)
        return;
    const QString today = m_operations->today();
    // Fixed before the dialog opens, so the file follows the filter as it was when export was
    // requested.
    const OperationSelection selection = selectionOf(m_filter, today);
    m_exporting = true;
    m_export->setEnabled(false);
    whenFinished(
        m_providers.exportFilesProvider.read().chooseSavePath(window(), QStringLiteral("Экспорт CSV"),
                                                              QStringLiteral("операции-%1.csv").arg(today)),
        this,
        [this, selection](const std::optional<QString>& path) {
            // Without a path there is nothing to write, and the button must be released here
            // because writeCsv() will not do it.
            if (path)
                writeCsv(*path, selection);
            else
                endExport();
        },
        [this](const std::exception_ptr&) {
            endExport();
            showSnackBar(this, QStringLiteral("Не удалось открыть окно выбора файла"));
        });
}

void TransactionsScreen::importStatement() {
    // Ctrl+I is a window shortcut: only the list shown in front answers it.
    if (m_choosingImport || !isVisible())
        return;
    // Both callbacks below clear this flag; if one did not, import would stay blocked for as long
    // as the screen lives.
    m_choosingImport = true;
    whenFinished(
        m_providers.exportFilesProvider.read().chooseOpenPath(window(), QStringLiteral("Импорт выписки")),
        this,
        [this](const std::optional<QString>& path) {
            m_choosingImport = false;
            if (!path)
                return;
            // The path travels as a query parameter and is percent-encoded, so a space in a file
            // name arrives in the route as %20.
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("file"), *path);
            QUrl location(QStringLiteral("/transactions/import"));
            location.setQuery(query);
            m_router.push(location.toString(QUrl::FullyEncoded));
        },
        [this](const std::exception_ptr&) {
            m_choosingImport = false;
            showSnackBar(this, QStringLiteral("Не удалось открыть окно выбора файла"));
        });
}

// Expects m_exporting to be set already, since showExportProgress() ignores calls outside an
// export. Both outcomes below end in endExport().
void TransactionsScreen::writeCsv(const QString& path, const OperationSelection& selection) {
    showExportProgress(0, 0);
    // The snapshot is taken on the database worker; selecting and writing run on a pool thread, so
    // neither the window nor the database waits for the file.
    QFuture<CsvExportResult> written =
        m_providers
            .onDatabase(m_providers.ledgerStoreProvider,
                        [](LedgerStore& ledger) { return ledger.snapshot(); })
            .then(QtFuture::Launch::Async, [path, selection, screen = QPointer<TransactionsScreen>(this)](
                                               std::shared_ptr<const LedgerSnapshot> ledger) {
                // The shared pointer keeps the snapshot alive for the whole of this step, and the
                // rows are chosen from the same snapshot that is then written.
                const std::vector<qint32> rows = selectRows(*ledger, selection);
                // Progress is reported from the writing thread, but widgets belong to the GUI
                // thread, so each update is queued to the screen instead of being applied
                // directly.
                return writeOperationsCsv(*ledger, rows, path, [screen](qsizetype done, qsizetype total) {
                    QMetaObject::invokeMethod(
                        screen.data(),
                        [screen, done, total] {
                            if (screen)
                                screen->showExportProgress(done, total);
                        },
                        Qt::QueuedConnection);
                });
            });
    whenFinished(
        written, this,
        [this, path](const CsvExportResult& result) {
            // A failed write can also arrive here as a result with a message in failure; the other
            // callback handles exceptions, such as one thrown while taking the snapshot.
            endExport();
            showSnackBar(this, result.failure
                                   ? *result.failure
                                   : AppStrings::csvExported(QFileInfo(path).fileName(), result.rows));
        },
        [this, path](const std::exception_ptr&) {
            endExport();
            showSnackBar(this, QStringLiteral("Не удалось сохранить файл %1: список операций не прочитан")
                                   .arg(QDir::toNativeSeparators(path)));
        });
}

void TransactionsScreen::showExportProgress(qsizetype done, qsizetype total) {
    // Progress calls are queued, so one can arrive after endExport() and would otherwise replace
    // the restored caption with a percentage.
    if (!m_exporting)
        return;
    // A total of 0 gives 0 % and avoids dividing by zero. The division drops the fraction, so 1 of
    // 3 shows 33 and 100 appears only when done reaches total.
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    m_export->setText(QStringLiteral("Экспорт… %1 %").arg(percent));
}

// Every way out of an export has to pass through here: cancelled dialog, failed dialog, finished
// file or error. Otherwise the button stays disabled and exportCsv() keeps returning early.
void TransactionsScreen::endExport() {
    m_exporting = false;
    m_export->setText(QStringLiteral("Экспорт CSV"));
    m_export->setEnabled(true);
}

} // namespace vovavev
