#pragma once

#include <QString>

namespace vovavev {

// Shared texts that carry values.
struct AppStrings {
    static QString planProgress(int done, int notDone);
    // "Файл «a.csv» сохранён: 1 234 строки", the count in its Russian form.
    static QString csvExported(const QString& fileName, qint64 rows);
};

// The word that goes with `count` in Russian: one ("строка") for 1, 21, 101; few ("строки") for 2-4,
// 22-24; many ("строк") for 0, 5-20, 25-30 and every number ending in 11-14.
QString russianCountWord(qint64 count, const QString& one, const QString& few, const QString& many);

} // namespace vovavev
