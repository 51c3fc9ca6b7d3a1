/*
 * Checks how a list is cut into pages of fifty: a requested page outside the list is moved to the
 * nearest existing one, and the caption gives one-based record numbers. An empty list still has
 * one page, numbered 0, with no records.
 */
#include "domain/page_window.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace vovavev;

namespace {

// Each value equals its one-based position, so the first and last records can be compared directly
// with the caption's numbers.
QList<int> numbers(int count) {
    QList<int> list(count);
    std::iota(list.begin(), list.end(), 1);
    return list;
}

struct PageCase {
    int total;
    int requested;
    int page;
    int first; // first record on the page, 0 for none
    int size;
    const char* caption;
};

TEST(SlicePage, ClampsThePageAndCutsFifties) {
    const PageCase cases[] = {
        {120, 0, 0, 1, 50, "1–50 из 120"},
        {120, 1, 1, 51, 50, "51–100 из 120"},
        {120, 2, 2, 101, 20, "101–120 из 120"},
        {120, 7, 2, 101, 20, "101–120 из 120"},
        {120, -3, 0, 1, 50, "1–50 из 120"},
        {0, 0, 0, 0, 0, "0–0 из 0"},
        {0, 4, 0, 0, 0, "0–0 из 0"},
        {1, 0, 0, 1, 1, "1–1 из 1"},
        {50, 1, 0, 1, 50, "1–50 из 50"},
        {51, 1, 1, 51, 1, "51–51 из 51"},
        {100, 2, 1, 51, 50, "51–100 из 100"},
    };
    for (const auto& c : cases) {
        const auto page = slicePage(numbers(c.total), c.requested);
        EXPECT_EQ(page.page, c.page) << c.total << "/" << c.requested;
        EXPECT_EQ(page.total, c.total);
        EXPECT_EQ(page.pageSize, 50);
        // Stops the test on a wrong size, because reading the front or back of an empty list below
        // would be undefined.
        ASSERT_EQ(page.records.size(), c.size) << c.total << "/" << c.requested;
        if (c.size > 0) {
            EXPECT_EQ(page.records.front(), c.first);
            EXPECT_EQ(page.records.back(), c.first + c.size - 1);
        }
        EXPECT_EQ(page.caption(), QString::fromUtf8(c.caption)) << c.total << "/" << c.requested;
    }
}

TEST(SlicePage, CaptionUsesAnEnDashAndNoOtherSpaces) {
    const QString caption = slicePage(numbers(120), 2).caption();
    EXPECT_EQ(caption, QString("101") + QChar(0x2013) + "120 из 120");
}

TEST(PageCount, AtLeastOnePage) {
    EXPECT_EQ(pageCount(0), 1);
    EXPECT_EQ(pageCount(50), 1);
    EXPECT_EQ(pageCount(51), 2);
    // Sixty records fill two pages, so request 3 falls back to index 1.
    EXPECT_EQ(clampPage(60, 3), 1);
    EXPECT_EQ(clampPage(0, 3), 0);
}

} // namespace
