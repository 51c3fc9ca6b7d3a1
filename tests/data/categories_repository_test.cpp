/*
 * Checks the category repository against the database of the ledger fixture: the order of lists,
 * paging, edits, deletion and the starter set. Tests add categories through the fixture, change
 * them through the repository and read them back with listLive, find or pageByKind. A few rows are
 * changed directly in the tables, to reach states such as a set deletedAt. What the deletion test
 * expects depends on operations and rules made beforehand, including ones already voided or
 * deleted.
 */
#include "ledger_fixture.h"

namespace vovavev {
namespace {

using test::LedgerTest;

using CategoriesRepositoryTest = LedgerTest;

// Keeps the order of the list, so comparing the names compares the sorting too.
QStringList namesOf(const QList<Category>& list) {
    QStringList names;
    for (const Category& category : list)
        names.append(category.name);
    return names;
}

// The orders 0, 1, 1, 2 put Зарплата first and Старое last, and the tie at 1 goes by name, Аренда
// before Вода, against the order in which they were added. Archived categories stay in the list,
// deleted ones don't.
TEST_F(CategoriesRepositoryTest, ListsBothKindsBySortOrderThenName) {
    addCategory(QStringLiteral("Вода"), QStringLiteral("expense"), 1);
    addCategory(QStringLiteral("Аренда"), QStringLiteral("expense"), 1);
    addCategory(QStringLiteral("Зарплата"), QStringLiteral("income"), 0);
    const Category archived = addCategory(QStringLiteral("Старое"), QStringLiteral("expense"), 2);
    categories.setArchived(archived.id, true);
    const Category gone = addCategory(QStringLiteral("Удалённое"), QStringLiteral("expense"), 0);
    // Marks the row as deleted but leaves it in the table, so the checks below show that reading
    // skips it; its order 0 would otherwise put it near the top.
    db.update(db.categories()).set({.deletedAt = db.nowUtc()}).where(db.categories().id == gone.id).run();

    EXPECT_EQ(namesOf(categories.listLive()),
              (QStringList{QStringLiteral("Зарплата"), QStringLiteral("Аренда"), QStringLiteral("Вода"),
                           QStringLiteral("Старое")}));
    EXPECT_TRUE(categories.find(archived.id)->archived);
    EXPECT_EQ(categories.find(gone.id), std::nullopt);
}

TEST_F(CategoriesRepositoryTest, PagesAreClampedAndCountTheKind) {
    // The number is padded to two digits, so names sort as the numbers do: "Расход 09" comes
    // before "Расход 10".
    for (int i = 0; i < 60; ++i)
        addCategory(QStringLiteral("Расход %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("expense"),
                    i);
    addCategory(QStringLiteral("Доход"), QStringLiteral("income"));

    // Pages count from 0 and hold 50 records. 60 categories fill page 0 and leave 10 for page 1,
    // so asking for page 3 gives page 1, which starts at number 50 and is captioned 51–60. The
    // income category must not raise the total to 61.
    const RecordPage<Category> last = categories.pageByKind(QStringLiteral("expense"), 3);
    EXPECT_EQ(last.page, 1);
    EXPECT_EQ(last.total, 60);
    ASSERT_EQ(last.records.size(), 10);
    EXPECT_EQ(last.records.first().name, QStringLiteral("Расход 50"));
    EXPECT_EQ(last.caption(), QStringLiteral("51–60 из 60"));
    // A negative page is clamped to the first one, which is full.
    EXPECT_EQ(categories.pageByKind(QStringLiteral("expense"), -1).records.size(), 50);

    // Leaves the kind with no categories: the page must then be 0, not -1 or the 2 that was asked
    // for.
    db.connection().exec(R"(DELETE FROM "categories" WHERE "kind" = 'income')");
    const RecordPage<Category> none = categories.pageByKind(QStringLiteral("income"), 2);
    EXPECT_EQ(none.page, 0);
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.records.isEmpty());
}

// After Б is deleted, В and Г keep the orders 1 and 2, and the count of the kind is 2. Д thus gets
// the same order as Г, and has to be listed after it all the same.
TEST_F(CategoriesRepositoryTest, NewCategoryGoesAfterTheOlderOneOfTheSameOrder) {
    const Category first = addCategory(QStringLiteral("Б"), QStringLiteral("expense"), 0);
    addCategory(QStringLiteral("В"), QStringLiteral("expense"), 1);
    addCategory(QStringLiteral("Г"), QStringLiteral("expense"), 2);
    ASSERT_EQ(categories.deleteForever(first.id), CategoryDeleteResult::deleted);
    // The form takes the count of the kind as the new position.
    addCategory(QStringLiteral("Д"), QStringLiteral("expense"),
                categories.pageByKind(QStringLiteral("expense"), 0).total);
    EXPECT_EQ(namesOf(categories.listLive()),
              (QStringList{QStringLiteral("В"), QStringLiteral("Г"), QStringLiteral("Д")}));
}

TEST_F(CategoriesRepositoryTest, UpdateTrimsTheNameAndKeepsKindAndPlace) {
    const Category food = addCategory(QStringLiteral("Еда"), QStringLiteral("expense"), 4);
    categories.setArchived(food.id, true);
    // The arguments go colour, icon, id, name; all four are strings, so the compiler won't notice
    // a swap.
    categories.update(QStringLiteral("teal"), QStringLiteral("food"), food.id,
                      QStringLiteral("  Продукты  "));
    const Category changed = *categories.find(food.id);
    EXPECT_EQ(changed.name, QStringLiteral("Продукты"));
    EXPECT_EQ(changed.color, QStringLiteral("teal"));
    EXPECT_EQ(changed.iconKey, QStringLiteral("food"));
    EXPECT_EQ(changed.kind, QStringLiteral("expense"));
    EXPECT_TRUE(changed.archived);
    EXPECT_EQ(changed.sortOrder, 4);

    // The name is checked after trimming, so one made of spaces counts as empty. The refused call
    // must leave the stored name alone, as the last line of the test checks.
    EXPECT_THROW(
        categories.update(QStringLiteral("teal"), QStringLiteral("food"), food.id, QStringLiteral("  ")),
        std::invalid_argument);
    EXPECT_THROW(addCategory(QStringLiteral("Перевод"), QStringLiteral("transfer")), std::invalid_argument);
    EXPECT_EQ(categories.find(food.id)->name, QStringLiteral("Продукты"));
}

// A category may be removed for good only when nothing refers to it. Voided and softly deleted
// operations still count, and so does a deleted rule, because their rows go on naming the
// category.
TEST_F(CategoriesRepositoryTest, DeletionResults) {
    const QString cash = cashId();
    const QString voidedOnly = addCategory(QStringLiteral("Только отменённая")).id;
    transactions.setVoided(transactions.create(expense(cash, voidedOnly, 100)).id, true);
    const QString deletedOnly = addCategory(QStringLiteral("Только удалённая")).id;
    transactions.softDelete(transactions.create(expense(cash, deletedOnly, 100)).id);
    const QString ruled = addCategory(QStringLiteral("С правилом")).id;
    rules.create({.accountId = cash,
                  .amountMinor = 100,
                  .categoryId = ruled,
                  .dayOfMonth = 5,
                  .frequency = QStringLiteral("monthly"),
                  .startOn = QStringLiteral("2024-06-05"),
                  .title = QStringLiteral("Аренда"),
                  .type = QStringLiteral("expense")},
                 QStringLiteral("2024-05-01"));
    // The rule just created is the one live rule here, so first() finds it.
    rules.softDelete(rules.listLive().first().id);
    const QString unused = addCategory(QStringLiteral("Свободная")).id;

    struct Case {
        QString id;
        CategoryDeleteResult result;
        bool stays;
    };
    // The order matters for the last two: the first call removes the unused category, and the
    // second, with the same id, must then report it missing.
    const std::vector<Case> cases = {
        {voidedOnly, CategoryDeleteResult::hasOperations, true},
        {deletedOnly, CategoryDeleteResult::hasOperations, true},
        {ruled, CategoryDeleteResult::usedByRecurringRule, true}, // even by a deleted rule
        {unused, CategoryDeleteResult::deleted, false},
        {unused, CategoryDeleteResult::missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(categories.deleteForever(c.id), c.result);
        EXPECT_EQ(categories.find(c.id).has_value(), c.stays);
    }
}

TEST_F(CategoriesRepositoryTest, StarterSetAddsOnlyTheNamesItsKindLacksAfterTheExistingOnes) {
    // Differs from the starter name in case and in the spaces around it, and must still count as
    // the same name.
    addCategory(QStringLiteral(" продукты "), QStringLiteral("expense"), 0);
    addCategory(QStringLiteral("Аренда"), QStringLiteral("expense"), 1);
    const Category salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income"), 0);
    categories.setArchived(salary.id, true);

    const QList<StarterCategory>& set = starterCategories();
    // Two are left out: Продукты, matched by the name typed by hand, and Зарплата, which counts
    // although it is archived.
    EXPECT_EQ(categories.addMissing(set), set.size() - 2);
    QStringList expense;
    QStringList income;
    for (const Category& category : categories.listLive()) {
        (category.kind == QStringLiteral("expense") ? expense : income).append(category.name);
        EXPECT_TRUE(categoryIconKeys().contains(category.iconKey)) << category.name.toStdString();
        EXPECT_TRUE(accountColorKeys().contains(category.color)) << category.name.toStdString();
    }
    // The existing ones keep their places; a name of the other kind ("Подарки") does not count.
    EXPECT_EQ(expense.mid(0, 3),
              (QStringList{QStringLiteral(" продукты "), QStringLiteral("Аренда"), QStringLiteral("Кафе")}));
    // The existing spelling stays as it was typed, and no second category with the tidy name
    // appears beside it.
    EXPECT_EQ(expense.count(QStringLiteral("Продукты")), 0);
    EXPECT_TRUE(expense.contains(QStringLiteral("Подарки")));
    EXPECT_EQ(income, (QStringList{QStringLiteral("Зарплата"), QStringLiteral("Подработка"),
                                   QStringLiteral("Проценты"), QStringLiteral("Подарки")}));

    EXPECT_EQ(categories.addMissing(set), 0) << "a second press adds nothing";
}

TEST_F(CategoriesRepositoryTest, StarterSetIsOneWriteThatAStoreRefusalUndoesWhole) {
    QList<StarterCategory> set = starterCategories();
    // The set is a copy, so the shared starter list isn't touched. The refused kind stands last,
    // after entries that are all acceptable, so an empty list afterwards shows that none of those
    // was kept.
    set.append({QStringLiteral("Чужое"), QStringLiteral("transfer"), QStringLiteral("tag"),
                QStringLiteral("green")});
    EXPECT_THROW(categories.addMissing(set), std::invalid_argument);
    EXPECT_TRUE(categories.listLive().isEmpty());
}

} // namespace
} // namespace vovavev
