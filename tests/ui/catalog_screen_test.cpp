/*
 * Drives the catalog page of a running app through its widgets, then reads the stored categories
 * and banks back to compare them with what the page shows. Rows are reached by object names built
 * from stored ids, such as "actions-" plus the id, so a test first finds or creates a record and
 * then acts on its row. The page catches up with the store some time after an action, which is why
 * checks on rows mostly follow a waitFor. Tests open the catalog, may pick a tab, and go through
 * the form by way of save().
 */
#include "features/catalog/catalog_screen.h"
#include "features/catalog/category_form_screen.h"
#include "shared/widgets/banks_editor.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/screen_page.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

class CatalogScreenTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so app is ready here although it is declared last.
    // Choosing this device takes the app past its first page; the catalog is opened after that.
    CatalogScreenTest() { app.useThisDevice(); }

    // Returns once the list has settled one way or the other: the empty text is shown, or at least
    // one row has its actions button. A test that needs a particular row still waits for that row
    // itself.
    void openCatalog(const QString& location = "/more/catalog") {
        app.go(location);
        app.waitFor([this] {
            return app.shownTexts().contains("Категорий нет") ||
                   !app.currentPage()->findChildren<QToolButton*>(QRegularExpression("^actions-")).isEmpty();
        });
    }

    // Index 0 holds the expense categories, 1 the income ones and 2 the banks.
    void showTab(int index) {
        app.currentPage()->findChild<QTabBar*>("catalog-tabs")->setCurrentIndex(index);
        app.settle();
    }

    // Waits until the form has given way to another page, so it suits only a save that should
    // succeed; a refused one stays on the form.
    void save() {
        app.click("category-save");
        app.waitFor([this] { return !qobject_cast<CategoryFormScreen*>(app.currentPage()); });
    }

    // Matches the exact name over both kinds, archived categories included, and returns the first
    // hit. A name used by both kinds, like "Подарки" among the starter ones, needs a check of the
    // kind as well.
    std::optional<Category> storedNamed(const QString& name) {
        for (const Category& category : storedCategories(app))
            if (category.name == name)
                return category;
        return std::nullopt;
    }

    // GoogleTest builds a new fixture object for each test, so each test gets its own app, and the
    // tests here count on starting with empty lists.
    AppFixture app;
};

TEST_F(CatalogScreenTest, AnEmptyListOffersTheCommonCategoriesOfBothKindsAtOnePress) {
    openCatalog();
    ASSERT_TRUE(app.isShown("starter-categories"));
    showTab(1);
    ASSERT_TRUE(app.isShown("starter-categories")) << "the income list is empty too";
    // Pressed on the income tab only, yet both kinds must be filled.
    app.click("starter-categories");
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("starter-categories"); }));

    QStringList expense;
    QStringList income;
    for (const Category& category : storedCategories(app))
        (category.kind == "expense" ? expense : income).append(category.name);
    // The income list is compared whole and in order; for expenses only the first name and the
    // shared "Подарки" are fixed.
    EXPECT_EQ(income, (QStringList{"Зарплата", "Подработка", "Проценты", "Подарки"}));
    EXPECT_EQ(expense.first(), "Продукты");
    EXPECT_TRUE(expense.contains("Подарки"));
    EXPECT_TRUE(app.shownTexts().contains("Подработка")) << "the list shows them";
    showTab(0);
    EXPECT_FALSE(app.isShown("starter-categories"));
    EXPECT_TRUE(app.shownTexts().contains("Транспорт"));
}

