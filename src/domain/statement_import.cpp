/*
 * Reads bank statements in CSV, OFX and QIF into rows the user can import. readStatement is the
 * way in: it decodes the bytes to text, tells the format from the start of that text and hands it
 * to one reader. OFX and QIF give finished rows at once, while CSV gives a table whose columns
 * must first be assigned; guessCsvMapping proposes them and mapCsvRows makes the rows. Trouble
 * with one row is written into its problem text and the row is kept, whereas trouble with the
 * whole file throws StatementException. importGroups and mirroredTransfers then work over finished
 * rows, grouping them by account and pairing the two sides of transfers.
 */
#include "domain/statement_import.h"

#include "core/money.h"
#include "domain/operation.h"

#include <QCryptographicHash>
#include <QDate>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace vovavev {

namespace {

// Bounds on what a file may hold, so that a hostile file cannot make the reader take all memory in one
// field or one row.
constexpr qsizetype maxFieldsPerRow = 512;
// In UTF-16 units, checked after each character read, so an endless field is refused as soon as it
// passes the bound.
constexpr qsizetype maxFieldLength = 64 * 1024;

// The byte order mark of UTF-8. decodeStatementText also takes its presence as proof of the
// encoding.
constexpr QByteArrayView utf8Mark("\xEF\xBB\xBF");

// The text of UTF-8 bytes (a byte order mark left out), or none when they are not UTF-8: decoded once,
// the check and the text in one pass.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    // Both branches are views, so leaving out the three bytes copies nothing.
    const QByteArrayView rest =
        bytes.startsWith(utf8Mark) ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call that does not come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(rest);
    // Asked after the conversion above has run, since errors show up during it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The spaces that statements put between groups of digits: plain, no-break, narrow no-break, thin
// and tab. Line breaks are left out, so one inside an amount makes it unreadable.
bool isSpace(QChar c) {
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009) || c == u'\t';
}

// One line without outer spaces and with inner runs of space made single: "a\r\n  b" becomes "a
// b".
QString plainText(QString text) {
    return text.replace(u'\r', u' ').replace(u'\n', u' ').simplified();
}

// The same for a field, copied once when it is plain already (as nearly every field is).
QString plainField(QStringView field) {
    // The last character is known not to be a space once this holds, so a space found in the loop
    // has a neighbour at i + 1 and the index stays in range.
    bool plain = field.isEmpty() || (!field.front().isSpace() && !field.back().isSpace());
    for (qsizetype i = 0; plain && i < field.size(); ++i)
        plain = !field[i].isSpace() || (field[i] == u' ' && field[i + 1] != u' ' && !field[i + 1].isSpace());
    // Anything irregular, such as a double space, a tab or a line break, goes the longer way
    // through plainText, so both ways give the same text.
    return plain ? field.toString() : plainText(field.toString());
}

// The program's own export protects texts from spreadsheets with a leading apostrophe (csvText).
QString withoutFormulaGuard(const QString& text) {
    // Just an apostrophe before one of these signs is taken off: "'-5" becomes "-5", while "'tis"
    // keeps its apostrophe.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (text.size() >= 2 && text.front() == u'\'' && formulaStarts.contains(text.at(1)))
        return text.mid(1);
    return text;
}

// The header row of the program's own export. mapCsvRows reads the type, currency and voided mark
// by their positions in this list (2, 4 and 9), so its order and those numbers must change
// together.
const QStringList ownHeader = {
    QStringLiteral("Дата"),
    QStringLiteral("Время"),
    QStringLiteral("Тип"),
    QStringLiteral("Сумма"),
    QStringLiteral("Валюта"),
    QStringLiteral("Счёт"),
    QStringLiteral("Счёт получателя или депозит"),
    QStringLiteral("Категория"),
    QStringLiteral("Описание"),
    QStringLiteral("Аннулирована"),
};

QChar detectSeparator(const QString& text) {
    // The separator is the mark found the same number of times (outside quotes) on the most of the first
    // lines: lines above the header may hold a text with a comma, and rows of a semicolon file may hold
    // decimal commas, but neither as steadily. Then more fields win, then the semicolon (Russian exports
    // use it), the comma, the tab.
    constexpr int searched = 50;
    // In order of preference: the comparison below is strict, so on a full tie the earlier mark
    // stays.
    static constexpr char16_t marks[] = {u';', u',', u'\t'};
    QList<std::array<int, 3>> lines;
    std::array<int, 3> counts{};
    bool quoted = false, any = false;
    // Runs one step past the end with a made-up line break, so a last line without one is counted
    // too.
    for (qsizetype i = 0; i <= text.size() && lines.size() < searched; ++i) {
        const QChar c = i < text.size() ? text[i] : QChar(u'\n');
        // A doubled quote inside a field flips this twice and changes nothing. Separators and line
        // breaks between quotes are passed over, so a quoted text of several lines counts as one
        // line.
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            // Lines of spaces alone are not counted and do not use up the 50.
            if (any)
                lines.append(counts);
            counts = {};
            any = false;
        } else if (!quoted) {
            for (size_t k = 0; k < 3; ++k)
                if (c == marks[k])
                    ++counts[k];
            any = any || !c.isSpace();
        }
    }
    // Stays at the semicolon when no mark occurs at all.
    size_t best = 0;
    int bestLines = 0, bestFields = 0;
    for (size_t k = 0; k < 3; ++k) {
        // For this mark, how many lines hold it a given number of times. With 3 semicolons on ten
        // lines and 1 comma on six of them, the entries are 3 -> 10 and 1 -> 6, and the semicolon
        // wins.
        QHash<int, int> linesWith;
        for (const auto& line : std::as_const(lines))
            if (line[k] > 0)
                ++linesWith[line[k]];
        // The hash has no set order, but the result does not depend on it: the greatest number of
        // lines is kept and, among equals, the greatest number of marks.
        for (auto it = linesWith.cbegin(); it != linesWith.cend(); ++it)
            if (it.value() > bestLines || (it.value() == bestLines && it.key() > bestFields)) {
                best = k;
                bestLines = it.value();
                bestFields = it.key();
            }
    }
    return QChar(marks[best]);
}

// Splits a signed amount into a kind and a positive amount: -1250 becomes an expense of 1250. A
// zero has no kind and becomes a problem, leaving type and amount unset.
void setRow(ImportRow& row, qint64 signedMinor) {
    if (signedMinor == 0) {
        row.problem = QStringLiteral("нулевая сумма");
        return;
    }
    // One shared text for all rows: a file of a million rows holds two strings of kind, not a million.
    static const QString expense(operation_type::expense);
    static const QString income(operation_type::income);
    row.type = signedMinor < 0 ? expense : income;
    // readStatementAmount builds the number from zero upwards and negates it last, so turning the
    // sign back cannot overflow.
    row.amountMinor = signedMinor < 0 ? -signedMinor : signedMinor;
}

// The description limit of the operation form; longer texts are shown as unreadable, not cut.
void checkDescription(ImportRow& row) {
    // A problem found earlier is kept, being the reason the row is refused already.
    if (row.problem.isEmpty() && row.description.size() > operationDescriptionLimit)
        row.problem = QStringLiteral("описание длиннее %1 знаков").arg(operationDescriptionLimit);
}

// Returned, not thrown, so that each reader writes the throw itself and the end of its path is
// plain to see.
StatementException tooManyRows() {
    return StatementException(
        QStringLiteral("в файле больше %1 операций, выписки такими не бывают").arg(statementRowLimit));
}

// The entries of a file that hold nothing, as one row that says how many there were.
ImportRow emptyEntries(int firstLine, int count) {
    // The line is that of the first empty entry; the rest are just counted.
    ImportRow row;
    row.line = firstLine;
    row.problem =
        count == 1 ? QStringLiteral("пустая запись") : QStringLiteral("пустые записи: %1").arg(count);
    return row;
}

// Handles these six names; numeric references are left as they stand.
QString decodeEntities(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Last on purpose: "&amp;lt;" stands for the text "&lt;". Replaced first, it would be turned
    // by the line for "&lt;" into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// OFX days: YYYYMMDD, maybe followed by a time and a zone ("20240301120000.000[-5:EST]").
std::optional<DayReading> readOfxDay(QStringView text) {
    // Eight digits are all that is needed; what follows them is neither checked nor used.
    if (text.size() < 8)
        return std::nullopt;
    for (qsizetype i = 0; i < 8; ++i)
        if (!text[i].isDigit())
            return std::nullopt;
    // Eight digits need not be a day: "20240230" passes the loop and is refused by isValid.
    const QDate date(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    // No minute is given, even when the text carries a time, so OFX rows have just their day.
    return DayReading{date.toString(Qt::ISODate), std::nullopt};
}

} // namespace

namespace {

// The encodings tried when the bytes are not UTF-8: Cyrillic Windows-1251 and Western
// Windows-1252.
enum class SingleByte { cp1251, cp1252 };

// An OFX header's CHARSET (version 1) or the XML declaration's encoding, when it names one of the two.
std::optional<SingleByte> declaredCharset(const QByteArray& bytes) {
    // A declaration stands at the top of a file, so the first kilobyte is enough. Upper case makes
    // the comparisons below indifferent to the file's own case.
    const QByteArray head = bytes.left(1024).toUpper();
    for (const char* key : {"CHARSET:", "ENCODING=\"", "ENCODING='"}) {
        const qsizetype at = head.indexOf(key);
        if (at < 0)
            continue;
        QByteArray value = head.mid(at + qsizetype(qstrlen(key)), 16);
        // The value ends at the first byte that is no letter, digit or hyphen, such as a closing
        // quote or a line break: "CHARSET:1252\r\n" gives "1252". The cast to uchar is needed
        // because isalnum is undefined for negative values.
        qsizetype end = 0;
        while (end < value.size() && (std::isalnum(uchar(value[end])) || value[end] == '-'))
            ++end;
        value.truncate(end);
        if (value == "1251" || value == "WINDOWS-1251" || value == "CP1251")
            return SingleByte::cp1251;
        // The Latin-1 names are read as Windows-1252, as decodeSingleByte explains.
        if (value == "1252" || value == "WINDOWS-1252" || value == "CP1252" || value == "ISO-8859-1" ||
            value == "LATIN1" || value == "ISO-8859-15" || value == "8859-1")
            return SingleByte::cp1252;
    }
    return std::nullopt;
}

// Russian text in Windows-1251 has its high bytes in runs (whole words of Cyrillic letters); Latin text
// in Windows-1252 has them one at a time inside words of ASCII letters ("Intermarché", "à").
SingleByte guessSingleByte(const QByteArray& bytes) {
    // Plain ASCII on purpose: a high byte must not count as a letter here, being the thing under
    // question.
    const auto asciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    qint64 inRuns = 0, amongLatin = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // ASCII bytes mean the same in both encodings and say nothing.
        if (uchar(bytes[i]) < 0x80)
            continue;
        const char before = i > 0 ? bytes[i - 1] : ' ';
        const char after = i + 1 < bytes.size() ? bytes[i + 1] : ' ';
        // In "Intermarché" the last byte has an "h" before it and counts as Latin. In a Cyrillic
        // word in Windows-1251 the neighbours are themselves letters from 0xC0 up, so its bytes
        // count as runs. A high byte standing alone between spaces counts for neither.
        if (asciiLetter(before) || asciiLetter(after))
            ++amongLatin;
        else if (uchar(before) >= 0xC0 || uchar(after) >= 0xC0)
            ++inRuns;
    }
    // On a tie, and with no evidence at all, the answer is Windows-1251.
    return amongLatin > inRuns ? SingleByte::cp1252 : SingleByte::cp1251;
}

} // namespace

