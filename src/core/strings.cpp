/*
 * Builds user texts around numbers, choosing the Russian noun form from the last digits of a
 * count.
 */
#include "core/strings.h"

#include "core/money.h"

namespace vovavev {

QString AppStrings::planProgress(int done, int notDone) {
    return QStringLiteral("Выполнено %1 · Не выполнено %2").arg(done).arg(notDone);
}

QString AppStrings::csvExported(const QString& fileName, qint64 rows) {
    // One arg call fills all three places, so a file name that contains %2 stays as it is.
    return QStringLiteral("Файл «%1» сохранён: %2 %3")
        .arg(fileName, groupDigits(QString::number(rows)),
             russianCountWord(rows, QStringLiteral("строка"), QStringLiteral("строки"),
                              QStringLiteral("строк")));
}

QString russianCountWord(qint64 count, const QString& one, const QString& few, const QString& many) {
    // The remainder is taken before negating, so even the lowest 64-bit value cannot overflow.
    const qint64 n = count < 0 ? -(count % 100) : count % 100;
    // Tested before the last digit: 111 leaves 11 and takes many, while 121 leaves 21 and takes
    // one.
    if (n >= 11 && n <= 14)
        return many;
    switch (n % 10) {
    case 1:
        return one;
    case 2:
    case 3:
    case 4:
        return few;
    default:
        return many;
    }
}

} // namespace vovavev