TEST_F(CatalogScreenTest, CreatesAnExpenseCategoryWithColourAndIcon) {
    openCatalog();
    EXPECT_EQ(app.pageTitle(), "Справочник");
    EXPECT_TRUE(app.shownTexts().contains("Категорий нет"));

    app.click("catalog-add");
    EXPECT_EQ(app.location(), "/more/catalog/new?kind=expense");
    EXPECT_EQ(app.pageTitle(), "Новая категория");
    // A new form starts with green and the tag chosen, so only the name is missing before it can
    // be saved.
    EXPECT_TRUE(app.get<QAbstractButton>("category-color-green")->isChecked());
    EXPECT_TRUE(app.get<QAbstractButton>("category-icon-tag")->isChecked());
    EXPECT_FALSE(app.get<QPushButton>("category-save")->isEnabled());
    // Besides the spaces, the small first letter is tested: it is stored as a capital.
    app.type("category-name", "  продукты ");
    app.click("category-color-orange");
    app.click("category-icon-cart");
    // Icons exclude one another: choosing the cart releases the tag.
    EXPECT_FALSE(app.get<QAbstractButton>("category-icon-tag")->isChecked());
    save();

    EXPECT_EQ(app.location(), "/more/catalog");
    const auto stored = storedNamed("Продукты");
    ASSERT_TRUE(stored) << "the name is stored trimmed";
    EXPECT_EQ(stored->kind, "expense");
    EXPECT_EQ(stored->color, "orange");
    EXPECT_EQ(stored->iconKey, "cart");
    EXPECT_EQ(stored->sortOrder, 0);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + stored->id); }));
    EXPECT_TRUE(app.shownTexts().contains("Продукты"));
}

TEST_F(CatalogScreenTest, ANewCategoryGoesAfterTheOnesOfItsKind) {
    // The expenses take orders 0, 1 and 2 and the archived income category takes 0, so the new
    // income one must get 1. Counting the expenses would give at least 3, and skipping the archive
    // would give 0.
    for (int i = 0; i < 3; ++i)
        addCategory(app, QStringLiteral("Расход %1").arg(i), "expense", i);
    const Category salary = addCategory(app, "Зарплата", "income", 0);
    onDatabase(app, app.providers().categoriesRepositoryProvider,
               [&](CategoriesRepository& categories) { categories.setArchived(salary.id, true); });
    openCatalog();
    showTab(1);
    // An archived category keeps its row, listed under the "Архив" heading.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + salary.id); }));
    EXPECT_TRUE(app.shownTexts().contains("Архив"));
    app.click("catalog-add");
    EXPECT_EQ(app.location(), "/more/catalog/new?kind=income");
    app.type("category-name", "Подарки");
    save();
    const auto stored = storedNamed("Подарки");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, "income");
    EXPECT_EQ(stored->sortOrder, 1) << "the archived income category counts, the expenses do not";
}

TEST_F(CatalogScreenTest, AnyKindButIncomeMakesAnExpenseCategory) {
    // The kind is compared with its case, so "INCOME" is not income; the last round leaves the
    // value empty. Each round's name carries its kind, so the lookup finds that round's category.
    for (const QString& kind : {QString("INCOME"), QString("deposit"), QString()}) {
        app.go("/more/catalog/new?kind=" + kind);
        app.type("category-name", "Категория-" + kind);
        save();
        const auto stored = storedNamed("Категория-" + kind);
        ASSERT_TRUE(stored) << kind.toStdString();
        EXPECT_EQ(stored->kind, "expense") << kind.toStdString();
    }
}

TEST_F(CatalogScreenTest, EditsACategoryAndFallsBackToGreenAndTheTag) {
    // Neither "magenta" nor "rocket" is among the form's choices.
    const Category odd = addCategory(app, "Странная", "expense", 0, "magenta", "rocket");
    openCatalog();
    chooseAction(app, "actions-" + odd.id, "Изменить");
    EXPECT_EQ(app.location(), "/more/catalog/" + odd.id);
    // Wait for the loaded name first: green and the tag are also what a new form starts with, so
    // the checks below would prove nothing about this category before it is loaded.
    ASSERT_TRUE(app.waitFor([this] { return app.get<QLineEdit>("category-name")->text() == "Странная"; }));
    EXPECT_EQ(app.pageTitle(), "Категория");
    EXPECT_TRUE(app.get<QAbstractButton>("category-color-green")->isChecked());
    EXPECT_TRUE(app.get<QAbstractButton>("category-icon-tag")->isChecked());
    app.get<QLineEdit>("category-name")->clear();
    app.type("category-name", " Обычная  ");
    save();
    const auto stored = storedNamed("Обычная");
    ASSERT_TRUE(stored);
    // The same id shows that the record was changed and not replaced by a new one.
    EXPECT_EQ(stored->id, odd.id);
    EXPECT_EQ(stored->color, "green");
    EXPECT_EQ(stored->iconKey, "tag");
}

