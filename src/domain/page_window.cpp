/*
 * Works out the record numbers for a caption, so page index 1 of 73 records gives "51–73 из 73".
 */
#include "domain/page_window.h"

namespace vovavev {

QString recordPageCaption(int page, qint64 total) {
    if (total <= 0)
        return QStringLiteral("0–0 из 0");
    const qint64 first = qint64(page) * recordPageSize + 1;
    const qint64 last = std::min<qint64>(qint64(page) * recordPageSize + recordPageSize, total);
    return QStringLiteral("%1–%2 из %3").arg(first).arg(last).arg(total);
}

} // namespace vovavev
