/*
 * Shows the catalogue as three tabs: expense categories, income categories and banks. Each
 * category tab asks for one page of records through a watcher keyed by its kind and the list's
 * current page, and redraws its rows whenever that watcher reports a new state. Row menus either
 * send a location up to the screen, which pushes it on the router, or write to the categories
 * repository. The tab titles, the order of the pages and the indices tested by the add button must
 * stay in step, since the tab index is the only thing that links them.
 */
#include "features/catalog/catalog_screen.h"

#include "data/database_provider.h"
#include "domain/page_window.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/banks_editor.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/color_dots.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/starter_categories.h"
#include "shared/widgets/storage_failure_page.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vovavev {

// The list is built first because its state view and page bar go into the column and the watcher's
// key reads its page number. The page number is kept only in the list, so the list is the one
// source for both the query and page().
CategoryTab::CategoryTab(Providers& providers, QString kind, QString catalogPath, QWidget* parent)
    : QWidget(parent), m_providers(providers), m_kind(std::move(kind)),
      m_catalogPath(std::move(catalogPath)) {
    m_list = new PagedCardList(0, {}, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_list->stateView());
    // Under "Категорий нет" of a new ledger: the common categories of both kinds at one press.
    m_starter = new StarterCategoriesButton(m_providers, this);
    // Hidden until an answer arrives, so that the button does not appear while it is still unknown
    // whether the ledger has categories.
    m_starter->hide();
    column->addWidget(m_starter, 0, Qt::AlignHCenter);
    column->addWidget(m_list->pageBar());
    column->addStretch(1);
    m_categories = new FamilyWatcher<CategoryPageQuery, RecordPage<Category>>(
        m_providers.clock(), m_providers.categoryPageProvider,
        [this](const QString&) {
            // The key is built from the page current at the time of the call, not from a stored
            // copy. Moving from one page to another therefore needs only the rekey below, which
            // makes the watcher ask for the new query.
            return CategoryPageQuery{m_kind, m_list->page()};
        },
        this);
    connect(m_list, &PagedCardList::pageChanged, this, [this] { m_categories->rekey(); });
    m_categories->onChange([this](const AsyncValue<RecordPage<Category>>& state) { showPage(state); });
}

int CategoryTab::page() const {
    return m_list->page();
}

// Runs for every state of the watched query, including those without data. Only a true result from
// showState allows the data to be read.
void CategoryTab::showPage(const AsyncValue<RecordPage<Category>>& state) {
    const bool shown = m_list->showState(state);
    // The check of shown must come first, as it guards the access to the data. It also hides the
    // button again when a later state has nothing to show. A total of 0 counts the whole kind, not
    // just this page.
    m_starter->setVisible(shown && state.data->total == 0);
    if (!shown)
        return;
    const RecordPage<Category>& page = *state.data;
    // The repository clamps the page asked for, so after deletions the last page left is shown.
    if (page.records.isEmpty()) {
        m_list->showEmpty(QStringLiteral("Категорий нет"));
        return;
    }
    // One card holds the page's rows.
    auto* card = new Card(this, 8);
    // The divider goes before every row but the first, so three rows get two dividers and a single
    // row gets none.
    for (int i = 0; i < page.records.size(); ++i) {
        if (i > 0)
            card->body()->addWidget(new Divider(card));
        card->body()->addWidget(makeRow(page.records.at(i)));
    }
    m_list->showCards(page, {card});
}

// Builds one row: badge, name, an archive mark if needed, and the actions menu. The object names
// carry the category id, which keeps them distinct within the page.
QWidget* CategoryTab::makeRow(const Category& category) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("category-") + category.id);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 10, 4, 10);
    row->setSpacing(16);
    row->addWidget(new ColorBadge(category.color, categoryIconOf(category.iconKey), 40, line));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(makeText(category.name, TextStyle::titleMedium, line));
    if (category.archived) {
        auto* archived = makeText(QStringLiteral("Архив"), TextStyle::bodyMedium, line);
        setMuted(archived);
        texts->addWidget(archived);
    }
    row->addLayout(texts, 1);

    QToolButton* actions = makeActionsButton(QStringLiteral("actions-") + category.id, line);
    QMenu* menu = actions->menu();
    // The menu actions run long after this call, when the reference to the record may no longer be
    // valid, so they capture the id by value.
    const QString id = category.id;
    menu->addAction(QStringLiteral("Изменить"), this,
                    [this, id] { emit openRequested(m_catalogPath + QLatin1Char('/') + id); });
    // The flag is captured as it was when the row was drawn, so the action does what its label
    // says: an archived category offers "Вернуть" and calls setArchived with false.
    menu->addAction(category.archived ? QStringLiteral("Вернуть") : QStringLiteral("В архив"), this,
                    [this, id, archived = category.archived] { setArchived(id, !archived); });
    menu->addAction(QStringLiteral("Удалить"), this, [this, id] { confirmDelete(id); });
    row->addWidget(actions);
    return line;
}