namespace {

// Runs before any decoding. The UTF-16 marks are tried first because such a text holds zero bytes
// for its Latin characters and would otherwise be refused as no text, without the hint to save it
// anew.
void refuseNonText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw StatementException(QStringLiteral("текст в кодировке UTF-16; сохраните файл в UTF-8"));
    if (bytes.contains('\0'))
        throw StatementException(QStringLiteral("это не текстовый файл"));
}

// For bytes that are meant to be UTF-8, by choice or by their mark: here wrong bytes end the
// reading, while detection goes on to another encoding.
QString decodeUtf8(const QByteArray& bytes) {
    std::optional<QString> text = utf8Text(bytes);
    if (!text)
        throw StatementException(QStringLiteral("текст повреждён: неверные байты UTF-8"));
    return std::move(*text);
}

QString decodeSingleByte(const QByteArray& bytes, SingleByte charset) {
    if (charset == SingleByte::cp1252) {
        // Windows-1252 leaves five bytes undefined; Latin-1 text has none of them (nor its controls
        // 0x80-0x9F), so it reads the same.
        for (const char c : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
            if (bytes.contains(c))
                throw StatementException(QStringLiteral("текст не в UTF-8 и не в Windows-1252"));
        // Looked up by name, so support depends on how Qt was built; isValid tells, and the user
        // gets a reason instead of a garbled text.
        QStringDecoder cp1252("windows-1252", QStringDecoder::Flag::Stateless);
        if (!cp1252.isValid())
            throw StatementException(QStringLiteral("кодировка Windows-1252 недоступна"));
        QString text = cp1252(bytes);
        if (cp1252.hasError())
            throw StatementException(QStringLiteral("текст не в UTF-8 и не в Windows-1252"));
        return text;
    }
    QStringDecoder cp1251("windows-1251", QStringDecoder::Flag::Stateless);
    if (!cp1251.isValid())
        throw StatementException(QStringLiteral("кодировка Windows-1251 недоступна"));
    // 0x98 is the one byte Windows-1251 leaves undefined.
    if (bytes.contains('\x98'))
        throw StatementException(QStringLiteral("текст не в UTF-8 и не в Windows-1251"));
    // The one undefined byte has been refused already, so what remains is converted one character
    // per byte.
    QString text = cp1251(bytes);
    if (cp1251.hasError())
        throw StatementException(QStringLiteral("текст не в UTF-8 и не в Windows-1251"));
    return text;
}

} // namespace

// The form for callers that leave the encoding to detection.
QString decodeStatementText(const QByteArray& bytes) {
    return decodeStatementText(bytes, StatementEncoding::detect);
}

QString decodeStatementText(const QByteArray& bytes, StatementEncoding encoding) {
    // Applies to an encoding the user chose as well, since none of the three can be UTF-16 or hold
    // zero bytes.
    refuseNonText(bytes);
    switch (encoding) {
    case StatementEncoding::utf8:
        return decodeUtf8(bytes);
    case StatementEncoding::cp1251:
        return decodeSingleByte(bytes, SingleByte::cp1251);
    case StatementEncoding::cp1252:
        return decodeSingleByte(bytes, SingleByte::cp1252);
    case StatementEncoding::detect:
        break;
    }
    // The mark settles the matter: wrong bytes after it throw, and the file does not fall through
    // to a single-byte encoding that would show them as stray letters.
    if (bytes.startsWith(utf8Mark))
        return decodeUtf8(bytes);
    // UTF-8 is tried before any declaration is read, because text in a single-byte encoding with
    // letters outside ASCII seldom happens to be valid UTF-8, while headers may name another
    // charset.
    if (std::optional<QString> text = utf8Text(bytes))
        return std::move(*text);
    // A declared charset outweighs the guess from the bytes.
    return decodeSingleByte(bytes, declaredCharset(bytes).value_or(guessSingleByte(bytes)));
}

AmountReading readStatementAmount(QStringView input, QChar decimalHint) {
    QStringView text = input.trimmed();
    if (text.isEmpty())
        return {std::nullopt, QStringLiteral("нет суммы")};
    // Quotes the field as it came, not what is left of it after stripping.
    const auto bad = [&] {
        return AmountReading{std::nullopt, QStringLiteral("сумма «%1» не число").arg(input.trimmed())};
    };
    // One sign at most: "(-5)" or "-12,00-" is not plainly one amount, and is refused rather than turned.
    int signs = 0;
    bool negative = false;
    // Brackets are the bookkeeping way to write a minus: "(12.50)" gives -1250.
    if (text.startsWith(u'(') && text.endsWith(u')')) {
        negative = true;
        ++signs;
        text = text.mid(1, text.size() - 2).trimmed();
    }
    // Accepts the typographic minus U+2212 beside the hyphen. A plus counts as a sign too, so
    // "+5-" is refused as having two.
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == QChar(0x2212) || text.front() == u'+')) {
        negative = text.front() != u'+';
        ++signs;
        text = text.mid(1).trimmed();
    }
    // A currency sign or code after the number ("1 500,00 ₽", "12.50 RUB") is not part of it.
    while (!text.isEmpty() && !text.back().isDigit() && text.back() != u'.' && text.back() != u',' &&
           text.back() != u'-' && text.back() != QChar(0x2212) && text.back() != u')' && text.back() != u'(')
        text.chop(1);
    // The space left between the number and its currency; it has to go before the trailing minus
    // is looked for.
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    if (!text.isEmpty() && (text.back() == u'-' || text.back() == QChar(0x2212))) { // "12,00-"
        negative = true;
        ++signs;
        text.chop(1);
    }
    // Nothing may be left, as with a lone "-" or a currency sign without a number.
    if (text.isEmpty() || signs > 1)
        return bad();

    qsizetype decimal = -1;
    QChar groupMark;
    if (decimalHint == u'.' || decimalHint == u',') {
        // The column shows its decimal mark; the other one groups ("1,000" beside "2,500.50").
        decimal = text.lastIndexOf(decimalHint);
        // A decimal mark can occur once. "1.234.56" in a column known to use points is refused,
        // not guessed at.
        if (decimal >= 0 && text.indexOf(decimalHint) != decimal)
            return bad();
        groupMark = decimalHint == u'.' ? u',' : u'.';
    } else {
        // The decimal mark is the last point or comma, unless that mark also appears earlier (then it
        // groups).
        const qsizetype lastPoint = text.lastIndexOf(u'.');
        const qsizetype lastComma = text.lastIndexOf(u',');
        // In "1.234,56" the comma stands last and is decimal, so the point groups. In "1,234,567"
        // the comma repeats, so there is no decimal part.
        decimal = std::max(lastPoint, lastComma);
        if (decimal >= 0) {
            const QChar mark = text[decimal];
            if (text.indexOf(mark) != decimal)
                decimal = -1; // "1,234,567": only grouping
        }
        // A null mark means no decimal part was found, and then no single grouping mark is fixed
        // either.
        const QChar decimalMark = decimal >= 0 ? text[decimal] : QChar();
        groupMark = decimalMark == u'.' ? u',' : decimalMark == u',' ? u'.' : QChar();
    }
    const auto isGroupMark = [&](QChar c) {
        // The last condition covers an amount without decimal part or hint, where both point and
        // comma may group. With a hint, just the other mark may.
        return isSpace(c) || c == u'\'' || c == QChar(0x2019) || (!groupMark.isNull() && c == groupMark) ||
               (decimal < 0 && decimalHint.isNull() && (c == u',' || c == u'.'));
    };

    // Grouping marks split the whole part into threes ("1 234 567"); anything else is not a number.
    {
        // The part before the decimal mark. It is empty for ",50", which the loop lets through and
        // which reads as 50 hundredths.
        const QStringView whole = decimal >= 0 ? text.left(decimal) : text;
        int run = 0;
        bool grouped = false;
        // One step past the end, so that the last run of digits is judged as well.
        for (qsizetype i = 0; i <= whole.size(); ++i) {
            if (i < whole.size() && whole[i].isDigit()) {
                ++run;
                continue;
            }
            // The first group may have 1 to 3 digits and each later one exactly 3. "1 234 567"
            // passes, and "12 34" fails at its end with a run of 2. A number without any mark may
            // be of any length. What kind of character split the groups is checked in the next
            // loop.
            if ((grouped && run != 3) || (!grouped && i < whole.size() && (run == 0 || run > 3)))
                return bad();
            grouped = true;
            run = 0;
        }
    }

    qint64 units = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == decimal)
            continue;
        // isDigit also accepts digits of other scripts, for which the subtraction below would give
        // nonsense; those fall through and are refused.
        if (c.isDigit() && c.unicode() < 128) {
            const int digit = c.unicode() - u'0';
            anyDigit = true;
            if (decimal >= 0 && i > decimal) {
                ++fractionDigits;
                // Digits past the second are allowed while they are zeros: "12.500" is 1250, and
                // "12.505" is refused instead of rounded.
                if (fractionDigits > 2) {
                    if (digit != 0)
                        return {std::nullopt, QStringLiteral("больше двух знаков после запятой")};
                    continue;
                }
            }
            // Asked before multiplying, since signed overflow is undefined. The loop goes on after
            // it, so a wrong character further on is still reported as no number.
            if (units > (std::numeric_limits<qint64>::max() - digit) / 10)
                overflow = true;
            else
                units = units * 10 + digit;
        } else if (decimal >= 0 && i > decimal) {
            // No grouping is accepted after the decimal mark.
            return bad();
        } else if (isGroupMark(c)) {
            continue;
        } else {
            return bad();
        }
    }
    // Marks alone, such as a single point, pass the checks above without a digit.
    if (!anyDigit)
        return bad();
    // Brings the number to hundredths: "12,5" has gathered 125 with one fraction digit and becomes
    // 1250, and "12" goes through twice to 1200. The same overflow check is needed for these
    // steps.
    for (int i = std::min(fractionDigits, 2); i < 2 && !overflow; ++i) {
        if (units > std::numeric_limits<qint64>::max() / 10)
            overflow = true;
        else
            units *= 10;
    }
    if (overflow || amountTooLarge(units))
        return {std::nullopt, QStringLiteral("слишком большая сумма")};
    return {negative ? -units : units, {}};
}

