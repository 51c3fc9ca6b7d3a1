#pragma once

#include <QList>
#include <QString>
#include <algorithm>

namespace vovavev {

inline constexpr int recordPageSize = 50;

// Pages of a list of `total` records: at least one, even for an empty list.
inline int pageCount(qint64 total) {
    return total <= 0 ? 1 : int((total + recordPageSize - 1) / recordPageSize);
}

// The requested page index moved into 0 .. pageCount - 1.
inline int clampPage(qint64 total, int page) {
    return std::clamp(page, 0, pageCount(total) - 1);
}

// "F–L из T" for one page of `total` records; "0–0 из 0" for none.
QString recordPageCaption(int page, qint64 total);

// One page of a list.
template <typename T> struct RecordPage {
    QList<T> records;
    int page = 0;
    qint64 total = 0;
    int pageSize = recordPageSize;

    QString caption() const { return recordPageCaption(page, total); }

    bool operator==(const RecordPage&) const = default;
};

// The page `page` (clamped) of the records.
template <typename T> RecordPage<T> slicePage(const QList<T>& records, int page) {
    RecordPage<T> result;
    result.total = records.size();
    result.page = clampPage(result.total, page);
    const qsizetype first = qsizetype(result.page) * recordPageSize;
    const qsizetype count = std::min<qsizetype>(recordPageSize, records.size() - first);
    if (count > 0)
        result.records = records.mid(first, count);
    return result;
}

} // namespace vovavev
