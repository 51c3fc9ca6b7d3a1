/*
 * Takes bank statements from raw bytes to rows ready for import and checks every stage on the way.
 * Bytes are decoded, readStatement recognises CSV, OFX or QIF, and CSV tables pass through a
 * column mapping while the other two formats give rows at once. A row that can't be imported stays
 * in the list with a problem text, whereas a file that can't be read as a whole throws
 * StatementException. The rows then go on to grouping by account, pairing of transfers seen from
 * both sides, and comparison with keys drawn from a ledger snapshot. The last tests check that the
 * row container gives back the values put into it.
 */
#include "domain/ledger_snapshot_builder.h"
#include "domain/operation_csv.h"
#include "domain/statement_import.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

QByteArray utf8(const char* text) {
    return QByteArray(text);
}

// The category comes last and has a default, so a case may leave it out; expectRows then demands
// that the row has no category either.
struct Expected {
    QString day;
    QString type;
    qint64 amount;
    QString description;
    QString category = {};
};

// Every row passed in must be free of problems, so callers cut refused rows out first, with mid or
// by picking rows. Currency, minute, line and role are not compared here and need checks of their
// own. ASSERT_EQ leaves only this helper, so the calling test runs on after a wrong row count.
void expectRows(const ImportRows& rows, const QList<Expected>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].problem, QString());
        EXPECT_EQ(rows[i].happenedOn, expected[i].day);
        EXPECT_EQ(rows[i].type, expected[i].type);
        EXPECT_EQ(rows[i].amountMinor, expected[i].amount);
        EXPECT_EQ(rows[i].description, expected[i].description);
        EXPECT_EQ(rows[i].categoryName, expected[i].category);
    }
}

// The columns are guessed from the header, so the header words in each test's text are part of its
// input. The format check is an EXPECT because the ASSERT macros can't be used in a function that
// returns a value.
ImportRows csvRows(const QByteArray& bytes) {
    const StatementReading reading = readStatement(bytes);
    EXPECT_EQ(reading.format, StatementFormat::csv);
    return mapCsvRows(reading.table, guessCsvMapping(reading.table.header));
}

