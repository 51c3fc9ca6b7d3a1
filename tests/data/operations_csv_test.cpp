/*
 * Checks the CSV export from the smallest piece up: single amounts and texts, then one whole line,
 * then a written file. The round trip builds four operations, exports them to a temporary folder
 * and lets Python's csv module parse the result, so quoting is judged by an independent reader.
 * What comes back is compared with lists built by fieldsOf, whose fixed date and time match the
 * ones operation sets. The last case covers a path that cannot be written.
 */
#include "data/operations_csv_file.h"
#include "domain/operation_csv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vovavev {
namespace {

// The account name holds a separator and the category holds quotes, so a line built from an
// unchanged result has to quote both. The id is cut from the description before the description is
// moved away; the other order would read a moved-from string.
Operation operation(QString type, qint64 amount, QString description) {
    Operation o;
    o.id = QStringLiteral("id-") + description.left(3);
    o.type = std::move(type);
    o.amountMinor = amount;
    o.happenedOn = QStringLiteral("2026-03-07");
    // Minutes since midnight: 9 * 60 + 5 = 545, which the export writes as 09:05.
    o.happenedMinute = 9 * 60 + 5;
    o.description = std::move(description);
    o.accountName = QStringLiteral("Карта; основная");
    o.currencyCode = QStringLiteral("RUB");
    o.categoryName = QStringLiteral("Еда \"дома\"");
    return o;
}

// The fields every line should read back as, in column order.
QStringList fieldsOf(const Operation& o, const QString& type, const QString& amount,
                     const QString& counterpart) {
    // The date is a constant because operation gives the same day to each result. Type, amount and
    // counterpart come from the caller, since the export derives them instead of copying a field.
    return {QStringLiteral("07.03.2026"),
            o.happenedMinute ? QStringLiteral("09:05") : QString(),
            type,
            amount,
            o.currencyCode,
            o.accountName,
            counterpart,
            o.categoryName,
            o.description,
            o.isVoided() ? QStringLiteral("да") : QStringLiteral("нет")};
}

TEST(OperationsCsv, AmountsAreSignedPlainNumbersWithADecimalComma) {
    // Amounts are in minor units with two digits after the comma, so 5 becomes 0,05. The large
    // value shows that no grouping or exponent appears. The smallest qint64 has no positive
    // counterpart in the type, so simply negating it before formatting would overflow.
    const struct {
        qint64 minor;
        const char* text;
    } cases[] = {{0, "0,00"},
                 {5, "0,05"},
                 {150050, "1500,50"},
                 {-5, "-0,05"},
                 {100000000000000000, "1000000000000000,00"},
                 {std::numeric_limits<qint64>::min(), "-92233720368547758,08"}};
    for (const auto& c : cases)
        EXPECT_EQ(csvAmount(c.minor), QString::fromLatin1(c.text)) << c.minor;
}

TEST(OperationsCsv, TextsThatASpreadsheetWouldEvaluateStayText) {
    // An apostrophe goes in front only when the first character is one of = + - @, a tab or a
    // carriage return. An equals sign further in is left alone, and a leading apostrophe is not
    // doubled.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {{"=1+2", "'=1+2"},
                 {"+7 999 123", "'+7 999 123"},
                 {"-5", "'-5"},
                 {"@SUM(A1)", "'@SUM(A1)"},
                 {"\tвкладка", "'\tвкладка"},
                 {"\rстрока", "'\rстрока"},
                 {"", ""},
                 {"обед", "обед"},
                 {"a=b", "a=b"},
                 {"'уже", "'уже"}};
    for (const auto& c : cases)
        EXPECT_EQ(csvText(QString::fromUtf8(c.text)), QString::fromUtf8(c.written)) << c.text;

    // The apostrophe is added before quoting, so it ends up inside the quotes. The amount -1,00
    // also begins with a minus but stays bare, because it is a number and not a text.
    Operation hostile = operation(QStringLiteral("expense"), 100, QStringLiteral("=HYPERLINK(\"x\")"));
    hostile.accountName = QStringLiteral("+счёт");
    hostile.categoryName = QStringLiteral("@еда");
    EXPECT_EQ(
        operationCsvLine(hostile),
        QStringLiteral("07.03.2026;09:05;Расход;-1,00;RUB;'+счёт;;'@еда;\"'=HYPERLINK(\"\"x\"\")\";нет\r\n"));
}

