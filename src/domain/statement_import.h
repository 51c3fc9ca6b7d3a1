#pragma once

#include "domain/ledger_snapshot.h"
#include "domain/statement_rows.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace vovavev {

// Bank statements and other programs' exports read into rows the operation list can store. Every reader is
// a pure function of the file's bytes; a row that cannot be read carries the reason instead of values.

enum class StatementFormat { csv, ofx, qif };

// The file is not a statement the program can read (or its text is broken); the cause is for the user,
// to follow the file's name.
class StatementException : public std::runtime_error {
public:
    explicit StatementException(const QString& cause)
        : std::runtime_error(cause.toStdString()), m_cause(cause) {}
    const QString& cause() const { return m_cause; }

private:
    QString m_cause;
};

// The fields of a CSV file: the header, and the rows after it, each with the line it starts on. The rows'
// fields are kept one after another in one text, as a list of lists of strings takes many times the
// file's size.
struct CsvTable {
    QChar separator;
    QStringList header;
    QString cells;           // every field's text, one after another
    QList<qint32> fieldEnds; // where each field ends in cells
    QList<qint32> rowEnds;   // where each row's fields end in fieldEnds
    qint32 firstField = 0;   // the first row's first field in fieldEnds
    QList<int> lines;
    int headerLine = 1;     // the line of the header in the file, from 1
    bool ownExport = false; // the operation list's own CSV export

    qsizetype rowCount() const { return lines.size(); }
    qsizetype fieldCount(qsizetype row) const { return rowEnds[row] - rowStart(row); }
    // Empty for a column the row does not have.
    QStringView field(qsizetype row, qsizetype column) const {
        if (column < 0 || column >= fieldCount(row))
            return {};
        const qsizetype at = rowStart(row) + column;
        const qsizetype start = at == 0 ? 0 : fieldEnds[at - 1];
        return QStringView(cells).mid(start, fieldEnds[at] - start);
    }

    bool operator==(const CsvTable&) const = default;

private:
    qsizetype rowStart(qsizetype row) const { return row == 0 ? firstField : rowEnds[row - 1]; }
};

// Which CSV columns (by position; -1 for none) give what. Either amount, or debit and/or credit.
struct CsvMapping {
    int day = -1;
    int time = -1;
    int amount = -1;
    int debit = -1;  // money out, whatever its sign
    int credit = -1; // money in
    int description = -1;
    int category = -1;

    bool operator==(const CsvMapping&) const = default;
};

struct StatementReading {
    StatementFormat format = StatementFormat::csv;
    CsvTable table;         // CSV only: the rows come from mapCsvRows
    ImportRows rows;        // OFX and QIF
    QStringList firstLines; // CSV only: the file's first lines as they are (statementFirstLines)
    QStringList leadLines;  // CSV only: the lines the header may be chosen from, cut short
};

// How the text of a file is read: the reader's guess, or the one the user chose.
enum class StatementEncoding { detect, utf8, cp1251, cp1252 };

// What the user chose where the file cannot decide; none means the reader's guess.
struct StatementChoices {
    StatementEncoding encoding = StatementEncoding::detect;
    std::optional<int> headerLine; // CSV: the line with the column names, from 1

    bool operator==(const StatementChoices&) const = default;
};
// The lines (from the first) a CSV header may be chosen on.
inline constexpr int statementHeaderLines = 50;

// The first `count` lines of a text, each cut to `width` characters (and "…" when cut), for a look at a
// file as it is.
QStringList statementFirstLines(QStringView text, qsizetype count = 8, qsizetype width = 200);

// Files above this are refused before they are read: a statement of 100 000 rows is a few tens of MB.
inline constexpr qint64 statementFileLimit = 64LL * 1024 * 1024;
// Files of more rows are refused: the bound of what reading one holds in memory whatever its shape.
inline constexpr qsizetype statementRowLimit = 1000000;

// Text of the bytes: UTF-8 with or without its byte order mark, else Windows-1251 or Windows-1252 (and so
// Latin-1), told apart by an OFX header's charset or else by what the text looks like. Throws
// StatementException for bytes that are none of them (binary data, UTF-16).
QString decodeStatementText(const QByteArray& bytes);
// The bytes read in the encoding given (detect: as above). Throws StatementException for bytes that are not
// text in it.
QString decodeStatementText(const QByteArray& bytes, StatementEncoding encoding);

// Reads a file of any of the three formats (found from its content). The bytes are let go once decoded,
// so a caller that hands them over (a temporary, std::move) does not hold them while the text is parsed.
StatementReading readStatement(QByteArray bytes, const StatementChoices& choices = {});

// headerLine: the header is the first row starting on that line or after it, and the rows before it are
// left out; none finds the header. The cells are written over the text given, which becomes the table's.
CsvTable readCsvTable(QString text, std::optional<int> headerLine = std::nullopt);
ImportRows readOfx(const QString& text);
ImportRows readQif(const QString& text);

// A guess from the header's names (Russian and English bank exports, and the program's own export).
CsvMapping guessCsvMapping(const QStringList& header);
enum class DayOrder { dayFirst, monthFirst, yearFirst };

