#pragma once

#include <QDate>
#include <QList>

namespace vovavev {

inline constexpr int dailyCopiesKept = 7;
inline constexpr int weeklyCopiesKept = 4;

// Which automatic copies stay, given the days they were made (any order, one copy a day): the newest
// seven, and of the older ones the newest of each ISO week, for the four latest such weeks. So a copy a
// day reaches back about a month. The kept days come newest first.
QList<QDate> automaticCopiesKept(QList<QDate> days);

} // namespace vovavev
