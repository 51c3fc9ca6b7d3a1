/*
 * Thins a list of copy dates: once sorted newest first, the head stays whole and the older tail
 * gives up one day per ISO week until enough weeks are found.
 */
#include "domain/backup_retention.h"

#include <algorithm>

namespace vovavev {

QList<QDate> automaticCopiesKept(QList<QDate> days) {
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QList<QDate> kept = days.mid(0, dailyCopiesKept);
    // The daily copies do not set these, so a week they partly cover can still keep one older
    // copy.
    int lastWeek = -1;
    int lastYear = -1;
    int weeks = 0;
    for (qsizetype i = dailyCopiesKept; i < days.size() && weeks < weeklyCopiesKept; ++i) {
        int year = 0;
        const int week = days[i].weekNumber(&year);
        if (week == lastWeek && year == lastYear)
            continue; // an older copy of a week already kept
        lastWeek = week;
        lastYear = year;
        kept.append(days[i]);
        ++weeks;
    }
    return kept;
}

} // namespace vovavev