TEST_F(CatalogScreenTest, ABlankNameCannotBeSavedAndSaysWhy) {
    app.go("/more/catalog/new?kind=expense");
    app.type("category-name", "Х");
    app.click("category-color-red");
    // The click on a colour may have moved the focus, and Backspace has to reach the name field.
    app.get<QLineEdit>("category-name")->setFocus();
    app.key(Qt::Key_Backspace);
    EXPECT_TRUE(app.shownTexts().contains("Укажите название"));
    EXPECT_FALSE(app.get<QPushButton>("category-save")->isEnabled());
    // Return must not get round the disabled button: the form stays open and nothing is stored.
    app.key(Qt::Key_Return);
    EXPECT_EQ(app.location(), "/more/catalog/new?kind=expense");
    EXPECT_TRUE(app.get<QAbstractButton>("category-color-red")->isChecked()) << "the chosen colour stays";
    EXPECT_TRUE(storedCategories(app).isEmpty());
}

TEST_F(CatalogScreenTest, ArchivesRestoresAndDeletesWithTheirOutcomes) {
    // One category for each outcome of deleting: an operation blocks it, even a voided one, a
    // monthly rule blocks it too, and the third has neither.
    const Category used = addCategory(app, "С операцией", "expense", 0);
    const Category ruled = addCategory(app, "С правилом", "expense", 1);
    const Category spare = addCategory(app, "Лишняя", "expense", 2);
    const QString cash = storedBalances(app).first().account.id;
    addVoidedExpense(app, cash, used.id);
    addMonthlyRule(app, cash, ruled.id);
    openCatalog();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + spare.id); }));

    chooseAction(app, "actions-" + spare.id, "В архив");
    ASSERT_TRUE(app.waitFor([&] { return app.shownTexts().contains("Архив"); }));
    EXPECT_TRUE(storedNamed("Лишняя")->archived);
    chooseAction(app, "actions-" + spare.id, "Вернуть");
    ASSERT_TRUE(app.waitFor([&] { return !app.shownTexts().contains("Архив"); }));
    EXPECT_FALSE(storedNamed("Лишняя")->archived);

    chooseAction(app, "actions-" + used.id, "Удалить");
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->windowTitle(), "Удалить категорию?");
    EXPECT_TRUE(shownDialogTexts().contains("Категория исчезнет без возможности вернуть."));
    pressDialogButton(app, "category-delete-confirm");
    // This refusal comes as a second dialog after the confirmation, while the one for a monthly
    // rule comes as a snack message.
    ASSERT_TRUE(app.waitFor([] { return shownDialog() != nullptr; }));
    EXPECT_TRUE(shownDialogTexts().contains("На категорию есть операции. Её можно архивировать"));
    pressDialogButton(app, "category-in-use-ok");
    EXPECT_TRUE(storedNamed("С операцией"));

    chooseAction(app, "actions-" + ruled.id, "Удалить");
    pressDialogButton(app, "category-delete-confirm");
    // Waits for any message at all, so a step added above that leaves one would end this wait too
    // early.
    ASSERT_TRUE(app.waitFor([this] { return !app.lastSnackMessage().isEmpty(); }));
    EXPECT_EQ(app.lastSnackMessage(), "Категория указана в периодическом платеже. Её можно архивировать");
    EXPECT_TRUE(storedNamed("С правилом"));

    chooseAction(app, "actions-" + spare.id, "Удалить");
    pressDialogButton(app, "category-delete-confirm");
    ASSERT_TRUE(app.waitFor([&] { return !app.find("actions-" + spare.id); }));
    EXPECT_FALSE(storedNamed("Лишняя"));
}

