// The peak memory of reading one statement file, as a multiple of its size: the file is read, decoded and
// mapped to rows as the import page does it, and the process's VmHWM printed. Each shape runs in a child
// process of its own, so that one shape's peak does not hide the next one's.
//   vovavev_import_memory [MB]      (16 by default)
#include "data/statement_file.h"
#include "domain/statement_import.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vovavev;

// Gives this process's highest resident memory so far in kB, or -1 when the status file can't be
// opened or has no such line. For "VmHWM:   51200 kB" it cuts the six characters of the key, trims
// the rest and keeps 51200.
qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

struct Shape {
    const char* name;
    QByteArray head;
    QByteArray item; // "#" is the item's number: texts that differ on every row
    QByteArray tail;
};

// The reading stays alive while CSV rows are mapped from its table, so the peak covers both at
// once. Other formats have their rows in the reading already. The text ends without a newline
// because main finishes the line.
void readAll(const QString& path) {
    const StatementReading reading = readStatement(readStatementFile(path));
    qsizetype rows = reading.rows.size();
    if (reading.format == StatementFormat::csv)
        rows = mapCsvRows(reading.table, guessCsvMapping(reading.table.header)).size();
    std::printf("%lld rows, ", static_cast<long long>(rows));
}

} // namespace

int main(int argc, char** argv) {
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 16;
    const qint64 size = std::min(megabytes * 1024 * 1024, statementFileLimit);
    const Shape shapes[] = {
        {"csv rows", "Дата;Сумма;Описание\n", "01.03.2024;-350,00;Кофе в кафе\n", ""},
        {"csv bank rows",
         "Дата операции;Дата платежа;Номер карты;Статус;Сумма операции;Валюта операции;Сумма платежа;"
         "Валюта платежа;Категория;MCC;Описание\n",
         "01.03.2024 12:34:56;02.03.2024;*1234;OK;-350,00;RUB;-350,00;RUB;Рестораны;5814;Кофейня «Зерно»\n",
         ""},
        {"csv latin bank rows", "Date,Description,Amount,Currency\n",
         "2024-03-01,\"CARD PAYMENT TO COFFEE SHOP 1234, LONDON\",-3.50,GBP\n", ""},
        {"csv 3-byte rows", "Дата;Сумма\n", "1;\n", ""},
        {"csv empty rows", "Дата;Сумма\n", ";;\n", ""},
        {"qif empty entries", "!Type:Bank\n", "^\n", ""},
        {"qif entries", "!Type:Bank\n", "D03/01/2024\nT-12.50\nPCoffee\n^\n", ""},
        {"ofx empty transactions", "<OFX><BANKTRANLIST>", "<STMTTRN></STMTTRN>", "</BANKTRANLIST></OFX>"},
        {"ofx transactions", "<OFX><CURDEF>RUB<BANKTRANLIST>",
         "<STMTTRN><DTPOSTED>20240301<TRNAMT>-12.50<FITID>1234567<NAME>Coffee</STMTTRN>",
         "</BANKTRANLIST></OFX>"},
        {"csv different rows", "Дата;Сумма;Описание\n", "01.03.2024;-350,00;Кофе в кафе #\n", ""},
        {"ofx different ids", "<OFX><CURDEF>RUB<BANKTRANLIST>",
         "<STMTTRN><DTPOSTED>20240301<TRNAMT>-12.50<FITID>#<NAME>Coffee #</STMTTRN>",
         "</BANKTRANLIST></OFX>"},
    };
    QTemporaryDir dir;
    for (const Shape& shape : shapes) {
        const QString path = dir.filePath(QStringLiteral("statement"));
        {
            // The inner block frees this buffer and closes the file before the fork, so the child
            // reads a complete file and doesn't start with the buffer in use.
            QByteArray bytes = shape.head;
            bytes.reserve(size);
            for (qint64 number = 1;; ++number) {
                QByteArray item = shape.item;
                item.replace('#', QByteArray::number(number));
                // Checked for each item because numbered items grow with their digits. The file
                // never passes the size: with 16777216 bytes, a 20-byte head and 3-byte items,
                // 5592398 items fit and 2 bytes stay unused.
                if (bytes.size() + item.size() + shape.tail.size() > size)
                    break;
                bytes += item;
            }
            bytes += shape.tail;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        // Text left in the buffer would be copied by the fork and printed by both processes.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const qint64 before = peakKb();
            try {
                readAll(path);
            } catch (const StatementException& e) {
                std::printf("refused (%s), ", e.cause().toUtf8().constData());
            }
            const qint64 peak = peakKb();
            // The ratio leaves out what the child held at the start: from 20480 kB to 86016 kB is
            // 64 MB more, which is 4.0x for a 16 MB file.
            std::printf("%-24s peak %lld MB over %lld MB at the start: %.1fx the file\n", shape.name,
                        static_cast<long long>(peak / 1024), static_cast<long long>(before / 1024),
                        double(peak - before) * 1024 / double(size));
            std::fflush(stdout);
            // Skips destructors, so the child doesn't remove the temporary folder the parent still
            // needs. It skips the flush of stdout too, hence the explicit one before it.
            _exit(0);
        }
        int status = 0;
        // The next shape overwrites the same path, so the child must be done with it first.
        waitpid(child, &status, 0);
    }
    return 0;
}