TEST(StatementAmount, ReadsTheUsualFormsIntoMinorUnits) {
    struct Case {
        const char* text;
        std::optional<qint64> minor;
    };
    // Where both marks occur, the one further right is the decimal mark: 1,234.56 and 1.234,56
    // both give 123456. A mark that repeats can only group, so 1,234,567 is 123456700. Zeros past
    // the second decimal lose nothing, so -12.3400 is -1234. Brackets and a trailing minus both
    // mean a negative amount. The largest amount here, 1000000000000000 minor units, is the upper
    // limit, as the next test shows.
    const Case cases[] = {
        {"1234,56", 123456},
        {"-1234.56", -123456},
        {"1 234,56", 123456},
        {"1\u00A0234\u00A0567,8", 123456780},
        {"1\u202F234,00", 123400},
        {"1,234.56", 123456},
        {"1.234,56", 123456},
        {"1'234.50", 123450},
        {"(12,00)", -1200},
        {"\u22125", -500},
        {"+5", 500},
        {"12,00-", -1200},
        {"1 500,00 ₽", 150000},
        {"-12.3400", -1234},
        {"1,234,567", 123456700},
        {".5", 50},
        {"0", 0},
        {"10000000000000,00", 1000000000000000},
        {"1’234.50", 123450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The result is optional, so a refused text shows up here as an empty value and not as a
        // wrong number.
        EXPECT_EQ(readStatementAmount(QString::fromUtf8(c.text)).minor, c.minor);
    }
}

TEST(StatementAmount, RefusesWhatIsNotAnAmountWithTheReason) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // A lone comma is a decimal mark, so 12,345 has a third decimal that would be lost and is
    // refused, unlike -12.3400 above. 10000000000000,01 is one minor unit past the limit. The two
    // longer numbers would overflow 64 bits, at the latest when multiplied by 100, and must be
    // refused for their size, not wrapped around.
    const Case cases[] = {
        {"", "нет суммы"},
        {"abc", "сумма «abc» не число"},
        {"12,345", "больше двух знаков после запятой"},
        {"1.2.3,4", "сумма «1.2.3,4» не число"},
        {"10000000000000,01", "слишком большая сумма"},
        {"99999999999999999999999", "слишком большая сумма"},
        {"-9223372036854775808", "слишком большая сумма"},
        // Not plainly one amount: never turned around.
        {"(-5)", "сумма «(-5)» не число"},
        {"12,00)", "сумма «12,00)» не число"},
        {"(12,00", "сумма «(12,00» не число"},
        {"-12,00-", "сумма «-12,00-» не число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AmountReading reading = readStatementAmount(QString::fromUtf8(c.text));
        // A refusal needs both halves: no amount that a caller could use by mistake, and the text
        // shown to the user.
        EXPECT_FALSE(reading.minor.has_value());
        EXPECT_EQ(reading.problem, QString::fromUtf8(c.problem));
    }
}

TEST(StatementDay, ReadsTheThreeFormsWithAnOptionalTime) {
    struct Case {
        const char* text;
        const char* day;
        // Minutes since midnight; empty when the text gives a day alone, which is not the same as
        // 0, midnight.
        std::optional<int> minute;
    };
    // Two-digit years turn at 70: 69 is 2069 and 70 is 1970. Seconds and zone offsets are dropped
    // without moving the day or the time, so 23:59:30.125+03:00 stays minute 1439. A time that
    // doesn't read, such as 25:00 or 07:5, spoils the whole text, although its day would be good.
    // The ISO form wants two digits for month and day, the dotted form takes one or two.
    const Case cases[] = {
        {"01.03.2024", "2024-03-01", std::nullopt},
        {"2024-03-01", "2024-03-01", std::nullopt},
        {"31/12/2023", "2023-12-31", std::nullopt},
        {"1.3.2024", "2024-03-01", std::nullopt},
        {"01.03.2024 14:05:59", "2024-03-01", 14 * 60 + 5},
        {"2024-03-01T09:30:00Z", "2024-03-01", 9 * 60 + 30},
        {"30.02.2024", nullptr, std::nullopt},
        {"2024-13-01", nullptr, std::nullopt},
        {"31.05.17", "2017-05-31", std::nullopt},
        {"31.05.69", "2069-05-31", std::nullopt},
        {"31.05.70", "1970-05-31", std::nullopt},
        {"01-03-2024", "2024-03-01", std::nullopt},
        {"23-Jan-15", "2015-01-23", std::nullopt},
        {"23 Jan 2015", "2015-01-23", std::nullopt},
        {"Jan 23, 2015", "2015-01-23", std::nullopt},
        {"23 янв 2015", "2015-01-23", std::nullopt},
        {"1 мая 2015", "2015-05-01", std::nullopt},
        {"2 мар 2015 10:15", "2015-03-02", 10 * 60 + 15},
        {"23 Foo 2015", nullptr, std::nullopt},
        {"01.03.202", nullptr, std::nullopt},
        {"01.03.2024\nx", nullptr, std::nullopt},
        {"01.03.2024 25:00", nullptr, std::nullopt},
        {" 1/3/24 7:05 ", "2024-03-01", 7 * 60 + 5},
        {"2024-02-29 23:59:30.125+03:00", "2024-02-29", 23 * 60 + 59},
        {"01.03.2024+0300", "2024-03-01", std::nullopt},
        {"0001-01-01", "0001-01-01", std::nullopt},
        {"29.02.2023", nullptr, std::nullopt},
        {"00.01.2024", nullptr, std::nullopt},
        {"01.03/2024", nullptr, std::nullopt},
        {"2024-3-1", nullptr, std::nullopt},
        {"001.03.2024", nullptr, std::nullopt},
        {"01.03.20245", nullptr, std::nullopt},
        {"01.03.2024T", nullptr, std::nullopt},
        {"01.03.2024 07:5", nullptr, std::nullopt},
        {"01.03.2024 07:50:", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto reading = readStatementDay(QString::fromUtf8(c.text));
        // A null day marks a text that must be refused. The continue keeps the code below from
        // looking into the empty result.
        if (!c.day) {
            EXPECT_FALSE(reading.has_value());
            continue;
        }
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->day, QString::fromLatin1(c.day));
        EXPECT_EQ(reading->minute, c.minute);
    }
}

TEST(StatementText, FindsTheEncoding) {
    const QString russian = QStringLiteral("Дата;Сумма\r\n01.03.2024;Кофе\r\n");
    EXPECT_EQ(decodeStatementText(russian.toUtf8()), russian);
    // The byte order mark is gone from the result; left in, it would become part of the first
    // column's name.
    EXPECT_EQ(decodeStatementText("\xEF\xBB\xBF" + russian.toUtf8()), russian);
    QStringEncoder cp1251("windows-1251");
    // Code pages such as this one are not available in every build of Qt, so a missing codec is
    // reported here and not mistaken for a decoding failure.
    ASSERT_TRUE(cp1251.isValid());
    const QByteArray windows = cp1251(russian);
    // Makes sure the sample really differs between the two encodings; otherwise the next check
    // would prove nothing about detection.
    ASSERT_NE(windows, russian.toUtf8());
    EXPECT_EQ(decodeStatementText(windows), russian);

    // Latin text with accents in Windows-1252 or Latin-1, told from Russian by its look or its header.
    struct Text {
        const char* encoding;
        const char* text;
    };
    // Validity alone can't decide here: byte E9 is é in Windows-1252 and й in Windows-1251. The
    // samples therefore stand on both sides, with French and English headers over accented words,
    // and Russian lines that mix in Latin words and end in a lone letter.
    const Text texts[] = {
        {"windows-1252", "!Type:Bank\nD13/06/2024\nT-12.50\nPIntermarché à Orléans\n^\n"},
        {"ISO-8859-1", "Date;Montant;Libellé\n01.03.2024;-3,20;Café crème\n"},
        {"windows-1252",
         "Date,Amount,Description\n2024-03-01,-5,Caf\u00E9 \u201Cl\u2019\u00C9t\u00E9\u201D\n"},
        {"windows-1251", "Дата;Сумма;Описание\n01.03.2024;-5;Кофе в кафе «Ёлка» и чай\n"},
        {"windows-1251", "Дата;Сумма;Описание\n01.03.2024;-5;Wildberries: заказ в ПВЗ, я\n"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        QStringEncoder encoder(t.encoding);
        ASSERT_TRUE(encoder.isValid());
        const QString text = QString::fromUtf8(t.text);
        const QByteArray bytes = encoder(text);
        // A character the code page lacks would be replaced while encoding, and the comparison
        // below would then fail for a reason that has nothing to do with decoding.
        ASSERT_FALSE(encoder.hasError());
        EXPECT_EQ(decodeStatementText(bytes), text);
    }
    // An OFX header naming its charset is believed over the look of a short text.
    QStringEncoder cp1252("windows-1252");
    // The accented capitals are chosen to mislead: their bytes C0 C9 CE D4 DB read as the Cyrillic
    // letters АЙО ФЫ in Windows-1251. Only the CHARSET line settles it.
    const QString ofxHead = QStringLiteral("OFXHEADER:100\nCHARSET:1252\n<OFX><NAME>ÀÉÎ ÔÛ</NAME></OFX>");
    EXPECT_EQ(decodeStatementText(cp1252(ofxHead)), ofxHead);
    const QString ofxRussian = QStringLiteral("OFXHEADER:100\nCHARSET:1251\n<OFX><NAME>Cafe Юг</NAME></OFX>");
    EXPECT_EQ(decodeStatementText(cp1251(ofxRussian)), ofxRussian);

    struct Case {
        QByteArray bytes;
        const char* cause;
    };
    // Inputs with zero bytes carry an explicit length, as the literal would otherwise end early.
    // The UTF-16 literal is split after \xFE because a hex escape swallows every hex digit after
    // it, and D is one. With a UTF-8 mark in front no other encoding is tried, so the broken pair
    // C3 ( is an error. Bytes 98 and 81 have no character in Windows-1251 and Windows-1252
    // respectively.
    const Case broken[] = {
        {QByteArray("\xFF\xFE"
                    "D\0a\0",
                    6),
         "текст в кодировке UTF-16; сохраните файл в UTF-8"},
        {QByteArray("PK\x03\x04\0\0", 6), "это не текстовый файл"},
        {QByteArray("\xEF\xBB\xBF\xD0\x94\xC3("), "текст повреждён: неверные байты UTF-8"},
        {QByteArray("\xC4\x98\xC0"), "текст не в UTF-8 и не в Windows-1251"},
        {QByteArray("Caf\xE9 \x81"), "текст не в UTF-8 и не в Windows-1252"},
    };
    for (const Case& c : broken) {
        try {
            decodeStatementText(c.bytes);
            // Reached only when nothing was thrown, so a broken text that is quietly accepted
            // fails the test.
            ADD_FAILURE() << c.cause;
        } catch (const StatementException& e) {
            EXPECT_EQ(e.cause(), QString::fromUtf8(c.cause));
        }
    }
}

TEST(StatementCsv, ReadsSeveralBanksShapes) {
    // A Russian bank: Windows-1251, ';', day with time, signed amount with a decimal comma, category.
    QStringEncoder cp1251("windows-1251");
    // Quotes inside a field that doesn't begin with one are ordinary characters, so the shop's
    // name keeps them. Of the two day columns the first is used, the only one with a time. The
    // sign becomes the type and the amount is stored positive: -350,00 is an expense of 35000.
    const QByteArray tinkoffLike = cp1251(QStringLiteral(
        "Дата операции;Дата платежа;Номер карты;Статус;Сумма операции;Валюта операции;Категория;Описание\r\n"
        "01.03.2024 14:05:12;01.03.2024;*1234;OK;-350,00;RUB;Кафе;Кофейня \"Зерно\"\r\n"
        "02.03.2024 09:00:00;02.03.2024;*1234;OK;85 000,00;RUB;Зарплата;ООО Ромашка\r\n"));
    const auto first = csvRows(tinkoffLike);
    expectRows(first, {{"2024-03-01", "expense", 35000, "Кофейня \"Зерно\"", "Кафе"},
                       {"2024-03-02", "income", 8500000, "ООО Ромашка", "Зарплата"}});
    EXPECT_EQ(first[0].happenedMinute, 14 * 60 + 5);

    // Debit and credit columns, a BOM, quoted fields with the separator and a line break inside.
    const QByteArray debitCredit = utf8("\xEF\xBB\xBF"
                                        "Дата;Списание;Зачисление;Назначение платежа\n"
                                        "05.03.2024;1 200,50;;\"Аренда; март\"\n"
                                        "06.03.2024;;(300,00);\"Возврат\nпо заказу 12\"\n"
                                        "07.03.2024;;;Пусто\n");
    // With separate columns the column decides the type, not the sign: 1 200,50 without a sign is
    // an expense because it stands under debit, and (300,00) under credit is an income of 30000. A
    // line break inside a quoted field becomes a space in the description.
    const auto second = csvRows(debitCredit);
    ASSERT_EQ(second.size(), 3);
    expectRows(second.mid(0, 2), {{"2024-03-05", "expense", 120050, "Аренда; март"},
                                  {"2024-03-06", "income", 30000, "Возврат по заказу 12"}});
    EXPECT_EQ(second[2].problem, "нет суммы");
    EXPECT_EQ(second[2].line, 5); // the quoted line break counts

    // An English export: commas, ISO days, quoted amounts with grouping commas, dd/MM/yyyy elsewhere.
    const QByteArray english = utf8("Date,Description,Amount,Balance\n"
                                    "2024-03-10,\"Grocery, Inc\",\"-1,234.50\",\"10,000.00\"\n"
                                    "11/03/2024,Refund,25.00,\"10,025.00\"\n"
                                    "bad,Oops,1.00,1\n");
    // Nothing in this file shows whether 11/03/2024 starts with the day or the month, so the day
    // is taken first and it is 11 March. The balance column must not be picked as the amount.
    const auto third = csvRows(english);
    ASSERT_EQ(third.size(), 3);
    expectRows(third.mid(0, 2),
               {{"2024-03-10", "expense", 123450, "Grocery, Inc"}, {"2024-03-11", "income", 2500, "Refund"}});
    EXPECT_EQ(third[2].problem, "дата «bad» не читается");

    // Tabs.
    const auto fourth = csvRows(utf8("Дата\tСумма\tОписание\n01.04.2024\t-10\tТакси\n"));
    expectRows(fourth, {{"2024-04-01", "expense", 1000, "Такси"}});
}

TEST(StatementAmount, TheColumnShowsItsDecimalMark) {
    struct Case {
        QList<const char*> column;
        char mark; // 0: none shown
    };
    // One comma before three digits could group or be decimal, so 1,000 shows nothing by itself;
    // another text in the column has to settle it. 2,500.50 shows a point, 12,5 a comma, and the
    // two commas of 1,234,567 can only group, which leaves the point. 12.50 beside 7,25 contradict
    // each other, so no mark is shown.
    const Case cases[] = {
        {{"1,000", "2,500.50"}, '.'}, {{"1.000", "2.500,50"}, ','}, {{"1,000", "1,234,567"}, '.'},
        {{"1,000", "12,5"}, ','},     {{"1,000", "2,000"}, 0},      {{"12.50", "7,25"}, 0},
        {{"", "abc", "100"}, 0},
    };
    for (const Case& c : cases) {
        QStringList texts;
        for (const char* text : c.column)
            texts.append(QString::fromUtf8(text));
        // The views don't own their characters, so they are made once the list is complete, and
        // the list must outlive them.
        QList<QStringView> views(texts.cbegin(), texts.cend());
        SCOPED_TRACE(texts.join(u' ').toStdString());
        EXPECT_EQ(amountDecimalMark(views), c.mark ? QChar(c.mark) : QChar());
    }
    // The column's mark changes the value a hundredfold or more: with a point as the mark, 1,000
    // is a thousand, or 100000 minor units; with no mark known the comma is decimal and it is one,
    // or 100. In the last check a text that contradicts the given mark is refused and not
    // reinterpreted.
    EXPECT_EQ(readStatementAmount(u"1,000", u'.').minor, 100000);
    EXPECT_EQ(readStatementAmount(u"1,000", {}).minor, 100);
    EXPECT_EQ(readStatementAmount(u"1.000", u',').minor, 100000);
    EXPECT_EQ(readStatementAmount(u"1,234.56", u',').minor, std::nullopt);
}

TEST(StatementCsv, ReadsDaysAmountsAndCurrenciesAsTheWholeFileShowsThem) {
    // An American export: month first (shown by 6/14), two-digit years, grouping commas, dollars.
    const auto us = csvRows(utf8("Date,Description,Amount (USD)\n"
                                 "6/4/2016,Rent,\"-1,000\"\n"
                                 "6/14/2016,Salary,\"2,500.50\"\n"
                                 "12/31/99,Party,-5\n"));
    // No month 14 exists, so 6/14 makes the whole file month first and 6/4 becomes 4 June. In the
    // same way 2,500.50 shows that the comma groups, which makes "-1,000" an expense of 100000 and
    // not of 100. The short year 99 is 1999.
    expectRows(us, {{"2016-06-04", "expense", 100000, "Rent"},
                    {"2016-06-14", "income", 250050, "Salary"},
                    {"1999-12-31", "expense", 500, "Party"}});
    for (const ImportRow& row : us)
        EXPECT_EQ(row.currencyCode, "USD");

    // A file with both orders: the days it cannot tell are refused, the others read.
    const auto mixed = csvRows(utf8("Дата;Сумма;Описание\n"
                                    "13/01/2024;-1;A\n"
                                    "01/13/2024;-2;B\n"
                                    "02/03/2024;-3;C\n"
                                    "05/05/2024;-4;D\n"));
    ASSERT_EQ(mixed.size(), 4);
    EXPECT_EQ(mixed[0].happenedOn, "2024-01-13");
    EXPECT_EQ(mixed[1].problem, "дата «01/13/2024» не читается");
    // 02/03/2024 may be 2 March or 3 February, and the file has evidence for both orders, so the
    // row is refused with the reason. 05/05/2024 is the same day either way and needs no decision.
    EXPECT_EQ(mixed[2].problem, "дата «02/03/2024»: в файле есть даты и с днём, и с месяцем впереди");
    EXPECT_EQ(mixed[3].happenedOn, "2024-05-05");

    // A currency column among others, in codes, signs and names; one the program does not know.
    const auto currencies = csvRows(utf8("Дата операции;Сумма операции;Валюта операции;Сумма платежа;"
                                         "Валюта платежа;Описание\n"
                                         "01.03.2024;-12,50;EUR;-1 250,00;RUB;Кафе в Берлине\n"
                                         "02.03.2024;-100,00;руб.;-100,00;₽;Такси\n"
                                         "03.03.2024;-3,00;€;-300,00;₽;Вода\n"
                                         "04.03.2024;-3,00;Тугрики;-300,00;₽;Сувенир\n"
                                         "05.03.2024;-7,00 USD;;-700,00;₽;Книга\n"));
    ASSERT_EQ(currencies.size(), 5);
    // The amount and the currency have to come from the same pair of columns: the first row is
    // 12,50 EUR, and taking either value from the payment pair beside it would give a wrong sum.
    expectRows(currencies.mid(0, 3), {{"2024-03-01", "expense", 1250, "Кафе в Берлине"},
                                      {"2024-03-02", "expense", 10000, "Такси"},
                                      {"2024-03-03", "expense", 300, "Вода"}});
    EXPECT_EQ(currencies[0].currencyCode, "EUR");
    EXPECT_EQ(currencies[1].currencyCode, "RUB");
    EXPECT_EQ(currencies[2].currencyCode, "EUR");
    // An unknown currency name refuses the row; falling back to the payment column's currency
    // would put a wrong one on the amount.
    EXPECT_EQ(currencies[3].problem, "валюта «Тугрики» не распознана");
    // The currency cell is empty here, so the code written after the number in the amount cell is
    // used, ahead of the payment currency.
    EXPECT_EQ(currencies[4].currencyCode, "USD");
    EXPECT_EQ(currencies[4].amountMinor, 700);

    // A Swiss bank: typographic apostrophes grouping, a two-digit year, francs.
    const auto swiss = csvRows(utf8("Date;Text;Amount;Currency\n"
                                    "31.01.24;Miete;\u2212\u0031\u2019234.50;CHF\n"));
    expectRows(swiss, {{"2024-01-31", "expense", 123450, ""}});
    EXPECT_EQ(swiss[0].currencyCode, "CHF");
}

TEST(StatementCsv, FindsTheHeaderBelowTheBanksOwnLines) {
    // The lines on top are built to mislead: the first has a comma while the table uses
    // semicolons, several have two filled fields, and the statement's date line even begins with a
    // header word. Each data row also ends in one separator more than the header has.
    const auto rows = csvRows(utf8("Клиент: Иванов, Иван Иванович\n"
                                   "Выписка по счёту;;;;\n"
                                   "Банк ВТБ (ПАО);;;;\n"
                                   "Счёт;40817810000000000001;;;\n"
                                   "Период;01.03.2024;31.03.2024;;\n"
                                   "Владелец;Иванов И. И.;;;\n"
                                   "Валюта счёта;RUB;;;\n"
                                   "Входящий остаток;10 000,00;;;\n"
                                   "Исходящий остаток;9 650,00;;;\n"
                                   ";;;;\n"
                                   "Дата выписки;05.04.2024;;;\n"
                                   ";;;;\n"
                                   "Дата операции;Дата обработки;Сумма;Валюта;Описание\n"
                                   "01.03.2024;02.03.2024;-350,00;810;Кофе;\n"
                                   "02.03.2024;03.03.2024;-1 000,00;RUB;Обед;\n"));
    expectRows(rows, {{"2024-03-01", "expense", 35000, "Кофе"}, {"2024-03-02", "expense", 100000, "Обед"}});
    EXPECT_EQ(rows[0].line, 14);
    // The cell holds the numeric code 810, which has to come out as the same currency as the
    // letter code in the next row.
    EXPECT_EQ(rows[0].currencyCode, "RUB");
    EXPECT_EQ(rows[1].currencyCode, "RUB");
}

// What the user chose where the file cannot decide: the encoding, the header line, the day order.
TEST(StatementChoices, TheEncodingChosenReadsTheBytesSo) {
    // One byte tells the choices apart: E9 is é in Windows-1252 and й in Windows-1251, while in
    // UTF-8 it opens a longer sequence that the line break after it can't continue.
    const QByteArray latin("Date;Amount;Description\n05.03.2024;-10,00;Intermarch\xE9\n");
    const struct {
        StatementEncoding encoding;
        QString text; // the description, or the refusal
    } cases[] = {
        {StatementEncoding::detect, "Intermarché"},
        {StatementEncoding::cp1252, "Intermarché"},
        {StatementEncoding::cp1251, "Intermarchй"},
        {StatementEncoding::utf8, "текст повреждён: неверные байты UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.encoding));
        // Both outcomes are compared with the same text, so a refusal where a reading was expected
        // fails in the catch branch, and a reading where a refusal was expected fails on the
        // description.
        try {
            const StatementReading reading = readStatement(latin, {c.encoding, std::nullopt});
            EXPECT_EQ(mapCsvRows(reading.table, guessCsvMapping(reading.table.header))[0].description,
                      c.text);
        } catch (const StatementException& e) {
            EXPECT_EQ(e.cause(), c.text);
        }
    }
    // Binary data stays refused whatever is chosen.
    EXPECT_THROW(decodeStatementText(QByteArray("a\0b", 3), StatementEncoding::cp1252), StatementException);
}

TEST(StatementChoices, TheHeaderLineChosenSkipsTheLinesBeforeIt) {
    const QByteArray file = "Выписка;за март\n"
                            "Дата;Сумма;Описание\n"
                            "\n"
                            "Когда;Сколько;Что\n"
                            "05.03.2024;-10,00;Хлеб\n";
    EXPECT_EQ(readStatement(file).table.headerLine, 4);
    const struct {
        int chosen;
        // The line the table reports as its header, which differs from the chosen one when that
        // line is blank.
        int found;
        QStringList header;
        QList<int> lines;
    } cases[] = {
        {2, 2, {"Дата", "Сумма", "Описание"}, {4, 5}},
        {3, 4, {"Когда", "Сколько", "Что"}, {5}}, // the blank line holds no row
        {1, 1, {"Выписка", "за март"}, {2, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const CsvTable table = readStatement(file, {StatementEncoding::detect, c.chosen}).table;
        EXPECT_EQ(table.headerLine, c.found);
        EXPECT_EQ(table.header, c.header);
        EXPECT_EQ(table.lines, c.lines);
        EXPECT_EQ(table.field(table.rowCount() - 1, 2), u"Хлеб");
    }
    // The last line or beyond it: no rows under the header.
    for (const int line : {5, 6, 1000})
        EXPECT_THROW(readStatement(file, {StatementEncoding::detect, line}), StatementException) << line;
}

TEST(StatementChoices, TheDayOrderChosenOrTheDoubtShown) {
    // The days are split at single spaces, so a day given here can't carry a time.
    const auto table = [](const char* days) {
        QByteArray file = "Date,Amount,Description\n";
        for (const QByteArray& day : QByteArray(days).split(' '))
            file += day + ",-1.00,x\n";
        return readStatement(file).table;
    };
    // The columns are given by hand, so these cases don't depend on the guess from the header.
    // Columns not named keep their defaults.
    const CsvMapping mapping{.day = 0, .amount = 1, .description = 2};
    // 6/4 and 6/5 each fit both orders, so the user has to be asked. A 13 in front or a 14 in
    // second place decides it, and 6/6 is the same day either way. When one file holds both a 13
    // in front and a 14 in second place, the doubt is back.
    const struct {
        const char* days;
        bool unclear;
    } doubts[] = {
        {"6/4/2016 6/5/2016", true},    {"6/4/2016 6/14/2016", false},          {"13/4/2016 6/4/2016", false},
        {"6/6/2016 2016-06-07", false}, {"13/4/2016 6/14/2016 6/4/2016", true},
    };
    for (const auto& c : doubts)
        EXPECT_EQ(csvDayOrderUnclear(table(c.days), mapping), c.unclear) << c.days;

    const CsvTable us = table("6/4/2016 2016-06-05");
    // With no order chosen, 6/4/2016 is read day first, as 6 April. The ISO day in the second row
    // reads the same under every choice.
    const struct {
        std::optional<DayOrder> order;
        QString first;
    } orders[] = {
        {std::nullopt, "2016-04-06"},
        {DayOrder::dayFirst, "2016-04-06"},
        {DayOrder::monthFirst, "2016-06-04"},
        {DayOrder::yearFirst, ""}, // a day with the year last does not read so
    };
    for (const auto& c : orders) {
        const ImportRows rows = mapCsvRows(us, mapping, c.order);
        EXPECT_EQ(rows[0].happenedOn, c.first);
        // A row has either a day or a problem, so an empty expected day must come with a reason.
        EXPECT_EQ(rows[0].problem.isEmpty(), !c.first.isEmpty());
        EXPECT_EQ(rows[1].happenedOn, "2016-06-05");
    }
    // A day order chosen reads even the days a file contradicting itself cannot tell.
    const ImportRows chosen =
        mapCsvRows(table("13/4/2016 6/14/2016 6/4/2016"), mapping, DayOrder::monthFirst);
    EXPECT_EQ(chosen[2].happenedOn, "2016-06-04");
    // The chosen order is strict: 13/4/2016 has no thirteenth month, so it is refused and not
    // turned around to fit.
    EXPECT_FALSE(chosen[0].problem.isEmpty());
}

TEST(StatementCsv, MarksRowsThatBreakTheRules) {
    // One character past the longest description allowed, to test the limit at its edge.
    const QString longText(201, u'я');
    const QByteArray file = ("Дата;Сумма;Описание\n"
                             "01.03.2024;0;Ноль\n"
                             "01.03.2024;99999999999999;Много\n"
                             "01.03.2024;-5;" +
                             longText + "\n;-5;Без даты\n")
                                .toUtf8();
    const auto rows = csvRows(file);
    ASSERT_EQ(rows.size(), 4);
    // Zero reads well as an amount, as the first amount test shows; it is the mapping to rows that
    // refuses it, since an operation needs a sum.
    EXPECT_EQ(rows[0].problem, "нулевая сумма");
    EXPECT_EQ(rows[1].problem, "слишком большая сумма");
    EXPECT_EQ(rows[2].problem, "описание длиннее 200 знаков");
    EXPECT_EQ(rows[3].problem, "нет даты");
}

TEST(StatementCsv, RefusesFilesThatAreNoStatements) {
    struct Case {
        QByteArray bytes;
        const char* cause;
    };
    // These refuse the file as a whole, unlike the row problems above, because there is no row to
    // show. For the open quote the message gives the line where it begins, here 2.
    const Case cases[] = {
        {"", "файл пуст"},
        {"просто текст без колонок\n", "это не выписка: нет строки заголовка с колонками"},
        {"Дата;Сумма\n", "в файле нет строк после заголовка"},
        {"Дата;Сумма\n01.03.2024;\"1\n", "кавычка в строке 2 не закрыта"},
    };
    for (const Case& c : cases) {
        try {
            readStatement(c.bytes);
            ADD_FAILURE() << c.cause;
        } catch (const StatementException& e) {
            EXPECT_EQ(e.cause(), QString::fromUtf8(c.cause));
        }
    }
    const CsvTable table = readCsvTable("A;B\n1;2\n");
    // A mapping without a day or without an amount column could give no usable row, so it throws
    // instead of marking each row.
    EXPECT_THROW(mapCsvRows(table, CsvMapping{.amount = 1}), StatementException);
    EXPECT_THROW(mapCsvRows(table, CsvMapping{.day = 0}), StatementException);
}

// The cells are written over the file's text as it is read: quoted fields shrink in place, rows of empty
// fields give their room back, and the fields after them still read whole.
TEST(StatementCsv, FieldsReadWholeWhereQuotesAndBlankRowsWereLeftOut) {
    const CsvTable table = readCsvTable(QStringLiteral("Дата;Описание;Сумма\r\n"
                                                       "01.03.2024;\"Кафе \"\"Зерно\"\"; зал\";-350,00\r\n"
                                                       ";;\r\n"
                                                       "  ; \t ;\n"
                                                       "02.03.2024;\"две\nстроки\";\"\"\n"
                                                       "\n"
                                                       "03.03.2024;\"\"\"\";1"));
    // A doubled quote inside quotes stands for one, so four quotes in a row are a field holding a
    // single quote. The row of bare separators and the row of blanks between them are left out,
    // while a row with a filled day and an empty amount stays.
    const QList<QStringList> expected = {
        {"01.03.2024", "Кафе \"Зерно\"; зал", "-350,00"},
        {"02.03.2024", "две\nстроки", ""},
        {"03.03.2024", "\"", "1"},
    };
    EXPECT_EQ(table.header, (QStringList{"Дата", "Описание", "Сумма"}));
    ASSERT_EQ(table.rowCount(), expected.size());
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        QStringList fields;
        for (qsizetype c = 0; c < table.fieldCount(r); ++c)
            fields << table.field(r, c).toString();
        EXPECT_EQ(fields, expected[r]) << "row " << r;
    }
    EXPECT_EQ(table.lines, (QList<int>{2, 5, 8}));
    // The text given is the table's, not copied: a text shared with the caller is left as it was.
    const QString text = QStringLiteral("A;B\n\"1\";2\n");
    EXPECT_EQ(readCsvTable(text).field(0, 0), u"1");
    EXPECT_EQ(text, QStringLiteral("A;B\n\"1\";2\n"));
}

TEST(StatementCsv, TheProgramsOwnExportReadsBack) {
    Operation coffee = makeOperation("1", "expense", "2024-03-01", 14 * 60 + 5, 35050);
    // The text holds the quote, the separator and a leading equals sign, which a spreadsheet would
    // take for a formula. Whatever the export does to protect such a field must be undone when it
    // is read back; the category below with a leading minus tests the same.
    coffee.description = "=SUM(A1) \"кофе\"; с собой";
    coffee.categoryName = "Кафе";
    coffee.accountName = "Карта";
    Operation salary = makeOperation("2", "income", "2024-03-02", 9 * 60, 8500000);
    salary.description = "Зарплата\nза март";
    salary.categoryName = "-Доходы";
    Operation transfer = makeOperation("3", "transfer", "2024-03-03", std::nullopt, 100);
    transfer.toAccountName = "Наличные";
    Operation voided = makeOperation("4", "expense", "2024-03-04", 0, 100);
    voided.voidedAt = stamp("2024-03-05T00:00:00.000Z");

    // The file is put together from the program's own pieces in order, mark, header, then lines,
    // so a change to the export that the reader can't follow fails here.
    QByteArray file(operationsCsvBom);
    file += operationsCsvHeader().toUtf8();
    for (const Operation& operation : {coffee, salary, transfer, voided})
        file += operationCsvLine(operation).toUtf8();

    const StatementReading reading = readStatement(file);
    EXPECT_TRUE(reading.table.ownExport);
    const auto rows = mapCsvRows(reading.table, guessCsvMapping(reading.table.header));
    ASSERT_EQ(rows.size(), 4);
    // The salary's line break comes back as a space, so the round trip keeps the words of a
    // description but not its lines.
    expectRows(rows.mid(0, 2), {{"2024-03-01", "expense", 35050, coffee.description, "Кафе"},
                                {"2024-03-02", "income", 8500000, "Зарплата за март", "-Доходы"}});
    EXPECT_EQ(rows[0].happenedMinute, 14 * 60 + 5);
    EXPECT_EQ(rows[1].happenedMinute, 9 * 60);
    EXPECT_EQ(rows[0].currencyCode, "RUB");
    // Transfers and voided operations are written by the export but must not return as income or
    // expense, so they stay visible as refused rows.
    EXPECT_EQ(rows[2].problem, "перевод между счетами не импортируется");
    EXPECT_EQ(rows[3].problem, "аннулированная операция");
}

TEST(StatementCsv, MappingIsKeptAsTextForTheSameHeader) {
    // A column number counts from 0, and -1 means the file has no such column.
    const CsvMapping mapping{
        .day = 0, .time = -1, .amount = -1, .debit = 2, .credit = 3, .description = 4, .category = 1};
    EXPECT_EQ(csvMappingFromText(csvMappingText(mapping), 5), mapping);
    // The highest column used is 4, which needs five columns. With only four the kept mapping is
    // dropped as a whole, and no field is read from a column that isn't there.
    EXPECT_EQ(csvMappingFromText(csvMappingText(mapping), 4), std::nullopt); // a column the file lacks
    EXPECT_EQ(csvMappingFromText("1,2", 5), std::nullopt);
    EXPECT_EQ(csvHeaderKey({"A", "B"}), csvHeaderKey({"A", "B"}));
    // The key has to keep the borders between titles; simply joining them would make both headers
    // AB, and one file would get the other's mapping.
    EXPECT_NE(csvHeaderKey({"A", "B"}), csvHeaderKey({"AB"}));
}

// In this older form simple elements have no closing tag, and here even the transactions lack
// theirs, so the next STMTTRN or the end of the list has to close them. The &amp; checks that
// entities are decoded.
const char* ofxVersion1 = R"(OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII
CHARSET:1252

<OFX>
<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240310120000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1>
<STMTTRNRS>
<TRNUID>1
<STMTRS>
<CURDEF>USD
<BANKACCTFROM><BANKID>121000248<ACCTID>1234567<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST>
<DTSTART>20240301
<DTEND>20240310
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240301120000.000[-5:EST]
<TRNAMT>-42.17
<FITID>2024030100001
<NAME>SHELL OIL 5744
<MEMO>FUEL
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20240305
<TRNAMT>1500.00
<FITID>2024030500002
<NAME>ACME PAYROLL &amp; CO
</BANKTRANLIST>
<LEDGERBAL><BALAMT>1457.83<DTASOF>20240310</LEDGERBAL>
</STMTRS>
</STMTTRNRS>
</BANKMSGSRSV1>
</OFX>
)";

// The XML form, with every element closed. The first NAME is empty, so the description must come
// from MEMO, and 20240231 is eight digits that name no real day.
const char* ofxVersion2 = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>
<OFX>
  <CREDITCARDMSGSRSV1>
    <CCSTMTTRNRS>
      <CCSTMTRS>
        <CURDEF>EUR</CURDEF>
        <BANKTRANLIST>
          <DTSTART>20240201</DTSTART>
          <STMTTRN>
            <TRNTYPE>DEBIT</TRNTYPE>
            <DTPOSTED>20240202</DTPOSTED>
            <TRNAMT>-9.99</TRNAMT>
            <FITID>A-1</FITID>
            <NAME></NAME>
            <MEMO>Streaming</MEMO>
          </STMTTRN>
          <STMTTRN>
            <TRNTYPE>DEBIT</TRNTYPE>
            <DTPOSTED>20240231</DTPOSTED>
            <TRNAMT>-1.00</TRNAMT>
            <FITID>A-2</FITID>
            <NAME>Bad day</NAME>
          </STMTTRN>
        </BANKTRANLIST>
      </CCSTMTRS>
    </CCSTMTTRNRS>
  </CREDITCARDMSGSRSV1>
</OFX>
)";

TEST(StatementOfx, ReadsBothVersions) {
    const StatementReading first = readStatement(ofxVersion1);
    EXPECT_EQ(first.format, StatementFormat::ofx);
    // NAME and MEMO are joined by a colon, and a missing MEMO leaves no colon behind. The time and
    // the zone in the posted day are ignored, so the day stays as the bank wrote it.
    expectRows(first.rows, {{"2024-03-01", "expense", 4217, "SHELL OIL 5744: FUEL"},
                            {"2024-03-05", "income", 150000, "ACME PAYROLL & CO"}});
    EXPECT_EQ(first.rows[0].fitid, "2024030100001");
    EXPECT_EQ(first.rows[1].fitid, "2024030500002");
    EXPECT_EQ(first.rows[0].currencyCode, "USD");

    const StatementReading second = readStatement(ofxVersion2);
    ASSERT_EQ(second.rows.size(), 2);
    expectRows(second.rows.mid(0, 1), {{"2024-02-02", "expense", 999, "Streaming"}});
    EXPECT_EQ(second.rows[0].fitid, "A-1");
    EXPECT_EQ(second.rows[0].currencyCode, "EUR");
    // The bad day costs only its own row; the good transaction before it is still read.
    EXPECT_EQ(second.rows[1].problem, "дата «20240231» не читается");

    // A well-formed file without a single transaction is refused, as there would be nothing to
    // show.
    EXPECT_THROW(readOfx("<OFX><BANKTRANLIST></BANKTRANLIST></OFX>"), StatementException);
}

// Two statements in one file, the first naming its currency after its transactions; a transaction in
// another currency, one converted from another; an investment statement with a cash line and trades.
const char* ofxSeveralStatements = R"(OFXHEADER:100
DATA:OFXSGML
<OFX>
<BANKMSGSRSV1><STMTTRNRS><STMTRS>
<BANKACCTFROM><BANKID>044525225<ACCTID>40817810000000000001<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240301<TRNAMT>-10.00<FITID>R1<NAME>Такси
<BANKACCTTO><BANKID>999<ACCTID>OTHER<ACCTTYPE>CHECKING</BANKACCTTO></STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240302<TRNAMT>-20.00<FITID>R2<NAME>Roaming
<CURRENCY><CURRATE>0.011<CURSYM>USD</CURRENCY></STMTTRN>
</BANKTRANLIST>
<CURDEF>RUB
</STMTRS></STMTTRNRS></BANKMSGSRSV1>
<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>EUR
<CCACCTFROM><ACCTID>4276-EUR</CCACCTFROM>
<BANKTRANLIST>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240303<TRNAMT>-30.50<FITID>E1<NAME>Shop
<ORIGCURRENCY><CURRATE>1.08<CURSYM>CHF</ORIGCURRENCY></STMTTRN>
</BANKTRANLIST>
</CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>
<INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><CURDEF>USD
<INVTRANLIST>
<BUYSTOCK><INVBUY><INVTRAN><FITID>B1<DTTRADE>20240304</INVTRAN><TOTAL>-100.00</INVBUY><BUYTYPE>BUY</BUYSTOCK>
<INVBANKTRAN><STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240305<TRNAMT>5.00<FITID>C1<NAME>Interest</STMTTRN><SUBACCTFUND>CASH</INVBANKTRAN>
<SELLSTOCK><INVSELL><INVTRAN><FITID>S1<DTTRADE>20240306</INVTRAN><TOTAL>50.00</INVSELL><SELLTYPE>SELL</SELLSTOCK>
</INVTRANLIST>
</INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>
</OFX>
)";

TEST(StatementOfx, EachRowInItsOwnStatementsCurrencyAndTradesShownAsNotImported) {
    const ImportRows rows = readOfx(QString::fromUtf8(ofxSeveralStatements));
    ASSERT_EQ(rows.size(), 6);
    struct Case {
        const char* currency;
        const char* problem;
    };
    // Row 0 gets RUB although its CURDEF comes after the transactions, so the currency is settled
    // only when the statement ends. CURRENCY changes row 1 to USD, while ORIGCURRENCY only tells
    // what the sum was converted from, and row 2 stays in EUR. The trades take the currency of the
    // investment statement.
    const Case cases[] = {
        {"RUB", ""}, {"USD", ""},
        {"EUR", ""}, {"USD", "операция с ценными бумагами (BUYSTOCK) не импортируется"},
        {"USD", ""}, {"USD", "операция с ценными бумагами (SELLSTOCK) не импортируется"},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].currencyCode, cases[i].currency);
        EXPECT_EQ(rows[i].problem, QString::fromUtf8(cases[i].problem));
        // For OFX the line is the number of the entry in the file, counted from 1 with trades
        // included, not a line of text.
        EXPECT_EQ(rows[i].line, i + 1);
    }
    // The trades at 3 and 5 are left out, because expectRows accepts no row with a problem.
    expectRows({rows[0], rows[1], rows[2], rows[4]}, {{"2024-03-01", "expense", 1000, "Такси"},
                                                      {"2024-03-02", "expense", 2000, "Roaming"},
                                                      {"2024-03-03", "expense", 3050, "Shop"},
                                                      {"2024-03-05", "income", 500, "Interest"}});
    EXPECT_EQ(rows[3].role, ImportRowRole::trade);

    // Each statement's own account (not a transfer's other one) and each currency make a group; the
    // trades join the group of their statement.
    const ImportGroups groups = importGroups(rows);
    // One account gives two groups here, since a row in another currency needs another target. The
    // last group counts one row although three are assigned to it below: the trades join it but
    // are not counted.
    EXPECT_EQ(groups.groups, (QList<ImportGroup>{{"40817810000000000001", "044525225", "RUB", 1},
                                                 {"40817810000000000001", "044525225", "USD", 1},
                                                 {"4276-EUR", "", "EUR", 1},
                                                 {"", "", "USD", 1}}));
    EXPECT_EQ(groups.rowGroup, (QList<qint32>{0, 1, 2, 3, 3, 3}));
}