TEST(OperationsCsv, HostileTextsSurviveARoundTripThroughACsvReader) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";

    Operation expense =
        operation(QStringLiteral("expense"), 150050, QStringLiteral("обед; с \"друзьями\"\nи вторая строка"));
    // One field with a leading equals sign, a line break, quotes and separators; without quoting
    // it would split into several rows and columns.
    Operation income = operation(QStringLiteral("income"), 7, QStringLiteral("=1+2 \r\n\"\";;"));
    income.happenedMinute.reset();
    income.voidedAt = QDateTime::currentDateTimeUtc();
    // A deposit turns this expense into a top-up: the type changes and the deposit name fills the
    // counterpart column, while the amount stays negative.
    Operation topUp = operation(QStringLiteral("expense"), 100000, QString());
    topUp.depositId = QStringLiteral("d");
    topUp.depositName = QStringLiteral("Вклад");
    // A transfer is written without a minus, and the outer spaces of its description must survive.
    Operation transfer = operation(QStringLiteral("transfer"), 2500, QStringLiteral("  пробелы  "));
    transfer.toAccountName = QStringLiteral("Наличные");
    transfer.categoryName.clear();
    const QList<Operation> operations{expense, income, topUp, transfer};
    QList<QStringList> expected{
        fieldsOf(expense, QStringLiteral("Расход"), QStringLiteral("-1500,50"), QString()),
        fieldsOf(income, QStringLiteral("Доход"), QStringLiteral("0,07"), QString()),
        fieldsOf(topUp, QStringLiteral("Пополнение"), QStringLiteral("-1000,00"), QStringLiteral("Вклад")),
        fieldsOf(transfer, QStringLiteral("Перевод"), QStringLiteral("25,00"), QStringLiteral("Наличные")),
    };
    // A description a spreadsheet would evaluate is kept as text; the amounts stay numbers.
    expected[1][8] = u'\'' + income.description;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("операции.csv"));
    // Starts at -1, so a callback that never ran cannot be mistaken for a report of zero rows.
    qsizetype lastDone = -1;
    const CsvExportResult result =
        writeOperationsCsv(operations, path, [&](qsizetype done, qsizetype) { lastDone = done; });
    ASSERT_FALSE(result.failure) << result.failure->toStdString();
    EXPECT_EQ(result.rows, 4);
    EXPECT_EQ(lastDone, 4);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The byte order mark comes first; the script's utf-8-sig decoding strips it, otherwise it
    // would stick to the first heading.
    EXPECT_TRUE(file.read(3) == QByteArray("\xEF\xBB\xBF"));

    // Python's csv module reads it as a spreadsheet would; the rows come back as JSON.
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                          "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n");
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // json.dumps escapes non-ASCII letters by default, so the output does not depend on the
    // console encoding. Five rows are the heading plus four operations.
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toVariant().toStringList(),
              (QStringList{"Дата", "Время", "Тип", "Сумма", "Валюта", "Счёт", "Счёт получателя или депозит",
                           "Категория", "Описание", "Аннулирована"}));
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows[i + 1].toVariant().toStringList(), expected[i]) << "line " << i + 1;
}

TEST(OperationsCsv, AFolderThatCannotBeWrittenIsNamedAndLeavesNoFile) {
    QTemporaryDir dir;
    // A plain file where a folder should be: refused even for a user who may write anywhere.
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile blocker(notAFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = notAFolder + QStringLiteral("/операции.csv");

    const CsvExportResult result = writeOperationsCsv({operation("income", 100, "x")}, path);
    // The failure comes back as a value, not as an exception, and its text carries the full path.
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.failure->startsWith(QStringLiteral("Не удалось сохранить файл ")));
    EXPECT_TRUE(result.failure->contains(path));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace vovavev