// Finds which mark a column uses for decimals by letting each text testify where it can. A null
// result means no text told or they disagree, and readStatementAmount then judges each amount by
// itself.
QChar amountDecimalMark(const QList<QStringView>& texts) {
    bool point = false, comma = false;
    for (const QStringView text : texts) {
        const qsizetype lastPoint = text.lastIndexOf(u'.');
        const qsizetype lastComma = text.lastIndexOf(u',');
        // With both marks in one text, the one further right is decimal.
        if (lastPoint >= 0 && lastComma >= 0) {
            (lastPoint > lastComma ? point : comma) = true; // "2,500.50", "2.500,50"
            continue;
        }
        const qsizetype at = std::max(lastPoint, lastComma);
        if (at < 0)
            continue;
        const QChar mark = text[at];
        // A mark that repeats must group, so this speaks for the other one as the decimal mark.
        if (text.indexOf(mark) != at) { // "1,234,567": that mark groups
            (mark == u'.' ? comma : point) = true;
            continue;
        }
        // Counts the digits right after the single mark. Exactly three can be a group or a
        // fraction, as in "1,000", so such a text gives no evidence; "12,5" and "12.50" do.
        qsizetype digits = 0;
        while (at + 1 + digits < text.size() && text[at + 1 + digits].isDigit())
            ++digits;
        if (digits != 3) // "12,5", "12.50": only a decimal mark has other than three digits after it
            (mark == u'.' ? point : comma) = true;
    }
    // Equal flags are either no evidence or evidence for both.
    if (point == comma)
        return {};
    return point ? QChar(u'.') : QChar(u',');
}

