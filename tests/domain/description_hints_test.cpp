/*
 * Checks which earlier descriptions are offered while one is being typed. One shared list of
 * sources holds near-duplicates, a voided entry, other categories and other types, and each case
 * asks it with a category, a type and a typed text. Results are expected newest first, without
 * repeats that differ only in letter case, and at most five. A last test makes the sources from
 * real operations.
 */
#include "domain/description_hints.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

DescriptionSource source(const QString& description, int minute, const QString& type = "expense",
                         std::optional<QString> categoryId = QStringLiteral("food")) {
    DescriptionSource s;
    s.description = description;
    s.type = type;
    s.categoryId = categoryId;
    // The minute only sets the age: a higher number means a newer source, which decides the order
    // of the suggestions.
    s.createdAt = stamp("2024-03-09T00:00:00.000Z").addSecs(60 * minute);
    return s;
}

QList<DescriptionSource> sources() {
    auto voided = source("Кофейня на углу", 99);
    voided.voidedAt = stamp("2024-03-10T00:00:00.000Z");
    return {
        source("Кофе", 1),
        source("кофе", 5), // the newer spelling wins
        source("Кофе с собой", 3),
        voided,
        source("Кофе в зёрнах", 6),
        source("Ко", 7),
        source("Кондитерская", 8),
        source("Коктейль", 9),
        source("Кофе", 10, "expense", QStringLiteral("other")),
        source("Кофе", 11, "income", QStringLiteral("food")),
        source("Кошелёк маме", 12, "transfer", std::nullopt),
        source("Коробка", 13, "transfer", QStringLiteral("food")),
        source("", 14),
        source("Такси", 15),
    };
}

struct HintCase {
    // Printed when a case fails, as the typed texts alone do not tell what is being checked.
    const char* name;
    std::optional<QString> categoryId;
    const char* type;
    const char* typed;
    QStringList expected;
};

TEST(DescriptionSuggestions, NewestDistinctPrefixMatchesOfTheSameKind) {
    // For "ко" the order follows the minutes 9, 8, 7, 6, 5. "Кофе" from minute 1 merges into
    // "кофе" from minute 5, and "Кофе с собой" from minute 3 would be the sixth, so it is cut off.
    // With a trailing blank, "кофе " no longer matches plain "кофе".
    const HintCase cases[] = {
        {"two letters, at most five",
         "food",
         "expense",
         "ко",
         {"Коктейль", "Кондитерская", "Ко", "Кофе в зёрнах", "кофе"}},
        {"letter case of the typed text",
         "food",
         "expense",
         "КОФ",
         {"Кофе в зёрнах", "кофе", "Кофе с собой"}},
        {"exact match counts", "food", "expense", "кофе в зёрнах", {"Кофе в зёрнах"}},
        {"not trimmed", "food", "expense", "кофе ", {"Кофе в зёрнах", "Кофе с собой"}},
        {"leading blank matches nothing", "food", "expense", " ко", {}},
        {"empty text", "food", "expense", "", {}},
        {"other category", "other", "expense", "к", {"Кофе"}},
        {"no category chosen", std::nullopt, "expense", "к", {}},
        {"income of that category", "food", "income", "к", {"Кофе"}},
        {"transfers whatever their category", std::nullopt, "transfer", "к", {"Коробка", "Кошелёк маме"}},
        {"transfer ignores the chosen category", "food", "transfer", "кош", {"Кошелёк маме"}},
        {"voided never suggested", "food", "expense", "кофейн", {}},
    };
    const auto all = sources();
    for (const auto& c : cases)
        EXPECT_EQ(descriptionSuggestions(c.categoryId, all, c.type, QString::fromUtf8(c.typed)), c.expected)
            << c.name;
}

TEST(DescriptionSuggestions, SourcesComeFromOperations) {
    auto operation = makeOperation("a", "expense", "2024-03-09", 10);
    operation.description = "Хлеб";
    operation.categoryId = "food";
    const auto sources = descriptionSourcesOf({operation});
    ASSERT_EQ(sources.size(), 1);
    // A small "х" has to find "Хлеб", so letter case is ignored beyond ASCII too, and the stored
    // spelling is what comes back.
    EXPECT_EQ(descriptionSuggestions(QStringLiteral("food"), sources, "expense", "х"), QStringList({"Хлеб"}));
}

} // namespace