TEST_F(CatalogScreenTest, PagesOfFiftyAndTheLastPageAfterDeleting) {
    QList<Category> made;
    // One more than a page holds, so the second page has a single row. Numbers are padded to two
    // digits, "Категория 00" to "Категория 50", so order by name and by position agree.
    for (int i = 0; i < 51; ++i)
        made << addCategory(app, QStringLiteral("Категория %1").arg(i, 2, 10, QLatin1Char('0')), "expense",
                            i);
    openCatalog();
    PageBar* pager = nullptr;
    // The page can hold several bars. The right one is picked by its visible parent, because the
    // bar itself may still be hidden until the rows are counted, which the wait below covers.
    for (auto* bar : app.currentPage()->findChildren<PageBar*>())
        if (bar->parentWidget()->isVisible())
            pager = bar;
    ASSERT_TRUE(pager);
    ASSERT_TRUE(app.waitFor([&] { return pager->isVisible(); }));
    EXPECT_EQ(pager->caption(), "1–50 из 51");
    app.click(pager->nextButton());
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + made.last().id); }));
    EXPECT_EQ(pager->caption(), "51–51 из 51");

    chooseAction(app, "actions-" + made.last().id, "Удалить");
    pressDialogButton(app, "category-delete-confirm");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + made.first().id); }))
        << "the emptied page gives way to the last one left";
}

TEST_F(CatalogScreenTest, TheRootCatalogKeepsItsOwnPaths) {
    // The same screen is reachable under two paths, and the form and the return from it must stay
    // under the one it was opened from.
    openCatalog("/catalog");
    EXPECT_EQ(app.pageTitle(), "Справочник");
    app.click("catalog-add");
    EXPECT_EQ(app.location(), "/catalog/new?kind=expense");
    app.type("category-name", "Такси");
    save();
    EXPECT_EQ(app.location(), "/catalog");
    const auto stored = storedNamed("Такси");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + stored->id); }));
    chooseAction(app, "actions-" + stored->id, "Изменить");
    EXPECT_EQ(app.location(), "/catalog/" + stored->id);
}

TEST_F(CatalogScreenTest, TheBanksTab) {
    openCatalog();
    showTab(2);
    ASSERT_TRUE(app.waitFor([this] { return app.shownTexts().contains("Банков нет"); }));
    app.click("catalog-add");
    EXPECT_EQ(app.location(), "/more/catalog") << "\"Добавить\" does nothing on the banks tab";

    app.type("catalog-bank-name", "сбер");
    // The capital appears in the field while typing, before anything is stored.
    EXPECT_EQ(app.get<QLineEdit>("catalog-bank-name")->text(), "Сбер");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([this] { return storedBanks(app).size() == 1; }));
    // Differs from the stored "Сбер" in case and outer spaces only, so it counts as the same bank.
    app.type("catalog-bank-name", "  СБЕР ");
    app.click("catalog-bank-add");
    app.type("catalog-bank-name", "   ");
    app.click("catalog-bank-add");
    const QList<BankName> banks = storedBanks(app);
    ASSERT_EQ(banks.size(), 1) << "the same bank is reused and a blank name adds nothing";
    EXPECT_EQ(banks.first().name, "Сбер");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("bank-delete-" + banks.first().id); }));
    // A refused blank name is left in the field.
    EXPECT_EQ(app.get<QLineEdit>("catalog-bank-name")->text(), "   ");

    // A bank goes at one press, with no confirmation dialog as for a category.
    app.click("bank-delete-" + banks.first().id);
    ASSERT_TRUE(app.waitFor([this] { return storedBanks(app).isEmpty(); }));
    ASSERT_TRUE(app.waitFor([this] { return app.shownTexts().contains("Банков нет"); }));
}

} // namespace