TEST(ImportGroups, RefusedRowsOfNoGroupAndTransfersThatAreNotMirrors) {
    // The role follows from the other account's name: with one the row is a transfer, without one
    // a plain operation.
    const auto row = [](const char* account, const char* other, const char* day, const char* type,
                        qint64 amount) {
        ImportRow r;
        r.accountName = QString::fromUtf8(account);
        r.transferAccount = QString::fromUtf8(other);
        r.role = r.transferAccount.isEmpty() ? ImportRowRole::operation : ImportRowRole::transfer;
        r.happenedOn = day;
        r.type = type;
        r.amountMinor = amount;
        return r;
    };
    // Names no account, so there is nothing to group it by; its copy below differs only in having
    // one.
    ImportRow broken;
    broken.problem = "нет даты";
    ImportRow brokenOfCash = broken;
    brokenOfCash.accountName = "Наличные";
    const ImportRows rows = {
        broken,
        brokenOfCash,
        row("Карта", "Наличные", "2024-01-03", "expense", 50000),
        broken,
        row("Карта", "Вклад", "2024-01-03", "expense", 50000),
        // The same way round, another day, another amount, another pair: none repeats row 2.
        row("Наличные", "Карта", "2024-01-03", "expense", 50000),
        row("Наличные", "Карта", "2024-01-04", "income", 50000),
        row("Наличные", "Карта", "2024-01-03", "income", 50001),
        row("Наличные", "Вклад", "2024-01-03", "income", 50000),
        // This one does (the names in another letter case), and a second one has nothing left to repeat.
        row("наличные", "КАРТА", "2024-01-03", "income", 50000),
        row("Наличные", "Карта", "2024-01-03", "income", 50000),
    };
    const ImportGroups groups = importGroups(rows);
    // The three are Карта, Наличные and наличные: groups tell letter case apart, while the pairing
    // of transfers below ignores it.
    EXPECT_EQ(groups.groups.size(), 3);
    // Row 1 comes before row 2 yet has the higher group number, so a refused row doesn't open a
    // group; it joins the one that readable rows of its account make. Rows without an account get
    // -1.
    EXPECT_EQ(groups.rowGroup.mid(0, 5), (QList<qint32>{-1, 1, 0, -1, 0}));
    EXPECT_EQ(groups.groups[0].rows, 2);
    // The key is the row that repeats and the value the row it repeats. Each row can be repeated
    // once, so row 10, equal to row 9, stays a transfer of its own.
    EXPECT_EQ(mirroredTransfers(rows), (QHash<qsizetype, qsizetype>{{9, 2}}));
}