// The rows of the table under the mapping; a mapping without a day or any amount column throws
// StatementException. order: the day order the user chose; none finds it from the day column.
ImportRows mapCsvRows(const CsvTable& table, const CsvMapping& mapping,
                      std::optional<DayOrder> order = std::nullopt);
// The day column holds days that read both ways ("6/4/2016") and its days do not show which order.
bool csvDayOrderUnclear(const CsvTable& table, const CsvMapping& mapping);

// Mapping <-> the short text kept in the settings for files with the same header.
QString csvMappingText(const CsvMapping& mapping);
std::optional<CsvMapping> csvMappingFromText(const QString& text, qsizetype columns);
// The key of a header for the remembered mapping: the same for the same column names.
QString csvHeaderKey(const QStringList& header);

// What an amount text reads as: the signed minor units, or the reason.
struct AmountReading {
    std::optional<qint64> minor;
    QString problem;
};
// "1 234,56", "-1234.56", "(12,00)", "1,234.56", "+5": grouping by spaces (no-break ones too), apostrophes
// (straight or typographic) or the other mark, a minus (or U+2212) or parentheses for negatives, at most two
// decimals (more only when they are zeros). Read digit by digit into minor units, never through a floating
// value; amounts beyond what may be entered are refused. decimalMark, when not null, is the column's decimal
// mark (from amountDecimalMark): the other one groups.
AmountReading readStatementAmount(QStringView text, QChar decimalMark = {});
// The decimal mark the amounts of a column show ("2,500.50" or "1.234.567" show the point or the comma
// for decimals), or null when they show none or contradict each other.
QChar amountDecimalMark(const QList<QStringView>& texts);
// The ISO code of a currency as exports name it ("RUB", "руб.", "₽", "€", "$"), or empty.
QString currencyCodeOf(QStringView text);

// "dd.MM.yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "dd-MM-yy" (also one-digit day and month; or month first),
// "23-Jan-15", "23 Jan 2015", "Jan 23, 2015", "23 янв 2015", with an optional time after it ("HH:mm" or
// "HH:mm:ss", or "T" and the time): the ISO day and the minute, or none. Two-digit years 00-69 are
// 2000-2069, 70-99 are 1970-1999.
struct DayReading {
    QString day;
    std::optional<int> minute;
};
// yearFirst reads only the days that have the year first.
std::optional<DayReading> readStatementDay(QStringView text, DayOrder order = DayOrder::dayFirst);

// Which order the numeric days of a column use: a first number above 12 shows day first, a second one
// month first. Both in one file contradict each other.
struct DayOrderEvidence {
    bool dayFirst = false;
    bool monthFirst = false;
    void add(QStringView text);
};
// "1/2/2024" where the file shows both orders: its day cannot be told.
bool dayIsAmbiguous(QStringView text);

// ---- preview ----

// The rows of one account and currency of the file: each group goes to an account of its own.
struct ImportGroup {
    QString accountName;  // as the file names the account; empty when it names none
    QString bankId;       // OFX
    QString currencyCode; // empty when the file names none
    qsizetype rows = 0;   // the rows that can be imported (and opening balances)

    bool operator==(const ImportGroup&) const = default;
};
struct ImportGroups {
    QList<ImportGroup> groups; // in the order of their first row
    QList<qint32> rowGroup;    // each row's group, or -1 for a refused row that names no group's account

    bool operator==(const ImportGroups&) const = default;
};
// Readable rows (and opening balances) make the groups; a refused row joins the group it names.
ImportGroups importGroups(const ImportRows& rows);

// Of a file with several accounts, each transfer row seen again from the other account's side (the
// same day and amount, the other way): mirror row -> the earlier row it repeats.
QHash<qsizetype, qsizetype> mirroredTransfers(const ImportRows& rows);

enum class ImportRowState { fresh, duplicate, unreadable };

// What the ledger already holds on the target account, to tell duplicates.
struct ImportLedgerKeys {
    // happenedOn + type + amount + description -> how many stored operations have them
    QHash<QString, int> stored;
    QSet<QString> fitids;
};

QString importDuplicateKey(const QString& day, const QString& type, qint64 amountMinor,
                           QStringView description);
ImportLedgerKeys importLedgerKeys(const LedgerSnapshot& ledger, const QString& accountId);

// The state of each row: unreadable rows keep their state; a row whose FITID is stored, or that matches a
// stored operation (same day, kind, amount, description) not already matched by an earlier row of the file,
// is a duplicate. So a file with two equal coffees over a ledger holding one of them adds the second.
QList<ImportRowState> importRowStates(const ImportRows& rows, const ImportLedgerKeys& keys);
// The same for the rows given by their index (of one account, in the file's order), one state each.
QList<ImportRowState> importRowStates(const ImportRows& rows, const QList<qsizetype>& which,
                                      const ImportLedgerKeys& keys);

// For each kind and description (any letter case) the category of the newest counted operation with
// them: "expense\nкофе" -> category id.
QHash<QString, QString> lastCategoryByDescription(const LedgerSnapshot& ledger);
QString descriptionCategoryKey(const QString& type, const QString& description);

} // namespace vovavev
