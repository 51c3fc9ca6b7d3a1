#pragma once

#include "domain/operation.h"

#include <QString>

namespace vovavev {

// The operation list as a table that a spreadsheet in a Russian locale opens as it is: fields
// separated by ';', quoted as RFC 4180 says, lines ended by CR LF, amounts with a decimal comma and
// no grouping. The file starts with a UTF-8 byte order mark (operationsCsvBom), then the header line.
inline constexpr char operationsCsvBom[] = "\xEF\xBB\xBF";

// "Дата;Время;Тип;Сумма;Валюта;Счёт;Счёт получателя или депозит;Категория;Описание;Аннулирована\r\n"
QString operationsCsvHeader();

// One operation as a line, ended by CR LF. Expenses (deposit top-ups among them) carry a minus.
QString operationCsvLine(const Operation& operation);

// A field as it goes into the file: quoted, with quotes doubled, when it holds ';', '"', CR or LF.
QString csvField(const QString& text);

// A text typed by the user, made safe from spreadsheets: a text that a spreadsheet would take for a
// formula (one starting with '=', '+', '-', '@', a tab or a carriage return) gets a leading apostrophe,
// which spreadsheets show as text. Amounts do not go through this; they stay numbers.
QString csvText(const QString& text);

// 150050 -> "1500,50", -5 -> "-0,05": the plain number a spreadsheet reads.
QString csvAmount(qint64 amountMinor);

} // namespace vovavev