TEST(StatementQif, ReadsBankAndCardSectionsInTheUsualDayForms) {
    // The day 3/ 5'24 has a padding blank and an apostrophe before the short year. U and T give
    // the same amount twice, and it must count once. Square brackets in L name an account, not a
    // category.
    const char* file = "!Type:Bank\n"
                       "D03/01/2024\n"
                       "T-1,250.00\n"
                       "PLandlord\n"
                       "MMarch rent\n"
                       "LHousing:Rent\n"
                       "^\n"
                       "D3/ 5'24\n"
                       "U2,000.00\n"
                       "T2,000.00\n"
                       "PEmployer\n"
                       "LSalary\n"
                       "^\n"
                       "D03/06/2024\n"
                       "T-100.00\n"
                       "PTo savings\n"
                       "L[Savings]\n"
                       "^\n"
                       "!Type:Invst\n"
                       "D03/07/2024\n"
                       "NBuy\n"
                       "^\n"
                       "!Type:CCard\n"
                       "D2024-03-08\n"
                       "T-15.5\n"
                       "MCoffee\n"
                       "^\n";
    const StatementReading reading = readStatement(file);
    EXPECT_EQ(reading.format, StatementFormat::qif);
    ASSERT_EQ(reading.rows.size(), 5);
    // The trade of the investment section is a row of its own, never an operation.
    EXPECT_EQ(reading.rows[3].role, ImportRowRole::trade);
    EXPECT_EQ(reading.rows[3].line, 20);
    EXPECT_EQ(reading.rows[3].problem, "операция с ценными бумагами не импортируется");
    // All these slash days fit both orders, and QIF then takes the month first, the opposite of
    // the CSV default: 03/01/2024 is 1 March. Only the part of a category before the colon is
    // kept, so Housing:Rent gives Housing. The memo serves as the description only where there is
    // no payee, as in the last row.
    expectRows({reading.rows[0], reading.rows[1], reading.rows[4]},
               {{"2024-03-01", "expense", 125000, "Landlord", "Housing"},
                {"2024-03-05", "income", 200000, "Employer", "Salary"},
                {"2024-03-08", "expense", 1550, "Coffee"}});
    EXPECT_EQ(reading.rows[0].line, 2);
    // A transfer keeps the other account's name, for the page to store it as a transfer.
    EXPECT_EQ(reading.rows[2].transferAccount, "Savings");
    EXPECT_EQ(reading.rows[2].role, ImportRowRole::transfer);
    expectRows({reading.rows[2]}, {{"2024-03-06", "expense", 10000, "To savings"}});

    // A day above 12 in the first place makes the file's slash days day-first (here with lines ended by
    // carriage returns alone).
    const auto dayFirst = readQif("!Type:Bank\rD25/12/2023\rT-1\rPA\r^\rD01/02/2024\rT-1\rPB\r^\r");
    ASSERT_EQ(dayFirst.size(), 2);
    EXPECT_EQ(dayFirst[0].happenedOn, "2023-12-25");
    EXPECT_EQ(dayFirst[1].happenedOn, "2024-02-01");

    // Both orders in one file: the days that could be either are refused, not guessed.
    const auto both = readQif("!Type:Bank\nD13/06/2024\nT-1\n^\nD06/14/2024\nT-2\n^\nD06/07/2024\nT-3\n^\n"
                              "D07/07/2024\nT-4\n^\n");
    ASSERT_EQ(both.size(), 4);
    EXPECT_EQ(both[0].happenedOn, "2024-06-13");
    EXPECT_EQ(both[1].happenedOn, "2024-06-14");
    // 06/07/2024 fits both orders and has to be refused, while 13/06 and 06/14 each allow one
    // reading, and 07/07 is the same day in both.
    EXPECT_EQ(both[2].problem, "дата «06/07/2024»: в файле есть даты и с днём, и с месяцем впереди");
    EXPECT_EQ(both[3].happenedOn, "2024-07-07");

    // An entry before any section header has no known kind, so the file is refused. A file of
    // trades alone is refused too, although beside other entries a trade is shown as a row.
    EXPECT_THROW(readQif("D01/02/2024\nT-1\n^\n"), StatementException);
    EXPECT_THROW(readQif("!Type:Invst\nD01/02/2024\n^\n"), StatementException);
}

