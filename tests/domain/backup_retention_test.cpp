#include "domain/backup_retention.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

QList<QDate> daysBack(const QDate& last, int count, int step = 1) {
    QList<QDate> days;
    for (int i = 0; i < count; ++i)
        days.append(last.addDays(-i * step));
    return days;
}

TEST(AutomaticCopies, SevenDailyAndFourWeekly) {
    const QDate sunday(2024, 3, 31); // ISO week 13
    struct Case {
        const char* what;
        QList<QDate> days;
        QList<QDate> kept;
    };
    const QList<Case> cases = {
        {"none", {}, {}},
        {"fewer than a week", daysBack(sunday, 3), daysBack(sunday, 3)},
        {"the same day twice counts once",
         {sunday, sunday, sunday.addDays(-1)},
         {sunday, sunday.addDays(-1)}},
        // 60 days of copies: the last seven days, then the newest copy (a Sunday) of each of weeks 12..9.
        {"a copy every day", daysBack(sunday, 60),
         daysBack(sunday, 7) +
             QList<QDate>{QDate(2024, 3, 24), QDate(2024, 3, 17), QDate(2024, 3, 10), QDate(2024, 3, 3)}},
        // Copies only now and then: the weekly ones still go back four weeks that have copies.
        {"a copy every third day, given out of order",
         [&] {
             QList<QDate> days = daysBack(sunday, 20, 3);
             std::reverse(days.begin(), days.end());
             return days;
         }(),
         daysBack(sunday, 7, 3) +
             QList<QDate>{QDate(2024, 3, 10), QDate(2024, 3, 1), QDate(2024, 2, 24), QDate(2024, 2, 18)}},
        // Week numbers repeat across years: week 1 of 2025 starts on 30 December 2024.
        {"across a new year",
         daysBack(QDate(2025, 1, 7), 7) +
             QList<QDate>{QDate(2024, 12, 31), QDate(2024, 12, 30), QDate(2024, 1, 2)},
         daysBack(QDate(2025, 1, 7), 7) + QList<QDate>{QDate(2024, 12, 31), QDate(2024, 1, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(automaticCopiesKept(c.days), c.kept);
    }
}

} // namespace
