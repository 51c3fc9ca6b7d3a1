/*
 * Checks the small rules that accounts and categories rely on: matching bank names, colour and
 * icon tables, category order, and the page query used as a hash key. The key lists are compared
 * whole and in order, so adding or moving a key must be done here too. An unknown key is not an
 * error: it gets the green colour or the tag icon.
 */
#include "domain/account.h"
#include "domain/category.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

TEST(BankNamesMatch, TrimmedAndCaseBlind) {
    // Two blank names don't match, even though they are equal once trimmed. A longer name that
    // starts with the other is no match either.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Сбербанк", "  сбербанк ", true},
        {"T-Bank", "t-bank", true},
        {"ВТБ", "ВТБ24", false},
        {"", "", false},
        {"  ", " ", false},
        {"Альфа", "", false},
        {"Ёлка", "ёлка", true},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(bankNamesMatch(QString::fromUtf8(a), QString::fromUtf8(b)), same) << a << "|" << b;
        // The answer must not depend on the order of the arguments.
        EXPECT_EQ(bankNamesMatch(QString::fromUtf8(b), QString::fromUtf8(a)), same) << b << "|" << a;
    }
}

TEST(ColorKeys, TableInOfferOrderAndGreenFallback) {
    EXPECT_EQ(accountColorKeys(),
              QList<QString>({"green", "teal", "blue", "indigo", "purple", "red", "orange", "gray"}));
    EXPECT_EQ(accountColorArgb("blue"), 0xFF1D4ED8u);
    EXPECT_EQ(accountColorName("indigo"), "Индиго");
    EXPECT_EQ(accountColorName("gray"), "Серый");
    EXPECT_EQ(accountColorArgb("pink"), 0xFF0F6E56u);
    EXPECT_EQ(accountColorName("Green"), "Зелёный");
}

TEST(IconKeys, TableInOfferOrderAndTagFallback) {
    EXPECT_EQ(categoryIconKeys(), QList<QString>({"tag", "cart", "home", "car", "health", "gift", "food",
                                                  "bus", "wallet", "percent"}));
    EXPECT_EQ(categoryIconName("bus"), "Транспорт");
    EXPECT_EQ(categoryIconName("wallet"), "Кошелёк");
    EXPECT_EQ(categoryIconOf("cart"), "shopping_cart");
    EXPECT_EQ(categoryIconName("rocket"), "Метка");
    EXPECT_EQ(categoryIconOf("rocket"), categoryIconOf("tag"));
    QStringList glyphs;
    for (const auto& key : categoryIconKeys())
        glyphs << categoryIconOf(key);
    // Ten glyphs for ten keys remain only if no two keys share one.
    glyphs.removeDuplicates();
    EXPECT_EQ(glyphs.size(), 10);
}

TEST(CategoryOrder, SortOrderThenNameThenId) {
    const auto make = [](const char* id, qint64 sortOrder, const char* name) {
        Category category;
        category.id = id;
        category.sortOrder = sortOrder;
        category.name = QString::fromUtf8(name);
        return category;
    };
    // "z" comes first by its sort order of 0, despite its late name. The others tie on 2, so the
    // names put "c" last, and "a" and "b" share a name and are settled by id.
    QList<Category> list{make("c", 2, "Б"), make("b", 2, "А"), make("a", 2, "А"), make("z", 0, "Я")};
    std::sort(list.begin(), list.end(), categoryLess);
    QStringList ids;
    for (const auto& category : list)
        ids << category.id;
    EXPECT_EQ(ids, QStringList({"z", "a", "b", "c"}));
}

TEST(PageQueryKeys, CategoryPageQueryComparesBothParts) {
    const CategoryPageQuery a{"expense", 1};
    EXPECT_EQ(a, (CategoryPageQuery{"expense", 1}));
    // QHash finds a key only if equal keys have equal hashes.
    EXPECT_EQ(qHash(a), qHash(CategoryPageQuery{"expense", 1}));
    EXPECT_NE(a, (CategoryPageQuery{"income", 1}));
    EXPECT_NE(a, (CategoryPageQuery{"expense", 0}));
}

} // namespace
