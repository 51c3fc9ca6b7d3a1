/*
 * Checks which Russian plural form goes with a count, and the CSV export message that uses it.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

using namespace vovavev;

TEST(RussianCountWord, FollowsTheLastTwoDigits) {
    // The last two digits come first: 11 to 14 take the third form, so 111 does too. Otherwise the
    // last digit decides, as in 101. The sign is ignored.
    const struct {
        qint64 count;
        const char* word;
    } cases[] = {{0, "строк"},    {1, "строка"},  {2, "строки"},  {4, "строки"},    {5, "строк"},
                 {11, "строк"},   {12, "строк"},  {14, "строк"},  {21, "строка"},   {22, "строки"},
                 {101, "строка"}, {111, "строк"}, {112, "строк"}, {1234, "строки"}, {-3, "строки"}};
    for (const auto& c : cases)
        EXPECT_EQ(russianCountWord(c.count, "строка", "строки", "строк"), QString::fromUtf8(c.word))
            << c.count;
}

TEST(AppStrings, CsvExportNamesTheFileAndGroupsTheCount) {
    EXPECT_EQ(AppStrings::csvExported("a.csv", 100000), "Файл «a.csv» сохранён: 100 000 строк");
    EXPECT_EQ(AppStrings::csvExported("b.csv", 1), "Файл «b.csv» сохранён: 1 строка");
}