// Both accounts and both categories are in every ledger built here, so records may refer only to
// card, cash, cafe and food. The names differ from the ids, which keeps the two from being mixed
// up unnoticed.
std::shared_ptr<const LedgerSnapshot> ledgerWith(const QList<LedgerRecord>& records) {
    LedgerSnapshotBuilder builder;
    builder.addAccount("card", "Карта", "RUB");
    builder.addAccount("cash", "Наличные", "RUB");
    builder.addCategory("cafe", "Кафе");
    builder.addCategory("food", "Еда");
    for (const LedgerRecord& record : records)
        builder.addOperation(record);
    return builder.build();
}

// Gives an expense at minute 600 unless the caller changes the record afterwards. The rows from
// fileRow have no time, so a match between the two can't depend on it.
LedgerRecord stored(const QString& id, const QString& account, const QString& day, qint64 amount,
                    const QString& description, std::optional<QString> category = std::nullopt,
                    const char* created = "2024-01-01T00:00:00.000Z") {
    LedgerRecord record;
    record.id = id;
    record.type = "expense";
    record.accountId = account;
    record.amountMinor = amount;
    record.happenedOn = day;
    record.happenedMinute = 600;
    record.description = description;
    record.categoryId = category;
    record.createdAt = stamp(created);
    return record;
}

