#pragma once

#include "domain/category.h"
#include "domain/page_window.h"
#include "shared/navigation/app_router.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/screen_page.h"

class QTabBar;
class QVBoxLayout;

namespace vovavev {

class BanksEditor;
class PagedCardList;
class Providers;

// One kind's categories in pages of 50, with the actions of each.
class CategoryTab final : public QWidget {
    Q_OBJECT
public:
    CategoryTab(Providers& providers, QString kind, QString catalogPath, QWidget* parent = nullptr);

    QString kind() const { return m_kind; }
    int page() const;

signals:
    void openRequested(const QString& location);

private:
    void showPage(const AsyncValue<RecordPage<Category>>& state);
    QWidget* makeRow(const Category& category);
    void setArchived(const QString& id, bool archived);
    void confirmDelete(const QString& id);
    void deleteCategory(const QString& id);

    Providers& m_providers;
    QString m_kind;
    QString m_catalogPath;
    PagedCardList* m_list;
    QWidget* m_starter;
    FamilyWatcher<CategoryPageQuery, RecordPage<Category>>* m_categories;
};

// The catalog ("Справочник"): expense and income categories and the banks, on three tabs. Reached as
// /more/catalog and, from the operation form, as /catalog; every location it opens starts with that path.
class CatalogScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit CatalogScreen(const ScreenArgs& args);

    QTabBar* tabs() const { return m_tabs; }

private:
    void add();
    void open(const QString& location);

    Providers& m_providers;
    AppRouter& m_router;
    QString m_catalogPath;
    QTabBar* m_tabs;
    QList<QWidget*> m_pages;
};

} // namespace vovavev
