/*
 * Turns operations into the lines of a semicolon-separated table. operationCsvLine renders the
 * values as text and passes names and descriptions through csvText; joinLine then quotes the
 * fields with csvField and ends the line. Header and lines match by position alone, so a new
 * column has to go to the same place in both.
 */
#include "domain/operation_csv.h"

#include "core/calendar_date.h"

#include <QStringList>

namespace vovavev {

namespace {

const QChar separator = u';';
const QString lineEnd = QStringLiteral("\r\n");

QString joinLine(const QStringList& fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += separator;
        line += csvField(fields[i]);
    }
    return line + lineEnd;
}

} // namespace

QString operationsCsvHeader() {
    return joinLine({QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Тип"),
                     QStringLiteral("Сумма"), QStringLiteral("Валюта"), QStringLiteral("Счёт"),
                     QStringLiteral("Счёт получателя или депозит"), QStringLiteral("Категория"),
                     QStringLiteral("Описание"), QStringLiteral("Аннулирована")});
}

QString csvField(const QString& text) {
    const bool quoted =
        text.contains(separator) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a"b becomes "a""b".
    QString escaped = text;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString csvText(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return u'\'' + text;
    return text;
}

QString csvAmount(qint64 amountMinor) {
    // The magnitude as unsigned, so that the smallest 64-bit value does not overflow on negation.
    const quint64 magnitude = amountMinor < 0 ? quint64(0) - quint64(amountMinor) : quint64(amountMinor);
    // The padding keeps cents in their place: 150005 leaves 5, and "1500,5" would read as fifty
    // cents.
    const QString cents = QString::number(magnitude % 100).rightJustified(2, u'0');
    return (amountMinor < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u',' +
           cents;
}

QString operationCsvLine(const Operation& operation) {
    const bool expense = operation.type == operation_type::expense;
    QString amount = csvAmount(operation.amountMinor);
    // Zero stays "0,00", and a negative amount already has its minus from csvAmount.
    if (expense && operation.amountMinor > 0)
        amount.prepend(u'-');
    // A transfer's destination takes precedence over a deposit; with neither, the field is empty
    // but still holds its column.
    QString counterpart;
    if (operation.toAccountName)
        counterpart = *operation.toAccountName;
    else if (operation.depositName)
        counterpart = *operation.depositName;
    return joinLine({formatCalendarDate(operation.happenedOn),
                     operation.happenedMinute ? formatClock(*operation.happenedMinute) : QString(),
                     operationTitle(operation), amount, operation.currencyCode,
                     csvText(operation.accountName), csvText(counterpart), csvText(operation.categoryName),
                     csvText(operation.description),
                     operation.isVoided() ? QStringLiteral("да") : QStringLiteral("нет")});
}

} // namespace vovavev