// Leaves the account empty: the rows are compared with the keys of one account, which the test
// chooses.
ImportRow fileRow(const QString& day, qint64 amount, const QString& description, const QString& fitid = {}) {
    ImportRow row;
    row.happenedOn = day;
    row.type = "expense";
    row.amountMinor = amount;
    row.description = description;
    row.fitid = fitid;
    return row;
}

TEST(StatementQif, OpeningBalancesTransfersAndSeveralAccounts) {
    // The file changes between two kinds of line ends on purpose, and a carriage return left on a
    // value would break the account names. The name in an !Account entry holds for the sections
    // after it until the next such entry.
    const char* file = "!Account\n"
                       "NКарта\n"
                       "TBank\n"
                       "^\n"
                       "!Type:Bank\r\n"
                       "D01/02/2024\r\n"
                       "T10,000.00\r\n"
                       "POpening Balance\r\n"
                       "L[Карта]\r\n"
                       "^\r\n"
                       "D01/03/2024\n"
                       "T-500.00\n"
                       "PБанкомат\n"
                       "L[Наличные]\n"
                       "^\n"
                       "D01/04/2024\n"
                       "T-250.75\n"
                       "PКафе\n"
                       "LЕда:Кафе\n"
                       "^\n"
                       "!Account\n"
                       "NНаличные\n"
                       "TCash\n"
                       "^\n"
                       "!Type:Cash\n"
                       "D01/05/2024\n"
                       "T1,000.00\n"
                       "PНачало\n"
                       "L[Наличные]\n"
                       "^\n"
                       "D01/06/2024\n"
                       "T-99.99\n"
                       "PРынок\n"
                       "^\n"
                       "D01/03/2024\n"
                       "T500.00\n"
                       "PБанкомат\n"
                       "L[Карта]\n"
                       "^\n";
    const ImportRows rows = readQif(QString::fromUtf8(file));
    ASSERT_EQ(rows.size(), 6);
    using enum ImportRowRole;
    struct Case {
        int line;
        const char* account;
        const char* transfer;
        ImportRowRole role;
        const char* problem;
    };
    // An entry whose bracketed account is its own account is the opening balance, whatever its
    // payee says: the cash one is called Начало. It carries a problem so that it is not imported
    // as an operation, and its transfer account is empty.
    const Case cases[] = {
        {6, "Карта", "", opening, "начальный остаток счёта, не операция"},
        {11, "Карта", "Наличные", transfer, ""},
        {16, "Карта", "", operation, ""},
        {26, "Наличные", "", opening, "начальный остаток счёта, не операция"},
        {31, "Наличные", "", operation, ""},
        {35, "Наличные", "Карта", transfer, ""},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].line, cases[i].line);
        EXPECT_EQ(rows[i].accountName, QString::fromUtf8(cases[i].account));
        EXPECT_EQ(rows[i].transferAccount, QString::fromUtf8(cases[i].transfer));
        EXPECT_EQ(rows[i].role, cases[i].role);
        EXPECT_EQ(rows[i].problem, QString::fromUtf8(cases[i].problem));
    }
    // Each account of the file is a group, its opening balance in it.
    const ImportGroups groups = importGroups(rows);
    EXPECT_EQ(groups.groups, (QList<ImportGroup>{{"Карта", "", "", 3}, {"Наличные", "", "", 3}}));
    EXPECT_EQ(groups.rowGroup, (QList<qint32>{0, 0, 0, 1, 1, 1}));
    // The cash account's side of the withdrawal is the card's transfer seen again.
    EXPECT_EQ(mirroredTransfers(rows), (QHash<qsizetype, qsizetype>{{5, 1}}));
    expectRows({rows[2]}, {{"2024-01-04", "expense", 25075, "Кафе", "Еда"}});
    // The opening balance keeps its amount, for the account's starting balance.
    EXPECT_EQ(rows[0].amountMinor, 1000000);
    EXPECT_EQ(rows[4].amountMinor, 9999);
}