// Turns a sign, a word or a code into a three-letter code; empty means it was not recognised.
QString currencyCodeOf(QStringView input) {
    // Lower case lets one table entry serve every spelling, and the loop below drops the point of
    // an abbreviation: "Руб." is looked up as "руб".
    QString text = input.trimmed().toString().toLower();
    while (text.endsWith(u'.'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    static const QHash<QString, QString> names = {
        {QStringLiteral("₽"), QStringLiteral("RUB")},
        {QStringLiteral("руб"), QStringLiteral("RUB")},
        {QStringLiteral("р"), QStringLiteral("RUB")},
        {QStringLiteral("рубль"), QStringLiteral("RUB")},
        {QStringLiteral("rur"), QStringLiteral("RUB")},
        {QStringLiteral("рубли"), QStringLiteral("RUB")},
        {QStringLiteral("€"), QStringLiteral("EUR")},
        {QStringLiteral("евро"), QStringLiteral("EUR")},
        {QStringLiteral("$"), QStringLiteral("USD")},
        {QStringLiteral("us$"), QStringLiteral("USD")},
        {QStringLiteral("долл"), QStringLiteral("USD")},
        {QStringLiteral("£"), QStringLiteral("GBP")},
        {QStringLiteral("₸"), QStringLiteral("KZT")},
        {QStringLiteral("fr"), QStringLiteral("CHF")},
        {QStringLiteral("₴"), QStringLiteral("UAH")},
        // Numeric ISO codes, as some Russian banks write them ("810" is the old code of the rouble).
        {QStringLiteral("643"), QStringLiteral("RUB")},
        {QStringLiteral("810"), QStringLiteral("RUB")},
        {QStringLiteral("978"), QStringLiteral("EUR")},
        {QStringLiteral("840"), QStringLiteral("USD")},
        {QStringLiteral("756"), QStringLiteral("CHF")},
        {QStringLiteral("826"), QStringLiteral("GBP")},
        {QStringLiteral("398"), QStringLiteral("KZT")},
        {QStringLiteral("156"), QStringLiteral("CNY")},
    };
    if (const auto it = names.constFind(text); it != names.constEnd())
        return *it;
    // Any three Latin letters are taken as a code and put in upper case, without a list of codes
    // that exist.
    if (text.size() == 3 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        return text == QStringLiteral("rur") ? QStringLiteral("RUB") : text.toUpper();
    return {};
}

namespace {

// The month from 1 to 12, or 0 for a name that is none. Comparing beginnings covers full names,
// short ones and the Russian case endings: "марта", "mar" and "March" all give 3.
int monthOfName(QStringView name) {
    static const char* const english[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char16_t* const russian[] = {u"янв", u"фев", u"мар", u"апр", u"ма",  u"июн",
                                              u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
    const QString lower = name.toString().toLower();
    // Two letters could begin several months, as "ma" or "ju" do.
    if (lower.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        if (lower.startsWith(QLatin1String(english[i])))
            return i + 1;
        // "мая", "май" as well as "мар": the May stem is two letters, so it is tried after March.
        if (i != 4 && lower.startsWith(QStringView(russian[i])))
            return i + 1;
    }
    // "Март" has been caught in the loop by its three letters, so what still begins with these two
    // is May.
    if (lower.startsWith(u"ма"))
        return 5;
    return 0;
}

// 00-69 are this century's years and 70-99 the last one's: statements are not older than 1970.
int fullYear(QStringView digits) {
    const int year = digits.toInt();
    if (digits.size() == 4)
        return year;
    // "24" is 2024 and "99" is 1999. readNumericDay applies the same split, and the two must stay
    // alike.
    return year < 70 ? 2000 + year : 1900 + year;
}

} // namespace

namespace {

// The two leading numbers of "6/14/2016", "31.05.17" (and the like with a time after them), read by hand:
// the order of a whole column is looked for in every row.
std::optional<std::pair<int, int>> leadingNumbers(QStringView text) {
    text = text.trimmed();
    qsizetype at = 0;
    // Reads up to `most` digits from the current place. It gives -1 when there are none or when
    // another digit follows, so "123" is not taken for the number 12.
    const auto number = [&](int most) -> int {
        int value = 0, digits = 0;
        while (at < text.size() && digits < most && text[at] >= u'0' && text[at] <= u'9') {
            value = value * 10 + (text[at].unicode() - u'0');
            ++at;
            ++digits;
        }
        return digits == 0 || (at < text.size() && text[at] >= u'0' && text[at] <= u'9') ? -1 : value;
    };
    const int first = number(2);
    if (first < 0 || at >= text.size())
        return std::nullopt;
    // The same separator must stand in both places; "1/2-2024" is not a day. An ISO day drops out
    // earlier: after "20" another digit follows, so number() gives -1 and the text offers no
    // evidence of order.
    const QChar separator = text[at];
    if (separator != u'.' && separator != u'/' && separator != u'-')
        return std::nullopt;
    ++at;
    const int second = number(2);
    if (second < 0 || at >= text.size() || text[at] != separator)
        return std::nullopt;
    ++at;
    const qsizetype yearStart = at;
    // The year must be there with 2 or 4 digits; its value is of no interest here.
    if (number(4) < 0 || (at - yearStart != 2 && at - yearStart != 4))
        return std::nullopt;
    // Only a time may follow the year; with other text behind it this is no day.
    if (at < text.size() && text[at] != u' ' && text[at] != u'T')
        return std::nullopt;
    return std::pair{first, second};
}

} // namespace

// Collects proof of the order over many texts. A number above 12 cannot be a month, so "31.05.17"
// proves the day comes first and "6/14/2016" the month. The flags are only ever set, so a column
// with both kinds ends with both.
void DayOrderEvidence::add(QStringView text) {
    const auto numbers = leadingNumbers(text);
    if (!numbers)
        return;
    if (numbers->first > 12)
        dayFirst = true;
    if (numbers->second > 12)
        monthFirst = true;
}

bool dayIsAmbiguous(QStringView text) {
    const auto numbers = leadingNumbers(text);
    // "6/4/2016" could be two different days. "5/5/2016" is the same day either way and is not
    // ambiguous.
    return numbers && numbers->first <= 12 && numbers->second <= 12 && numbers->first != numbers->second;
}

namespace {

// The numeric days nearly every statement uses ("01.03.2024", "1/3/24", "2024-03-01", a time and a zone
// after them) read digit by digit, and the ISO text written straight from the numbers: the pattern and a
// date formatted back to text cost many times more, once per row. None when the text is not one of these
// forms or not a day; the pattern then decides, so both read the same.
std::optional<DayReading> readNumericDay(QStringView text, DayOrder order) {
    const qsizetype size = text.size();
    qsizetype at = 0;
    const auto isDigit = [&](qsizetype i) { return i < size && text[i] >= u'0' && text[i] <= u'9'; };
    // The run of digits at `at`: its value, and how many there were (none past `most`).
    const auto digits = [&](int most, int& count) {
        int value = 0;
        count = 0;
        // Goes one digit past `most`, so a run that is too long shows as count == most + 1 and
        // fails the caller's test of the count.
        while (isDigit(at) && count <= most) {
            // Stops adding after nine digits to keep the int from overflowing; the long runs
            // allowed for fractions of a second are not used for their value.
            if (count < 9)
                value = value * 10 + (text[at].unicode() - u'0');
            ++at;
            ++count;
        }
        return value;
    };
    int count = 0;
    int year = 0, month = 0, day = 0;
    const int first = digits(4, count);
    // Four digits and a hyphen are the ISO form, which reads the same whatever the order.
    if (count == 4 && at < size && text[at] == u'-') {
        year = first;
        ++at;
        month = digits(2, count);
        if (count != 2 || at >= size || text[at] != u'-')
            return std::nullopt;
        ++at;
        day = digits(2, count);
        if (count != 2)
            return std::nullopt;
    } else if ((count == 1 || count == 2) && at < size &&
               (text[at] == u'.' || text[at] == u'/' || text[at] == u'-')) {
        // When the column is known to put the year first, a short first number cannot begin a day.
        if (order == DayOrder::yearFirst)
            return std::nullopt;
        const QChar separator = text[at++];
        const int second = digits(2, count);
        if (count < 1 || count > 2 || at >= size || text[at] != separator)
            return std::nullopt;
        ++at;
        const int last = digits(4, count);
        if (count == 4)
            year = last;
        else if (count == 2)
            year = last < 70 ? 2000 + last : 1900 + last;
        else
            return std::nullopt;
        // The one place where the order decides: "6/4/2016" is 6 April with the day first and 4
        // June otherwise.
        day = order == DayOrder::dayFirst ? first : second;
        month = order == DayOrder::dayFirst ? second : first;
    } else {
        return std::nullopt;
    }
    // Checks the calendar, leap years included: 31.02 is refused here.
    if (!QDate::isValid(year, month, day))
        return std::nullopt;

    DayReading reading;
    // Seconds and their fraction are checked for form and then dropped; the reading keeps minutes
    // from midnight, so 9:05 gives 545.
    if (at < size && (text[at] == u' ' || text[at] == u'T')) {
        ++at;
        const int hour = digits(2, count);
        if (count < 1 || count > 2 || at >= size || text[at] != u':')
            return std::nullopt;
        ++at;
        const int minute = digits(2, count);
        if (count != 2)
            return std::nullopt;
        if (at < size && text[at] == u':') {
            ++at;
            digits(2, count);
            if (count != 2)
                return std::nullopt;
            if (at < size && text[at] == u'.') {
                ++at;
                digits(64, count); // a longer fraction is left to the pattern
                if (count == 0)
                    return std::nullopt;
            }
        }
        if (hour > 23 || minute > 59)
            return std::nullopt;
        reading.minute = hour * 60 + minute;
    }
    // A zone must be well formed but is not applied: day and time stay as the bank wrote them.
    if (at < size && text[at] == u'Z') {
        ++at;
    } else if (at < size && (text[at] == u'+' || text[at] == u'-')) {
        ++at;
        digits(2, count);
        if (count != 2)
            return std::nullopt;
        if (at < size && text[at] == u':')
            ++at;
        digits(2, count);
        if (count != 2)
            return std::nullopt;
    }
    // Anything left over means a form this reader does not know, and the text goes on to the
    // pattern.
    if (at != size)
        return std::nullopt;
    // Left unfilled because the lines below write all ten characters: 4 + 1 + 2 + 1 + 2.
    reading.day = QString(10, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(reading.day.data());
    // Writes the digits from the right and pads with zeros, so 7 in width 2 becomes "07", then
    // moves on past them.
    const auto put = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[i] = char16_t(u'0' + value % 10);
        out += width;
    };
    put(year, 4);
    *out++ = u'-';
    put(month, 2);
    *out++ = u'-';
    put(day, 2);
    return reading;
}

} // namespace

std::optional<DayReading> readStatementDay(QStringView input, DayOrder order) {
    // The groups used below: 1 to 4 are a numeric day with its separator, 5 to 7 an ISO day, 8 to
    // 10 a day with a named month after it, 11 to 13 a named month first, 14 and 15 the hour and
    // minute. A group added to the pattern shifts those numbers. It is static so that it is
    // compiled once.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((?:(\d{1,2})([./-])(\d{1,2})\2(\d{4}|\d{2})|(\d{4})-(\d{2})-(\d{2})|(\d{1,2})[ -](\p{L}{3,9})\.?[ -](\d{4}|\d{2})|(\p{L}{3,9})\.? (\d{1,2}),? (\d{4}))(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?(?:Z|[+-]\d{2}:?\d{2})?)")));
    // The quick way first; its "none" is not final and leaves the decision to the pattern.
    if (auto numeric = readNumericDay(input.trimmed(), order))
        return numeric;
    const QString text = input.trimmed().toString();
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QDate date;
    if (match.hasCaptured(1)) {
        const int first = match.capturedView(1).toInt();
        const int second = match.capturedView(3).toInt();
        // As in readNumericDay, which lets the two ways agree.
        if (order == DayOrder::yearFirst)
            return std::nullopt;
        const int year = fullYear(match.capturedView(4));
        date = order == DayOrder::dayFirst ? QDate(year, second, first) : QDate(year, first, second);
    } else if (match.hasCaptured(5)) {
        date = QDate(match.capturedView(5).toInt(), match.capturedView(6).toInt(),
                     match.capturedView(7).toInt());
    } else if (match.hasCaptured(8)) {
        // The pattern takes any word of 3 to 9 letters, so a word that names no month has to be
        // refused here.
        const int month = monthOfName(match.capturedView(9));
        if (month == 0)
            return std::nullopt;
        date = QDate(fullYear(match.capturedView(10)), month, match.capturedView(8).toInt());
    } else {
        const int month = monthOfName(match.capturedView(11));
        if (month == 0)
            return std::nullopt;
        date = QDate(match.capturedView(13).toInt(), month, match.capturedView(12).toInt());
    }
    // One check for all four forms, covering days such as 31 April.
    if (!date.isValid())
        return std::nullopt;
    DayReading reading{date.toString(Qt::ISODate), std::nullopt};
    if (match.hasCaptured(14)) {
        const int hour = match.capturedView(14).toInt();
        const int minute = match.capturedView(15).toInt();
        // The pattern allows any two digits, so "25:70" has to be refused here; the whole reading
        // fails then, not just the time.
        if (hour > 23 || minute > 59)
            return std::nullopt;
        reading.minute = hour * 60 + minute;
    }
    return reading;
}

namespace {

// Tries both orders, since the column's own is not known yet: "6/14/2016" is a day only with the
// month first.
bool looksLikeValue(const QString& field) {
    const QString text = field.trimmed();
    return readStatementDay(text).has_value() || readStatementDay(text, DayOrder::monthFirst).has_value() ||
           readStatementAmount(text).minor.has_value();
}

// The header is the first of the leading rows whose fields are names (two at least, none a day or an
// amount) and that the next rows follow with as many fields, holding a day and an amount. When no row
// looks so, the first row is the header.
constexpr qsizetype headerSearched = 50;
// How many rows below a candidate must look like data. One could match by chance, so up to three
// are asked.
constexpr qsizetype headerFollowers = 3;
// The last candidate also needs its followers, so readCsvTable keeps 53 leading rows as lists, not
// 50.
constexpr qsizetype headerSearch = headerSearched + headerFollowers;

qsizetype headerRow(const QList<QStringList>& rows) {
    constexpr qsizetype searched = headerSearched;
    constexpr qsizetype followers = headerFollowers;
    // One field that reads as a day or an amount disqualifies the row; empty fields are allowed
    // but do not count towards the two names.
    const auto names = [](const QStringList& fields) {
        int filled = 0;
        for (const QString& field : fields) {
            if (looksLikeValue(field))
                return false;
            filled += field.trimmed().isEmpty() ? 0 : 1;
        }
        return filled >= 2;
    };
    // Fields beyond the last filled one do not count: exports often end data rows with a separator.
    const auto filled = [](const QStringList& fields) {
        qsizetype size = fields.size();
        while (size > 0 && fields[size - 1].trimmed().isEmpty())
            --size;
        return size;
    };
    const auto data = [&](const QStringList& fields, const QStringList& header) {
        // Compared both ways by filled fields, so a data row with a trailing separator fits its
        // header and so does a header with one. A row with more values than the header has columns
        // does not.
        if (filled(fields) > header.size() || filled(header) > fields.size())
            return false;
        // Remembers where the day was found, because the amount has to come from another field.
        qsizetype dayAt = -1;
        for (qsizetype i = 0; i < fields.size() && dayAt < 0; ++i) {
            const QString text = fields[i].trimmed();
            if (readStatementDay(text) || readStatementDay(text, DayOrder::monthFirst))
                dayAt = i;
        }
        if (dayAt < 0)
            return false;
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (i != dayAt && readStatementAmount(fields[i]).minor)
                return true;
        return false;
    };
    for (qsizetype h = 0; h < std::min(rows.size(), searched); ++h) {
        if (!names(rows[h]))
            continue;
        // Near the end of the table fewer than three rows remain, and those that are there must
        // fit.
        const qsizetype end = std::min(rows.size(), h + 1 + followers);
        // A row with nothing below it would pass an empty check, so it is skipped.
        if (end == h + 1)
            continue;
        bool follow = true;
        for (qsizetype r = h + 1; r < end && follow; ++r)
            follow = data(rows[r], rows[h]);
        if (follow)
            return h;
    }
    return 0;
}

} // namespace

CsvTable readCsvTable(QString text, std::optional<int> headerLine) {
    CsvTable table;
    // Must come first: the loop below writes the cells over this same text.
    table.separator = detectSeparator(text);
    QList<QStringList> leading;
    // The cells are written over the text as it is read: a field never takes more than its text in the
    // file (its quotes and separator are left out), so the file's text is held once.
    const qsizetype size = text.size();
    // Taken once, after which the text is not resized until the loop is done, so the pointer stays
    // valid. Writing never overtakes reading, because each step reads at least as many characters
    // as it writes.
    QChar* const chars = text.data();
    qsizetype written = 0;    // the cells' end
    qsizetype fieldStart = 0; // the current field's start in the cells
    qsizetype rowStart = 0;   // the current row's start in the cells
    qsizetype rowFirst = 0;   // the current row's first field in fieldEnds
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    int rowLine = 1;
    const auto endField = [&] {
        // Checked before the field is added, so a row holds 512 at most.
        if (table.fieldEnds.size() - rowFirst >= maxFieldsPerRow)
            throw StatementException(
                QStringLiteral("в строке %1 больше %2 полей").arg(rowLine).arg(maxFieldsPerRow));
        // Only ends are stored: a field begins where the one before it ended. Offsets of 32 bits
        // keep the table small.
        table.fieldEnds.append(qint32(written));
        fieldStart = written;
        fieldStarted = false;
    };
    const auto endRow = [&] {
        endField();
        // A row of empty fields (";;;") says nothing and is not kept.
        const bool blank =
            std::all_of(chars + rowStart, chars + written, [](QChar c) { return c.isSpace(); });
        // Takes the row back by resetting both the field ends and the writing position, as if it
        // had not been read.
        if (blank) {
            table.fieldEnds.resize(rowFirst);
            written = rowStart;
        } else {
            // Counts the header too, so the limit is passed by one row before this refuses.
            if (table.lines.size() > statementRowLimit)
                throw tooManyRows();
            // The leading rows are kept as lists too, to find the header among them.
            if (leading.size() < headerSearch) {
                QStringList fields;
                qsizetype from = rowStart;
                for (qsizetype f = rowFirst; f < table.fieldEnds.size(); ++f) {
                    // A copy made with its own memory, since the cells may not be viewed as a
                    // finished table yet.
                    fields.append(QString(chars + from, table.fieldEnds[f] - from));
                    from = table.fieldEnds[f];
                }
                leading.append(fields);
            }
            // rowEnds holds the number of fields up to the end of the row, in the same manner as
            // fieldEnds does for characters.
            table.rowEnds.append(qint32(table.fieldEnds.size()));
            table.lines.append(rowLine);
        }
        rowStart = fieldStart = written;
        rowFirst = table.fieldEnds.size();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = chars[i];
        if (quoted) {
            if (c == u'"') {
                // Two quotes within a quoted field stand for one, and the second is skipped.
                if (i + 1 < size && chars[i + 1] == u'"') {
                    chars[written++] = u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A line break inside quotes belongs to the field. It moves the line count on,
                // while rowLine keeps the line the row began on, which is the one messages name.
                if (c == u'\n')
                    ++line;
                chars[written++] = c;
            }
        } else if (c == u'"' && !fieldStarted) {
            // A quote opens a quoted field at the field's start alone. Later in the field, as in
            // 5" pipe, it is kept as an ordinary character.
            quoted = true;
            fieldStarted = true;
        } else if (c == table.separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // A return and newline together are one line break, or the line numbers would run
            // double.
            if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
                ++i;
            endRow();
            ++line;
            rowLine = line;
        } else {
            chars[written++] = c;
            fieldStarted = true;
        }
        // Covers quoted text as well, so an unclosed quote is usually stopped here in a large file
        // instead of swallowing the rest.
        if (written - fieldStart > maxFieldLength)
            throw StatementException(QStringLiteral("в строке %1 слишком длинное поле").arg(rowLine));
    }
    if (quoted)
        throw StatementException(QStringLiteral("кавычка в строке %1 не закрыта").arg(rowLine));
    // Closes a last row without a line break. The second condition catches one that ends in a
    // separator, whose last field is empty.
    if (written > fieldStart || table.fieldEnds.size() > rowFirst)
        endRow();
    // The cells are now the front of the text; the rest is cut off and its memory given back.
    text.truncate(written);
    text.squeeze();
    table.cells = std::move(text);
    // Some banks put the account, the period and the like above the header: what comes before the
    // header line is left out.
    const qsizetype header =
        headerLine
            ? std::lower_bound(table.lines.cbegin(), table.lines.cend(), *headerLine) - table.lines.cbegin()
            : headerRow(leading);
    // With a chosen line, the header is the first kept row at or after it, so choosing a blank
    // line gives the next filled one. Past the last row there is nothing to take.
    if (headerLine && header >= table.rowCount())
        throw StatementException(QStringLiteral("в файле нет строк со строки %1").arg(*headerLine));
    if (header < table.rowCount()) {
        table.headerLine = table.lines[header];
        // The names must be copied out before the rows above the data are removed below.
        for (qsizetype c = 0; c < table.fieldCount(header); ++c)
            table.header.append(table.field(header, c).toString());
        // The cells and field ends before the data stay in place; firstField tells how many of
        // those ends to pass over, so nothing has to be moved but the row lists.
        table.firstField = table.rowEnds[header];
        table.rowEnds.remove(0, header + 1);
        table.lines.remove(0, header + 1);
    }
    table.fieldEnds.squeeze();
    table.rowEnds.squeeze();
    table.lines.squeeze();
    // A single column cannot hold both a day and an amount.
    if (table.header.size() < 2)
        throw StatementException(QStringLiteral("это не выписка: нет строки заголовка с колонками"));
    for (QString& name : table.header)
        name = name.trimmed();
    // Compared after trimming and in full: with a column renamed, moved or added, the file is read
    // like any other bank's.
    table.ownExport = table.header == ownHeader;
    return table;
}

// Proposes columns by their names; -1 stands for a column not found. For each purpose a whole name
// is preferred to a part of one.
CsvMapping guessCsvMapping(const QStringList& header) {
    CsvMapping mapping;
    const auto find = [&](std::initializer_list<const char*> names, bool exact) {
        // The names are the outer loop, so the first name in the list that occurs wins, wherever
        // its column stands.
        for (const char* name : names) {
            const QString wanted = QString::fromUtf8(name);
            for (qsizetype i = 0; i < header.size(); ++i) {
                const QString column = header[i].trimmed().toLower();
                if (exact ? column == wanted : column.contains(wanted))
                    return int(i);
            }
        }
        return -1;
    };
    const auto pick = [&](std::initializer_list<const char*> exact,
                          std::initializer_list<const char*> loose) {
        const int found = find(exact, true);
        // A part of a name is tried only when no column has exactly one of the names, so "Date" is
        // taken before "Value date".
        return found >= 0 ? found : find(loose, false);
    };
    mapping.day = pick({"дата", "дата операции", "date", "transaction date", "posted date"},
                       {"дата операции", "дата", "date"});
    // Whole names only: a loose search for "time" would also take a column such as "timestamp".
    mapping.time = find({"время", "time"}, true);
    mapping.amount =
        pick({"сумма", "сумма операции", "amount", "сумма в валюте счёта", "сумма в валюте счета"},
             {"сумма операции", "сумма платежа", "сумма", "amount"});
    mapping.debit =
        pick({"расход", "списание", "дебет", "debit", "withdrawal"}, {"расход", "списан", "debit"});
    mapping.credit = pick({"приход", "доход", "зачисление", "поступление", "кредит", "credit", "deposit"},
                          {"приход", "зачислен", "credit"});
    // With "Сумма списания" and "Сумма зачисления" the loose search gives column 0 for the amount
    // and for the debit. One column cannot be both, so the amount is dropped and the pair stays.
    if (mapping.debit >= 0 || mapping.credit >= 0)
        mapping.amount =
            mapping.amount == mapping.debit || mapping.amount == mapping.credit ? -1 : mapping.amount;
    // An amount column of its own remains, so the pair is dropped: mapCsvRows reads either the one
    // or the two.
    if (mapping.amount >= 0) {
        mapping.debit = -1;
        mapping.credit = -1;
    }
    mapping.description = pick({"описание", "назначение платежа", "назначение", "description", "payee",
                                "memo", "name", "контрагент", "получатель"},
                               {"описание", "назначение", "description"});
    mapping.category = pick({"категория", "category"}, {"категория", "category"});
    return mapping;
}

namespace {

// "Amount (USD)", "Сумма (руб.)": the currency named in brackets of a column's name.
QString currencyInName(const QString& name) {
    // The last pair of brackets counts, as the currency ends the name. Text in them that is no
    // currency gives an empty code.
    const qsizetype open = name.lastIndexOf(u'(');
    const qsizetype close = name.lastIndexOf(u')');
    // Also covers a missing closing bracket, whose position is -1.
    if (open < 0 || close < open)
        return {};
    return currencyCodeOf(QStringView(name).mid(open + 1, close - open - 1));
}

// The code after an amount ("1 500,00 ₽", "12.50 EUR"), or empty.
QString currencyAfterAmount(QStringView field) {
    const QStringView text = field.trimmed();
    // Walks back to the last digit or closing bracket; what lies behind it is offered as a
    // currency. "12.50 EUR" leaves " EUR".
    qsizetype end = text.size();
    while (end > 0 && !text[end - 1].isDigit() && text[end - 1] != u')')
        --end;
    // Either nothing follows the number or there is no number in the field.
    if (end == text.size() || end == 0)
        return {};
    return currencyCodeOf(text.mid(end));
}

// The column naming each row's currency. With several ("Валюта операции", "Валюта платежа") the one
// that goes with the amount column's name ("Сумма операции") is taken.
int csvCurrencyColumn(const QStringList& header, const CsvMapping& mapping) {
    // Gives the column's index, or -1 when no name speaks of a currency.
    QList<int> found;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString name = header[i].trimmed().toLower();
        if (name.startsWith(QStringLiteral("валюта")) || name == QStringLiteral("currency") ||
            name == QStringLiteral("ccy") || name == QStringLiteral("cur") ||
            name.endsWith(QStringLiteral(" currency")) || name.startsWith(QStringLiteral("currency ")))
            found.append(int(i));
    }
    if (found.size() <= 1)
        return found.isEmpty() ? -1 : found.front();
    for (const int column : {mapping.amount, mapping.debit, mapping.credit}) {
        if (column < 0 || column >= header.size())
            continue;
        const QString amountName = header[column].trimmed().toLower();
        // The first word is the amount itself and the rest tells which amount; a name of one word
        // gives nothing to match by.
        const qsizetype space = amountName.indexOf(u' ');
        if (space < 0)
            continue;
        // "сумма в валюте счёта" -> "валюта счёта"; "сумма операции" -> "валюта операции".
        QString tail = amountName.mid(space + 1);
        if (tail.startsWith(QStringLiteral("в валюте ")))
            tail = tail.mid(9);
        // Nine is the length of "в валюте " with its space.
        for (const int candidate : found)
            if (header[candidate].trimmed().toLower().endsWith(tail))
                return candidate;
    }
    // No amount column's name fits any of them, so the leftmost is taken.
    return found.front();
}

} // namespace

namespace {

// Looks at the whole column, because the one day that proves the order may stand in its last row.
DayOrderEvidence dayEvidence(const CsvTable& table, int column) {
    DayOrderEvidence evidence;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        evidence.add(table.field(r, column));
    return evidence;
}

} // namespace

// Tells whether the user has to be asked for the order of day and month.
bool csvDayOrderUnclear(const CsvTable& table, const CsvMapping& mapping) {
    if (mapping.day < 0)
        return false;
    const DayOrderEvidence evidence = dayEvidence(table, mapping.day);
    // Just one order was shown, so it holds for the rows that could be either.
    if (evidence.dayFirst != evidence.monthFirst)
        return false;
    // Without proof, or with proof of both, it still matters only if some day could be read in two
    // ways.
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        if (dayIsAmbiguous(table.field(r, mapping.day)))
            return true;
    return false;
}

// Makes one row for each table row, in order, refused ones included. Two passes: the first learns
// the day order and decimal marks from whole columns, the second reads the rows with them. An
// order chosen by the caller replaces the evidence.
ImportRows mapCsvRows(const CsvTable& table, const CsvMapping& mapping, std::optional<DayOrder> chosenOrder) {
    if (mapping.day < 0)
        throw StatementException(QStringLiteral("не выбрана колонка с датой"));
    if (mapping.amount < 0 && mapping.debit < 0 && mapping.credit < 0)
        throw StatementException(QStringLiteral("не выбрана колонка с суммой"));
    // Positions in ownHeader; in other files the type and voided columns are not looked for.
    const int typeColumn = table.ownExport ? 2 : -1;
    const int currencyColumn = table.ownExport ? 4 : csvCurrencyColumn(table.header, mapping);
    const int voidedColumn = table.ownExport ? 9 : -1;
    const auto headerName = [&](int column) {
        return column >= 0 && column < table.header.size() ? table.header[column] : QString();
    };
    // "Amount (USD)", "Сумма в валюте счёта (EUR)": the header names the currency of the whole column.
    QString headerCurrency;
    // The first of the amount columns whose name has a currency decides for the file.
    for (const int column : {mapping.amount, mapping.debit, mapping.credit})
        if (headerCurrency.isEmpty())
            headerCurrency = currencyInName(headerName(column));

    // The day order and the decimal mark are the column's, not each field's: "6/4/2016" is read as
    // "6/14/2016" beside it shows, "1,000" as "2,500.50" beside it shows.
    const DayOrderEvidence evidence = chosenOrder ? DayOrderEvidence{} : dayEvidence(table, mapping.day);
    // Views into the table's cells, gathered for each amount column apart, since debit and credit
    // may be written differently.
    QList<QStringView> amounts[3];
    const int amountColumns[3] = {mapping.amount, mapping.debit, mapping.credit};
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        for (int k = 0; k < 3; ++k)
            if (amountColumns[k] >= 0)
                amounts[k].append(table.field(r, amountColumns[k]).trimmed());
    }
    // A chosen order leaves the evidence empty, so this is false then and no day is refused as
    // ambiguous.
    const bool orderUnclear = evidence.dayFirst && evidence.monthFirst;
    // The month comes first only on clear proof; without any, the day does.
    const DayOrder order = chosenOrder.value_or(
        evidence.monthFirst && !evidence.dayFirst ? DayOrder::monthFirst : DayOrder::dayFirst);
    QChar marks[3];
    for (int k = 0; k < 3; ++k)
        marks[k] = amountDecimalMark(amounts[k]);
    const QChar amountMark = marks[0], debitMark = marks[1], creditMark = marks[2];
    // The lists are done with once the marks are known, and their memory goes back before the rows
    // are built.
    for (auto& list : amounts)
        list = {};

    ImportRows rows;
    rows.reserve(table.rowCount());
    // Rows with the same day text (a statement lists a day's operations together) share its reading.
    QStringView lastCurrencyText;
    QString lastCurrency;
    QStringView lastDayText;
    std::optional<DayReading> lastDay;
    // Tells that lastDay holds the answer for lastDayText, also when that answer is "unreadable".
    bool dayRead = false;
    // Each row is read into one ImportRow, kept compact as it is appended.
    ImportRow out;
    // Fills `out` step by step and returns at the first problem, so a refused row keeps what was
    // read before it, such as its line, description and category.
    const auto readRow = [&](qsizetype r) {
        const auto field = [&](int column) { return table.field(r, column); };
        out = ImportRow{};
        out.line = table.lines[r];
        out.description = plainField(field(mapping.description));
        out.categoryName = plainField(field(mapping.category));
        if (table.ownExport) {
            out.description = withoutFormulaGuard(out.description);
            out.categoryName = withoutFormulaGuard(out.categoryName);
        }
        // The weakest source. The currency column overrides it below, and a code written in the
        // amount must agree with what the two have given.
        out.currencyCode = headerCurrency;

        if (currencyColumn >= 0) {
            const QStringView named = field(currencyColumn).trimmed();
            if (!named.isEmpty()) {
                // One code for the rows that name the currency alike.
                if (named != lastCurrencyText) {
                    lastCurrencyText = named;
                    lastCurrency = currencyCodeOf(named);
                }
                // Refused when the text is there but not understood; an empty field falls back to
                // the header's currency.
                const QString& code = lastCurrency;
                if (code.isEmpty()) {
                    out.problem = QStringLiteral("валюта «%1» не распознана").arg(named);
                    return;
                }
                out.currencyCode = code;
            }
        }
        // "12,50 EUR" in the amount itself.
        for (const int column : {mapping.amount, mapping.debit, mapping.credit}) {
            const QString inAmount = currencyAfterAmount(field(column));
            // "12,50 EUR" in a row marked USD is a contradiction, and neither is preferred.
            if (!inAmount.isEmpty() && !out.currencyCode.isEmpty() && inAmount != out.currencyCode) {
                out.problem =
                    QStringLiteral("валюта %1 в сумме, а в колонке %2").arg(inAmount, out.currencyCode);
                break;
            }
            if (!inAmount.isEmpty())
                out.currencyCode = inAmount;
        }
        if (!out.problem.isEmpty())
            return;

        const QStringView dayText = field(mapping.day).trimmed();
        // The file proves both orders, so a day such as 6/4 cannot be settled; days like 14/6 and
        // 6/14 can still be told apart by their numbers.
        if (orderUnclear && dayIsAmbiguous(dayText)) {
            out.problem =
                QStringLiteral("дата «%1»: в файле есть даты и с днём, и с месяцем впереди").arg(dayText);
            return;
        }
        if (!dayRead || dayText != lastDayText) {
            lastDay = readStatementDay(dayText, order);
            lastDayText = dayText;
            dayRead = true;
        }
        const std::optional<DayReading>& day = lastDay;
        if (!day) {
            out.problem = dayText.isEmpty() ? QStringLiteral("нет даты")
                                            : QStringLiteral("дата «%1» не читается").arg(dayText);
            return;
        }
        out.happenedOn = day->day;
        out.happenedMinute = day->minute;
        // A time column outweighs a time written with the day.
        if (mapping.time >= 0 && !field(mapping.time).trimmed().isEmpty()) {
            const auto time =
                readStatementDay(QStringLiteral("2000-01-01 ") + field(mapping.time).trimmed().toString());
            // The time is put behind a fixed day so that readStatementDay can check it; that day
            // is thrown away. An unreadable time is no problem of the row, which then keeps the
            // minute found with its day.
            if (time && time->minute)
                out.happenedMinute = time->minute;
        }
        // The words compared here and below are the ones the program's own export writes, so they
        // must match it exactly.
        if (typeColumn >= 0 && field(typeColumn) == QStringLiteral("Перевод")) {
            out.problem = QStringLiteral("перевод между счетами не импортируется");
            return;
        }
        if (voidedColumn >= 0 && field(voidedColumn) == QStringLiteral("да")) {
            out.problem = QStringLiteral("аннулированная операция");
            return;
        }

        if (mapping.amount >= 0) {
            const AmountReading amount = readStatementAmount(field(mapping.amount), amountMark);
            if (!amount.minor) {
                out.problem = amount.problem;
                return;
            }
            // A zero amount is turned into a problem inside setRow.
            setRow(out, *amount.minor);
        } else {
            // Debit and credit columns: either may hold the money, as a plain or signed number.
            const QStringView out_ = field(mapping.debit).trimmed();
            const QStringView in_ = field(mapping.credit).trimmed();
            const auto readSide = [](QStringView text, QChar mark) -> AmountReading {
                // In a pair of columns an empty field is the usual case and means zero, while in a
                // single amount column it is a problem.
                if (text.isEmpty())
                    return {qint64(0), {}};
                return readStatementAmount(text, mark);
            };
            const AmountReading debit = readSide(out_, debitMark);
            const AmountReading credit = readSide(in_, creditMark);
            if (!debit.minor || !credit.minor) {
                out.problem = !debit.minor ? debit.problem : credit.problem;
                return;
            }
            // The column tells the direction, so the sign is dropped: a debit of "-500" and one of
            // "500" are both money spent.
            const qint64 spent = *debit.minor < 0 ? -*debit.minor : *debit.minor;
            const qint64 got = *credit.minor < 0 ? -*credit.minor : *credit.minor;
            // One row cannot be two operations.
            if (spent != 0 && got != 0) {
                out.problem = QStringLiteral("сумма и в расходе, и в доходе");
                return;
            }
            if (spent == 0 && got == 0) {
                out.problem = QStringLiteral("нет суммы");
                return;
            }
            // The debit goes in with a minus, which setRow turns into an expense.
            setRow(out, spent != 0 ? -spent : got);
        }
        checkDescription(out);
    };
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        readRow(r);
        rows.append(out);
    }
    rows.squeeze();
    return rows;
}

// Written to be read back by csvMappingFromText, so the order of the seven numbers is the same in
// both: a mapping may read "0,-1,3,-1,-1,5,4".
QString csvMappingText(const CsvMapping& m) {
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(m.day)
        .arg(m.time)
        .arg(m.amount)
        .arg(m.debit)
        .arg(m.credit)
        .arg(m.description)
        .arg(m.category);
}

// Refuses the whole text unless it has seven numbers that fit a table of this many columns, so a
// mapping made for a wider file does not point past the end.
std::optional<CsvMapping> csvMappingFromText(const QString& text, qsizetype columns) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 7)
        return std::nullopt;
    int values[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        // -1 is a column left out and is accepted; anything below it is not.
        if (!ok || values[i] < -1 || values[i] >= columns)
            return std::nullopt;
    }
    return CsvMapping{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

// Files with the same column names in the same order get the same key. The joining character does
// not occur in ordinary names, so a column "a,b" differs from the two columns "a" and "b".
QString csvHeaderKey(const QStringList& header) {
    return QString::fromLatin1(
        QCryptographicHash::hash(header.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Goes through the tags once, gathering one transaction at a time, then fills in each row's
// account and currency in a second pass. Shared by all steps are the current transaction, if any,
// and the flags telling which element the reader is in.
ImportRows readOfx(const QString& text) {
    if (!text.contains(QStringLiteral("<OFX>"), Qt::CaseInsensitive))
        throw StatementException(QStringLiteral("это не выписка OFX: нет элемента OFX"));
    // SGML (version 1) leaves leaf elements unclosed and XML (version 2) closes them: reading every
    // "<TAG>value" and ending a transaction at its closing tag or the next one's start reads both.
    static const QRegularExpression tag(QStringLiteral(R"(<(/?)([A-Za-z0-9.]+)[^>]*>([^<]*))"));
    // Trades of an investment statement: not operations of a cash account, each shown as not imported.
    static const QSet<QString> trades = {
        QStringLiteral("BUYDEBT"),  QStringLiteral("BUYMF"),          QStringLiteral("BUYOPT"),
        QStringLiteral("BUYOTHER"), QStringLiteral("BUYSTOCK"),       QStringLiteral("CLOSUREOPT"),
        QStringLiteral("INCOME"),   QStringLiteral("INVEXPENSE"),     QStringLiteral("JRNLFUND"),
        QStringLiteral("JRNLSEC"),  QStringLiteral("MARGININTEREST"), QStringLiteral("REINVEST"),
        QStringLiteral("RETOFCAP"), QStringLiteral("SELLDEBT"),       QStringLiteral("SELLMF"),
        QStringLiteral("SELLOPT"),  QStringLiteral("SELLOTHER"),      QStringLiteral("SELLSTOCK"),
        QStringLiteral("SPLIT"),    QStringLiteral("TRANSFER"),
    };
    static const QSet<QString> statements = {QStringLiteral("STMTRS"), QStringLiteral("CCSTMTRS"),
                                             QStringLiteral("INVSTMTRS")};
    ImportRows rows;
    // Reserved from a count of the transactions' starts: a growing list would hold its old and new
    // blocks at once.
    rows.reserve(std::min(text.count(QStringLiteral("<STMTTRN>"), Qt::CaseInsensitive), statementRowLimit));
    QString lastDay; // rows on one day share the day's text
    // Each statement's currency, and the statement of each row: a statement may name its CURDEF after
    // its transactions, and a file may hold several statements in different currencies.
    QStringList statementCurrency{QString()};
    // And each statement's account (ACCTID, with BANKID when given).
    QStringList statementAccount{QString()}, statementBank{QString()};
    // For each row, the index of its statement. Every append to rows in the loop below is paired
    // with one here, as the second pass reads both by the same index.
    QList<qint32> rowStatement;
    std::optional<ImportRow> current;
    QString name, memo, amount, posted;
    bool inCurrency = false, inTrades = false, inAccount = false;
    static const QSet<QString> accountFrom = {QStringLiteral("BANKACCTFROM"), QStringLiteral("CCACCTFROM"),
                                              QStringLiteral("INVACCTFROM")};
    // OFX has no useful lines, so a row's line is the number of its transaction in the file.
    int number = 0;
    int empty = 0, firstEmpty = 0;
    // Turns the transaction gathered so far into a row. It does nothing when there is none, so it
    // can be called at every tag that might end one.
    const auto finish = [&] {
        if (!current)
            return;
        ImportRow& row = *current;
        // A transaction with nothing in it is counted, not kept: a file of them must not fill the memory.
        if (posted.isEmpty() && amount.isEmpty() && name.isEmpty() && memo.isEmpty() && row.fitid.isEmpty() &&
            row.currencyCode.isEmpty()) {
            if (empty++ == 0)
                firstEmpty = row.line;
            current.reset();
            inCurrency = false;
            return;
        }
        // Asked after the empty ones are set aside, so those do not use up the limit.
        if (rows.size() >= statementRowLimit)
            throw tooManyRows();
        // The name is the description, or the memo without one; when both are given and differ,
        // the row gets "name: memo".
        row.description = plainText(name.isEmpty() ? memo : name);
        if (!name.isEmpty() && !memo.isEmpty() && memo != name)
            row.description = plainText(name + QStringLiteral(": ") + memo);
        // Read without a hint about the decimal mark, each amount by itself.
        const auto day = readOfxDay(posted);
        const AmountReading reading = readStatementAmount(amount);
        if (!day)
            row.problem = posted.isEmpty() ? QStringLiteral("нет даты")
                                           : QStringLiteral("дата «%1» не читается").arg(posted);
        else if (!reading.minor)
            row.problem = reading.problem;
        else {
            if (day->day != lastDay)
                lastDay = day->day;
            row.happenedOn = lastDay;
            setRow(row, *reading.minor);
        }
        checkDescription(row);
        rows.append(row);
        // The statement that is open now, the last one begun.
        rowStatement.append(qint32(statementCurrency.size() - 1));
        current.reset();
        inCurrency = false;
    };
    QRegularExpressionMatchIterator it = tag.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const bool closing = !match.capturedView(1).isEmpty();
        const QString element = match.captured(2).toUpper();
        if (element == QStringLiteral("STMTTRN")) {
            // Called on the opening tag as well as the closing one, which ends a transaction that
            // was left unclosed.
            finish();
            if (!closing) {
                current = ImportRow{};
                current->line = ++number;
                name.clear();
                memo.clear();
                amount.clear();
                posted.clear();
            }
            continue;
        }
        // A new statement gets its own empty currency, bank and account, so one statement's values
        // do not leak into the next.
        if (statements.contains(element)) {
            finish();
            if (!closing) {
                statementCurrency.append(QString());
                statementAccount.append(QString());
                statementBank.append(QString());
            }
            continue;
        }
        // Only the account the statement is for sets the flag; the account on the other side of a
        // transfer stands under another tag and must not replace it.
        if (accountFrom.contains(element)) {
            inAccount = !closing;
            continue;
        }
        if (element == QStringLiteral("INVTRANLIST")) {
            inTrades = !closing;
            continue;
        }
        // These names count only inside the list of investment transactions.
        if (inTrades && trades.contains(element)) {
            finish();
            if (!closing) {
                ImportRow trade;
                // A trade takes a number like any transaction, so the numbers still follow the
                // file's order.
                trade.line = ++number;
                trade.role = ImportRowRole::trade;
                trade.problem =
                    QStringLiteral("операция с ценными бумагами (%1) не импортируется").arg(element);
                if (rows.size() >= statementRowLimit)
                    throw tooManyRows();
                rows.append(trade);
                rowStatement.append(qint32(statementCurrency.size() - 1));
            }
            continue;
        }
        if (element == QStringLiteral("CURRENCY") || element == QStringLiteral("ORIGCURRENCY")) {
            inCurrency = element == QStringLiteral("CURRENCY") && !closing;
            continue;
        }
        // With an XML file, the closing tags of plain values end here, so the text behind them
        // does not overwrite the value.
        if (closing) {
            if (element == QStringLiteral("BANKTRANLIST"))
                finish();
            continue;
        }
        const QString value = decodeEntities(match.captured(3).trimmed());
        if (element == QStringLiteral("CURDEF"))
            statementCurrency.back() = value.toUpper();
        // Not within a transaction, where an account number would belong to that transaction.
        if (inAccount && !current && element == QStringLiteral("ACCTID"))
            statementAccount.back() = value;
        if (inAccount && !current && element == QStringLiteral("BANKID"))
            statementBank.back() = value;
        // From here on the values belong to a transaction; outside of one, a NAME or MEMO means
        // nothing.
        if (!current)
            continue;
        if (element == QStringLiteral("CURSYM")) {
            // CURRENCY: the amount is in that currency. ORIGCURRENCY: the amount was converted from it into
            // the statement's currency, which it stays in.
            if (inCurrency)
                current->currencyCode = value.toUpper();
            // An SGML CURRENCY aggregate may go unclosed in practice: CURSYM is its last element.
            inCurrency = false;
        } else if (element == QStringLiteral("DTPOSTED"))
            posted = value;
        else if (element == QStringLiteral("TRNAMT"))
            amount = value;
        else if (element == QStringLiteral("NAME"))
            name = value;
        else if (element == QStringLiteral("MEMO"))
            memo = value;
        else if (element == QStringLiteral("FITID"))
            current->fitid = value;
    }
    // The last transaction may have had no closing tag.
    finish();
    // Done after the whole file is read, when each statement's currency is known. A currency of
    // the transaction's own goes before the statement's.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype statement = rowStatement[i];
        const QStringView own = rows.currencyCode(i);
        rows.setPlace(i, statementAccount[statement], statementBank[statement],
                      own.isEmpty() ? statementCurrency[statement] : own.toString());
    }
    rowStatement = {};
    // Added after the pass above, because this row has no entry in rowStatement.
    if (empty > 0)
        rows.append(emptyEntries(firstEmpty, empty));
    if (rows.isEmpty())
        throw StatementException(QStringLiteral("в выписке OFX нет операций"));
    rows.squeeze();
    return rows;
}

// Reads line by line, the first letter telling what a line holds and "^" ending an entry. A first
// pass over the file settles the order of day and month, and the second makes the rows.
ImportRows readQif(const QString& text) {
    // Slash days are month first (the American form) unless a day of the file cannot be; when the file
    // shows both orders, the days that could be either are refused.
    static const QRegularExpression slashDay(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(\s*(\d{1,2})\s*/\s*(\d{1,2})\s*(?:/|')\s*(\d{2}|\d{4})\s*)")));
    bool dayFirstShown = false, monthFirstShown = false;
    {
        qsizetype at = 0;
        while (at < text.size()) {
            qsizetype end = at;
            while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
                ++end;
            const QStringView line = QStringView(text).mid(at, end - at);
            if (line.startsWith(u'D')) {
                if (const auto match = slashDay.match(line.mid(1).toString()); match.hasMatch()) {
                    // Flags gathered over the whole file; a number above 12 in a place shows that
                    // the place is the day's.
                    dayFirstShown = dayFirstShown || match.capturedView(1).toInt() > 12;
                    monthFirstShown = monthFirstShown || match.capturedView(2).toInt() > 12;
                }
            }
            // With a return and newline this gives an empty line in between, which does no harm as
            // lines are not counted in this pass.
            at = end + 1;
        }
    }
    const bool dayFirst = dayFirstShown && !monthFirstShown;
    const bool contradict = dayFirstShown && monthFirstShown;
    const auto readDay = [&](const QString& value) -> std::optional<QString> {
        if (const auto match = slashDay.match(value); match.hasMatch()) {
            int year = match.captured(3).toInt();
            // An apostrophe before the year means this century: 6/14'05 is 2005, and 1/2'85 is
            // 2085, where 1/2/85 would be 1985.
            if (match.captured(3).size() == 2)
                year += value.contains(u'\'') || year < 70 ? 2000 : 1900;
            const int first = match.captured(1).toInt();
            const int second = match.captured(2).toInt();
            // In a file of both orders a day is read the only way it can be, or not at all.
            const bool asDayFirst = contradict ? first > 12 : dayFirst;
            // Nothing tells which way to read it. Equal numbers are let through, being the same
            // day both ways.
            if (contradict && first <= 12 && second <= 12 && first != second)
                return std::nullopt;
            const QDate date = asDayFirst ? QDate(year, second, first) : QDate(year, first, second);
            return date.isValid() ? std::optional(date.toString(Qt::ISODate)) : std::nullopt;
        }
        // Days not written with slashes, such as "01.03.2024", are left to the common reader.
        if (const auto day = readStatementDay(value))
            return day->day;
        return std::nullopt;
    };

    ImportRows rows;
    // A "^" ends each entry, so their count is a fair estimate of the rows. It may run high, as
    // other texts can hold the sign, hence the bound.
    rows.reserve(std::min(text.count(u'^'), statementRowLimit));
    QString lastDay; // rows on one day share the day's text
    bool bankSection = false, tradeSection = false;
    bool anySection = false;
    bool anyOperation = false;
    bool accountBlock = false;
    QString accountName, pendingAccount;
    // False until an entry of the present account has been made a row; the test for an opening
    // balance looks at it.
    bool accountHasRows = false;
    ImportRow row;
    QString date, amount, payee, memo, category;
    bool any = false;
    int start = 0;
    int lineNumber = 0;
    int empty = 0, firstEmpty = 0;
    // Clears the entry being gathered, but not the section or the account, which go on over many
    // entries.
    const auto reset = [&] {
        row = ImportRow{};
        date.clear();
        amount.clear();
        payee.clear();
        memo.clear();
        category.clear();
        any = false;
    };
    qsizetype at = 0;
    // One step more than the text has characters, so a last line without a line break is read too.
    while (at <= text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QString line = text.mid(at, end - at);
        ++lineNumber;
        // Keeps a return and newline together, so that lineNumber is the line an editor would
        // show.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        at = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(u'!')) {
            const QString header = line.trimmed().toLower();
            // Any other header ends the account block.
            accountBlock = header == QStringLiteral("!account");
            // Headers that are not a type leave the kind of section as it was.
            if (header.startsWith(QStringLiteral("!type:"))) {
                anySection = true;
                const QString type = header.mid(6).trimmed();
                bankSection = type == QStringLiteral("bank") || type == QStringLiteral("ccard") ||
                              type == QStringLiteral("cash") || type == QStringLiteral("oth a") ||
                              type == QStringLiteral("oth l");
                tradeSection = type == QStringLiteral("invst");
            }
            // An entry cut short by a header is dropped.
            reset();
            continue;
        }
        if (accountBlock) {
            // "!Account" then N<name> ... ^: the account the next entries are in.
            if (line.startsWith(u'N'))
                pendingAccount = line.mid(1).trimmed();
            else if (line.startsWith(u'^')) {
                // The same account named again goes on with its entries; a different one starts
                // afresh, and its first entry may be an opening balance.
                if (pendingAccount != accountName) {
                    accountName = pendingAccount;
                    accountHasRows = false;
                }
            }
            continue;
        }
        if (tradeSection) {
            // Trades are counted, one row each, never read as operations of a cash account.
            if (!any)
                start = lineNumber;
            any = true;
            if (line.startsWith(u'^')) {
                if (rows.size() >= statementRowLimit)
                    throw tooManyRows();
                ImportRow trade;
                trade.line = start;
                trade.accountName = accountName;
                trade.role = ImportRowRole::trade;
                trade.problem = QStringLiteral("операция с ценными бумагами не импортируется");
                rows.append(trade);
                reset();
            }
            continue;
        }
        // Sections of other kinds, such as lists of categories, are passed over.
        if (!bankSection)
            continue;
        if (!any)
            start = lineNumber;
        any = true;
        const QChar code = line.front();
        const QString value = line.mid(1).trimmed();
        if (code == u'D')
            date = value;
        else if (code == u'T' || (code == u'U' && amount.isEmpty()))
            amount = value;
        else if (code == u'P')
            payee = value;
        else if (code == u'M')
            memo = value;
        else if (code == u'L')
            category = value;
        else if (code == u'^') {
            if (date.isEmpty() && amount.isEmpty() && payee.isEmpty() && memo.isEmpty() &&
                category.isEmpty()) {
                // Counted like the empty transactions of OFX, and reported as one row at the end.
                if (empty++ == 0)
                    firstEmpty = lineNumber;
                reset();
                continue;
            }
            if (rows.size() >= statementRowLimit)
                throw tooManyRows();
            row.line = start;
            row.accountName = accountName;
            anyOperation = true;
            row.description = plainText(payee.isEmpty() ? memo : payee);
            // "[Счёт]" names a transfer's other account, not a category; "Еда:Кафе" keeps its main part.
            QString bracketed;
            if (category.startsWith(u'[')) {
                const qsizetype close = category.indexOf(u']');
                // "[Savings]" closes at 8, so mid(1, 7) is "Savings". Without a closing bracket
                // the length is -1, which takes the rest of the text.
                bracketed = category.mid(1, close < 0 ? -1 : close - 1).trimmed();
            } else {
                // "Еда:Кафе" has its main part before the first colon; a text without a colon is
                // taken whole.
                row.categoryName = category.section(u':', 0, 0).trimmed();
            }
            const auto day = readDay(date);
            const AmountReading reading = readStatementAmount(amount);
            if (!day)
                row.problem =
                    date.isEmpty() ? QStringLiteral("нет даты")
                    : contradict && slashDay.match(date).hasMatch()
                        ? QStringLiteral("дата «%1»: в файле есть даты и с днём, и с месяцем впереди")
                              .arg(date)
                        : QStringLiteral("дата «%1» не читается").arg(date);
            else if (!reading.minor)
                row.problem = reading.problem;
            else {
                if (*day != lastDay)
                    lastDay = *day;
                row.happenedOn = lastDay;
                setRow(row, *reading.minor);
            }
            // The first entry of an account naming the account itself, or "Opening Balance", is the
            // balance the account started with, not money that came in.
            const bool opening = payee.compare(QStringLiteral("Opening Balance"), Qt::CaseInsensitive) == 0 ||
                                 (!accountHasRows && !bracketed.isEmpty() && !accountName.isEmpty() &&
                                  bracketed.compare(accountName, Qt::CaseInsensitive) == 0);
            // An entry with a problem gets no role, so it is not offered as a transfer or a
            // balance.
            if (row.problem.isEmpty()) {
                // The page offers the opening balance for the account and stores a transfer as one when
                // the other account is there.
                if (opening) {
                    // The problem text keeps it from being stored as an operation, while the role
                    // lets importGroups still count it for its account.
                    row.role = ImportRowRole::opening;
                    row.problem = QStringLiteral("начальный остаток счёта, не операция");
                } else if (!bracketed.isEmpty()) {
                    row.role = ImportRowRole::transfer;
                    row.transferAccount = bracketed;
                }
            }
            // Set after the test above, so that the test could see whether this was the first
            // entry. A refused entry counts as one too.
            accountHasRows = true;
            checkDescription(row);
            rows.append(row);
            reset();
        }
    }
    if (empty > 0)
        rows.append(emptyEntries(firstEmpty, empty));
    if (!anySection)
        throw StatementException(QStringLiteral("это не файл QIF: нет строки !Type"));
    // A file of nothing but trades ends here; one of empty entries does not, as their row tells
    // the user more.
    if (!anyOperation && empty == 0)
        throw StatementException(QStringLiteral("в файле QIF нет операций по счёту или карте"));
    rows.squeeze();
    return rows;
}

// Sorts the rows by the account they belong to: same bank, account name and currency make one
// group. rowGroup gets one entry for each row, an index into groups or -1, and groups counts only
// rows that can be read or give an opening balance.
ImportGroups importGroups(const ImportRows& rows) {
    ImportGroups result;
    result.rowGroup.reserve(rows.size());
    QHash<QString, qint32> byKey;
    const auto keyOf = [&](qsizetype i) {
        // The joining character keeps the parts apart, so that a bank "1" with account "23"
        // differs from "12" with "3".
        QString key = rows.bankId(i).toString();
        key += QChar(0x1F);
        key += rows.accountName(i);
        key += QChar(0x1F);
        key += rows.currencyCode(i);
        return key;
    };
    qsizetype last = -1; // the last row given a group: its neighbours are mostly of it
    qint32 lastGroup = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Other rows may join a group but do not open one.
        const bool counted = rows.readable(i) || rows.role(i) == ImportRowRole::opening;
        if (!counted && rows.accountName(i).isEmpty() && rows.currencyCode(i).isEmpty()) {
            result.rowGroup.append(-1);
            continue;
        }
        // Compares views with the last grouped row first, which spares building and looking up a
        // key for a long run of one account.
        if (last >= 0 && rows.currencyCode(last) == rows.currencyCode(i) &&
            rows.accountName(last) == rows.accountName(i) && rows.bankId(last) == rows.bankId(i)) {
            // Adds 1 or 0, as the row counts or not.
            result.groups[lastGroup].rows += counted;
            result.rowGroup.append(lastGroup);
            continue;
        }
        const QString key = keyOf(i);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            // There is no group yet, though a readable row further down may open it; the pass at
            // the end looks again.
            if (!counted) {
                result.rowGroup.append(-1);
                continue;
            }
            it = byKey.insert(key, qint32(result.groups.size()));
            result.groups.append(ImportGroup{rows.accountName(i).toString(), rows.bankId(i).toString(),
                                             rows.currencyCode(i).toString(), 0});
        }
        result.groups[*it].rows += counted;
        result.rowGroup.append(*it);
        // Updated where the group changed; in the short way above, the last row has the same three
        // values anyway.
        last = i;
        lastGroup = *it;
    }
    // A refused row before the first readable row of its group.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (result.rowGroup[i] < 0 && (!rows.accountName(i).isEmpty() || !rows.currencyCode(i).isEmpty()))
            result.rowGroup[i] = byKey.value(keyOf(i), -1);
    return result;
}

// Pairs transfers that the file shows in both accounts. The result maps the later row to the
// earlier one, so that a pair can be stored once.
QHash<qsizetype, qsizetype> mirroredTransfers(const ImportRows& rows) {
    // The first side of each transfer waits under the key its other side will have.
    const auto keyOf = [&](QStringView from, QStringView to, qsizetype i, bool out) {
        return from.toString().toCaseFolded() + QChar(0x1F) + to.toString().toCaseFolded() + QChar(0x1F) +
               rows.happenedOn(i) + QChar(0x1F) + QString::number(rows.amountMinor(i)) + (out ? u'-' : u'+');
    };
    QHash<qsizetype, qsizetype> mirrors;
    QMultiHash<QString, qsizetype> waiting;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Without its own account's name a row cannot be matched with another account's.
        if (rows.role(i) != ImportRowRole::transfer || !rows.readable(i) || rows.accountName(i).isEmpty())
            continue;
        // The amounts are positive on both sides, so the direction has to be part of the key.
        const bool out = rows.isExpense(i);
        const QString own = keyOf(rows.accountName(i), rows.transferAccount(i), i, out);
        // Taken out of waiting, so each row is in one pair at most, and two equal transfers on one
        // day need four rows to make two pairs.
        if (const auto it = waiting.find(own); it != waiting.end()) {
            mirrors.insert(i, *it);
            waiting.erase(it);
            continue;
        }
        // Names swapped and direction turned. A row of "Card" with 500 going out to "Savings"
        // waits as savings, card, the day, 500 and "+", which is just what the row of "Savings"
        // with 500 coming in from "Card" builds as its own key. Case does not matter in the names.
        waiting.insert(keyOf(rows.transferAccount(i), rows.accountName(i), i, !out), i);
    }
    return mirrors;
}

// Cuts out the first lines for showing the file as it is. No more of the text is read than these
// lines need, and a line break at the very end adds no empty line.
QStringList statementFirstLines(QStringView text, qsizetype count, qsizetype width) {
    QStringList lines;
    qsizetype from = 0;
    while (lines.size() < count && from < text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A line over the width is cut there and gets an ellipsis on top, so it ends one character
        // longer.
        lines.append(line.size() > width ? line.left(width).toString() + QChar(0x2026) : line.toString());
        from = end + 1;
    }
    return lines;
}

StatementReading readStatement(QByteArray bytes, const StatementChoices& choices) {
    // Tab to return are the codes 9 to 13, all of them white space. An empty file passes this test
    // too and is refused here.
    if (std::all_of(bytes.cbegin(), bytes.cend(),
                    [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
        throw StatementException(QStringLiteral("файл пуст"));
    QString text = decodeStatementText(bytes, choices.encoding);
    bytes = QByteArray(); // read once: the bytes go before the text is parsed
    // A format shows itself near the start, so the search does not run over a large file. Trimming
    // keeps blank lines at the top from hiding the first sign.
    const QString start = text.left(4096).trimmed();
    StatementReading reading;
    // OFX comes in two dresses, with a header of its own or as XML, and either one may be missing
    // its header; the element's name is enough then.
    if (start.startsWith(QStringLiteral("OFXHEADER"), Qt::CaseInsensitive) ||
        start.contains(QStringLiteral("<OFX>"), Qt::CaseInsensitive) ||
        (start.startsWith(QStringLiteral("<?xml")) && start.contains(QStringLiteral("OFX")))) {
        reading.format = StatementFormat::ofx;
        reading.rows = readOfx(text);
    } else if (start.startsWith(u'!')) {
        // No other sign is looked for, as a QIF file begins with a "!" header.
        reading.format = StatementFormat::qif;
        reading.rows = readQif(text);
    } else {
        reading.format = StatementFormat::csv;
        // Both must be taken while the text is still here: the next reader gets it by move and
        // writes over it.
        reading.firstLines = statementFirstLines(text);
        reading.leadLines = statementFirstLines(text, statementHeaderLines, 60);
        // Moved in, so that the table reuses this memory instead of holding the file twice. The
        // rows stay empty until mapCsvRows is run with a mapping.
        reading.table = readCsvTable(std::move(text), choices.headerLine);
        if (reading.table.rowCount() == 0)
            throw StatementException(QStringLiteral("в файле нет строк после заголовка"));
    }
    return reading;
}

} // namespace vovavev