void CategoryTab::setArchived(const QString& id, bool archived) {
    writeOnDatabase(
        this, m_providers, m_providers.categoriesRepositoryProvider,
        [id, archived](CategoriesRepository& categories) { categories.setArchived(id, archived); },
        {WriteGroup::categories, QStringLiteral("Не удалось изменить категорию")});
}

// Nothing is deleted here; the deletion is handed over as the dialog's callback, which holds its
// own copy of the id.
void CategoryTab::confirmDelete(const QString& id) {
    openConfirmDialog(this, ConfirmKeys::keysFor(QStringLiteral("category-delete")),
                      {QStringLiteral("Удалить категорию?"),
                       QStringLiteral("Категория исчезнет без возможности вернуть."),
                       QStringLiteral("Удалить")},
                      [this, id] { deleteCategory(id); });
}

// The repository decides whether the category may go and reports it as a result, which is separate
// from the failure text for a write that did not succeed. Both refusals handled below suggest
// archiving instead; any other result shows no message.
void CategoryTab::deleteCategory(const QString& id) {
    writeOnDatabase(
        this, m_providers, m_providers.categoriesRepositoryProvider,
        [id](CategoriesRepository& categories) { return categories.deleteForever(id); },
        {WriteGroup::categories, QStringLiteral("Не удалось удалить категорию")},
        [this](CategoryDeleteResult result) {
            if (result == CategoryDeleteResult::hasOperations)
                openNoticeDialog(this, QStringLiteral("category-in-use"),
                                 QStringLiteral("На категорию есть операции. Её можно архивировать"),
                                 QStringLiteral("Понятно"));
            else if (result == CategoryDeleteResult::usedByRecurringRule)
                showSnackBar(this, QStringLiteral("Категория указана в периодическом платеже. Её можно "
                                                  "архивировать"));
        });
}

CatalogScreen::CatalogScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Справочник")), m_providers(args.providers), m_router(args.router),
      m_catalogPath(args.route.path), m_tabs(new QTabBar(bodyWidget())) {
    auto* add = makeButton(QStringLiteral("Добавить"), ButtonStyle::text, this);
    add->setObjectName(QStringLiteral("catalog-add"));
    add->setIcon(materialIcon(QStringLiteral("add"), ColorRole::primary));
    add->setIconSize(QSize(22, 22));
    connect(add, &QPushButton::clicked, this, &CatalogScreen::add);
    addAction(add);

    m_tabs->setObjectName(QStringLiteral("catalog-tabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setCursor(Qt::PointingHandCursor);
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: transparent; color: palette(dark); border: none;"
        " border-bottom: 3px solid transparent; padding: 12px 16px; font-size: 17px; font-weight: 600; }"
        "QTabBar::tab:hover { color: palette(text); }"
        "QTabBar::tab:selected { color: palette(highlight); border-bottom: 3px solid palette(highlight); }"));
    for (const QString& title :
         {QStringLiteral("Расходы"), QStringLiteral("Доходы"), QStringLiteral("Банки")})
        m_tabs->addTab(title);

    // Expense comes before income to match the titles added above: page 0 belongs to "Расходы" and
    // page 1 to "Доходы". The bank editor appended after the loop becomes page 2.
    for (const QString& kind : {QString(category_kind::expense), QString(category_kind::income)}) {
        auto* tab = new CategoryTab(m_providers, kind, m_catalogPath, bodyWidget());
        connect(tab, &CategoryTab::openRequested, this, &CatalogScreen::open);
        m_pages.append(tab);
    }
    m_pages.append(new BanksEditor(m_providers, BanksEditor::Variant::catalog, bodyWidget()));

    body()->addWidget(m_tabs);
    body()->addWidget(new Divider(bodyWidget()));
    body()->addSpacing(20);
    // Only the shown tab takes room, so a long bank list leaves no gap under a short category list.
    for (QWidget* page : m_pages)
        body()->addWidget(page);
    body()->addStretch(1);
    // Exactly the page whose position equals the tab index is made visible; the others are hidden.
    const auto showTab = [this](int index) {
        for (int i = 0; i < m_pages.size(); ++i)
            m_pages[i]->setVisible(i == index);
    };
    connect(m_tabs, &QTabBar::currentChanged, this, showTab);
    // The first tab became current while the tabs were being added, before the signal was
    // connected, so the initial page has to be chosen by hand. Without this call all three pages
    // would start out visible together.
    showTab(0);
}

// The kind in the query follows the current tab, so the new category form opens for the list the
// user is looking at. A new tab placed before the banks would need its own case here.
void CatalogScreen::add() {
    switch (m_tabs->currentIndex()) {
    case 0:
        open(m_catalogPath + QStringLiteral("/new?kind=expense"));
        break;
    case 1:
        open(m_catalogPath + QStringLiteral("/new?kind=income"));
        break;
    default:
        break; // banks are added in their own field
    }
}

void CatalogScreen::open(const QString& location) {
    m_router.push(location);
}

} // namespace vovavev