TEST(StatementReaders, EntriesWithNothingInThemAreCountedInOneRow) {
    struct Case {
        QString file;
        StatementFormat format;
        int line;
        const char* problem;
    };
    const Case cases[] = {
        {"!Type:Bank\n^\n^\nD01/02/2024\nT-1\n^\n^\n", StatementFormat::qif, 2, "пустые записи: 3"},
        {"<OFX><BANKTRANLIST><STMTTRN></STMTTRN><STMTTRN><DTPOSTED>20240301<TRNAMT>-1</STMTTRN>"
         "</BANKTRANLIST></OFX>",
         StatementFormat::ofx, 1, "пустая запись"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const StatementReading reading = readStatement(c.file.toUtf8());
        EXPECT_EQ(reading.format, c.format);
        ASSERT_EQ(reading.rows.size(), 2);
        EXPECT_EQ(reading.rows[0].problem, QString());
        EXPECT_EQ(reading.rows[0].amountMinor, 100);
        EXPECT_EQ(reading.rows[1].line, c.line);
        EXPECT_EQ(reading.rows[1].problem, QString::fromUtf8(c.problem));
    }
    // A CSV row of empty fields is no row.
    const auto rows = csvRows(utf8("Дата;Сумма\n;;\n01.03.2024;-1\n ; \n"));
    expectRows(rows, {{"2024-03-01", "expense", 100, ""}});
}

TEST(ImportDuplicates, SameAccountDayAmountAndDescriptionOrTheSameFitid) {
    const auto ledger = ledgerWith(
        {stored("1", "card", "2024-03-01", 350, "Кофе"), stored("2", "cash", "2024-03-02", 100, "Хлеб")});
    // The keys belong to one account, so the bread stored under cash must not match. Bank ids are
    // added by hand, as a snapshot built here carries none.
    ImportLedgerKeys keys = importLedgerKeys(*ledger, "card");
    keys.fitids.insert("F-9");

    ImportRow broken = fileRow("2024-03-01", 350, "Кофе");
    broken.problem = "нет суммы";
    const ImportRows rows = {
        fileRow("2024-03-01", 350, "Кофе"),         // stored
        fileRow("2024-03-01", 350, "Кофе"),         // a second coffee that day: the ledger holds one
        fileRow("2024-03-01", 351, "Кофе"),         // another amount
        fileRow("2024-03-02", 100, "Хлеб"),         // stored, but on another account
        fileRow("2024-03-05", 999, "Новое", "F-9"), // the bank's id was imported before
        broken,
    };
    // Each stored operation accounts for one row only: the first coffee is a duplicate and the
    // second is new. A known bank id is enough by itself, although nothing in the ledger matches
    // that row. The last row equals a stored coffee, but its problem is looked at first.
    const QList<ImportRowState> expected = {ImportRowState::duplicate, ImportRowState::fresh,
                                            ImportRowState::fresh,     ImportRowState::fresh,
                                            ImportRowState::duplicate, ImportRowState::unreadable};
    EXPECT_EQ(importRowStates(rows, keys), expected);
    // An account the ledger lacks gives no keys and no error, so every readable row would count as
    // new.
    EXPECT_TRUE(importLedgerKeys(*ledger, "missing").stored.isEmpty());
}

// A stored transfer is the money out of one account and into the other: the rows of a file imported
// again on either side.
TEST(ImportDuplicates, AStoredTransferOnEitherSide) {
    LedgerRecord transfer = stored("1", "card", "2024-01-03", 50000, "Банкомат");
    // Turns the expense into a transfer: the account it leaves stays in accountId, the one it
    // reaches is added, and the time is taken away.
    transfer.type = "transfer";
    transfer.toAccountId = "cash";
    transfer.happenedMinute.reset();
    const auto ledger = ledgerWith({transfer});
    ImportRow in = fileRow("2024-01-03", 50000, "Банкомат");
    in.type = "income";
    const ImportRows rows = {fileRow("2024-01-03", 50000, "Банкомат"), in};
    // Seen from the card the money goes out, so only the expense row matches; seen from cash it
    // comes in, and only the income row does.
    EXPECT_EQ(importRowStates(rows, importLedgerKeys(*ledger, "card")),
              (QList<ImportRowState>{ImportRowState::duplicate, ImportRowState::fresh}));
    EXPECT_EQ(importRowStates(rows, importLedgerKeys(*ledger, "cash")),
              (QList<ImportRowState>{ImportRowState::fresh, ImportRowState::duplicate}));
}

TEST(ImportCategories, TheNewestUseOfADescriptionAnyLetterCase) {
    // It has the latest day of all uses of this description, so if voided operations counted, the
    // answer below would be food.
    auto voided = stored("3", "card", "2024-03-09", 1, "кофе", QString("food"));
    voided.voidedAt = stamp("2024-03-10T00:00:00.000Z");
    const auto ledger = ledgerWith({stored("1", "card", "2024-03-01", 350, "Кофе", QString("food")),
                                    stored("2", "cash", "2024-03-05", 350, "КОФЕ", QString("cafe")), voided,
                                    stored("4", "card", "2024-03-06", 1, "Без категории")});
    const auto last = lastCategoryByDescription(*ledger);
    // Among the uses that count, the one of 5 March with cafe is newer than that of 1 March with
    // food. The key drops blanks around the text and ignores letter case.
    EXPECT_EQ(last.value(descriptionCategoryKey("expense", " кофе ")), "cafe");
    // The type is part of the key, so an expense's category is never offered for an income with
    // the same words.
    EXPECT_FALSE(last.contains(descriptionCategoryKey("income", "кофе")));
    // An operation without a category leaves no entry, so a caller can tell by contains whether
    // there is anything to offer.
    EXPECT_FALSE(last.contains(descriptionCategoryKey("expense", "без категории")));
}

} // namespace

namespace {

// Every field of a row read through the single-field accessors, to hold against the whole row.
void expectFieldsOf(const ImportRows& rows) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const ImportRow row = rows[i];
        EXPECT_EQ(rows.line(i), row.line);
        EXPECT_EQ(rows.happenedOn(i), row.happenedOn);
        EXPECT_EQ(rows.type(i), row.type);
        // The one accessor with no field of its own in the row; it has to agree with the type, and
        // be false for a row whose type is empty.
        EXPECT_EQ(rows.isExpense(i), row.type == "expense");
        EXPECT_EQ(rows.amountMinor(i), row.amountMinor);
        EXPECT_EQ(rows.description(i), row.description);
        EXPECT_EQ(rows.categoryName(i), row.categoryName);
        EXPECT_EQ(rows.currencyCode(i), row.currencyCode);
        EXPECT_EQ(rows.fitid(i), row.fitid);
        EXPECT_EQ(rows.accountName(i), row.accountName);
        EXPECT_EQ(rows.bankId(i), row.bankId);
        EXPECT_EQ(rows.transferAccount(i), row.transferAccount);
        EXPECT_EQ(rows.problem(i), row.problem);
        EXPECT_EQ(rows.role(i), row.role);
    }
}

} // namespace

TEST(StatementRows, KeepEveryValueAsGiven) {
    const auto row = [](int line, const char* day, std::optional<int> minute, const char* type, qint64 amount,
                        const QString& description) {
        ImportRow r;
        r.line = line;
        r.happenedOn = QString::fromUtf8(day);
        r.happenedMinute = minute;
        r.type = QString::fromUtf8(type);
        r.amountMinor = amount;
        r.description = description;
        return r;
    };
    // Fills every field at once, with the last minute of a day, a leap day and the largest amount
    // the statement reader accepts.
    ImportRow everything = row(7, "2024-02-29", 23 * 60 + 59, "income", 1'000'000'000'000'000, "Зарплата");
    everything.categoryName = "Доход";
    everything.currencyCode = "EUR";
    everything.fitid = "A-1";
    everything.accountName = "Карта";
    everything.bankId = "044525225";
    everything.transferAccount = "Вклад";
    everything.problem = "нет суммы";
    everything.role = ImportRowRole::transfer;
    ImportRow sameAccount = row(8, "2024-03-01", std::nullopt, "expense", 1, "Кофе");
    sameAccount.accountName = "Карта";
    sameAccount.bankId = "044525225";
    sameAccount.currencyCode = "EUR";
    // Differs from the row before only in its currency, so rows that share an account and a bank
    // must still keep their currencies apart.
    ImportRow otherCurrency = sameAccount;
    otherCurrency.currencyCode = "USD";
    // The values include ones no good statement row has: an empty day and type, days that only
    // look like dates, blanks around a text, two equal long texts and a row of defaults. All must
    // come back unchanged, since refused rows are shown to the user as they were read.
    const QList<ImportRow> given = {
        row(1, "2024-03-01", std::nullopt, "expense", 35000, "Кофе"),
        row(2, "2024-03-01", 0, "expense", 35000, "Кофе"), // midnight is a minute, not none
        row(3, "0001-01-01", 12 * 60, "income", 1, "кофе"),
        row(4, "", std::nullopt, "", 0, ""),
        // A day not in the ISO form reads back as it was given.
        row(5, "2024-3-1", std::nullopt, "expense", 5, " Кофе "),
        row(6, "2024-13-45", std::nullopt, "expense", 5, QString(300, u'я')),
        row(7, "2024-03-01", std::nullopt, "expense", 5, QString(300, u'я')),
        everything,
        sameAccount,
        otherCurrency,
        ImportRow{},
    };
    const ImportRows rows(given);
    EXPECT_EQ(rows.toList(), given);
    expectFieldsOf(rows);
    EXPECT_EQ(rows.mid(7, 2).toList(), given.mid(7, 2));
    // An index just past the end gives a default row through value instead of an error.
    EXPECT_EQ(rows.value(given.size()), ImportRow{});

    ImportRow strange = given[0];
    // The type may be income, expense or empty; a transfer is told by the role, so this word is
    // refused and not stored as something else.
    strange.type = "transfer";
    ImportRows more;
    EXPECT_THROW(more.append(strange), std::invalid_argument);
    strange = given[0];
    // A day has minutes 0 to 1439, and a value this far outside must be refused, not cut to fit.
    strange.happenedMinute = 40000;
    EXPECT_THROW(more.append(strange), std::invalid_argument);
    // A refused row leaves nothing behind, so the list is still usable after the exception.
    EXPECT_TRUE(more.isEmpty());
}

TEST(StatementRows, TheReadersRowsReadTheSameThroughEveryAccessor) {
    // Takes rows from all three readers, so that refused days, trades, transfers, a zero amount
    // and an unknown currency pass through the accessors as the readers store them.
    const QList<ImportRows> read = {
        readOfx(QString::fromUtf8(ofxVersion1)),
        readOfx(QString::fromUtf8(ofxVersion2)),
        readOfx(QString::fromUtf8(ofxSeveralStatements)),
        readQif("!Account\nNКарта\n^\n!Type:Bank\nD01/02/2024\nT-1\nPA\nL[Наличные]\n^\nD13/02/2024\n^\n"),
        csvRows(utf8("Дата;Сумма;Описание;Валюта\n01.03.2024 10:05;-350,00;Кофе;RUB\n"
                     "01.03.2024;0;Кофе;RUB\n02.03.2024;12,5;Кофе;XYZW\n")),
    };
    for (qsizetype k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(k);
        expectFieldsOf(read[k]);
        // Rows built anew from the plain list must equal those the reader built, whatever way the
        // values were gathered.
        EXPECT_EQ(ImportRows(read[k].toList()), read[k]);
    }
}

TEST(StatementRows, AProblemSetOnACopyLeavesTheRowsItShares) {
    const ImportRows rows = readOfx(QString::fromUtf8(ofxSeveralStatements));
    const QList<ImportRow> before = rows.toList();
    ImportRows shown = rows;
    // The same text is set on two rows and another on a third, so a problem must belong to its row
    // even where texts are equal.
    shown.setProblem(0, "валюта USD, а счёт в EUR");
    shown.setProblem(1, "валюта USD, а счёт в EUR");
    shown.setProblem(2, "тот же перевод, что в строке 1");
    EXPECT_EQ(rows.toList(), before);
    EXPECT_FALSE(shown.readable(0));
    EXPECT_EQ(shown[1].problem, "валюта USD, а счёт в EUR");
    EXPECT_EQ(shown[2].problem, "тот же перевод, что в строке 1");
    // Built from the old row with only the problem changed, to show that setProblem leaves the
    // day, amount, account and other fields alone.
    ImportRow third = before[2];
    third.problem = "тот же перевод, что в строке 1";
    EXPECT_EQ(shown[2], third);
    // Rows nobody touched must be the same in the copy, including the trades, which had a problem
    // from the start.
    for (qsizetype i = 3; i < rows.size(); ++i)
        EXPECT_EQ(shown[i], before[i]);
}
