/*
 * Parses the input as a CSV table, checks its shape, then maps its rows with the guessed mapping
 * and with chosen ones, handing the results to checkImportRows(). A StatementException counts as
 * an accepted refusal.
 */
#include "statement_reader.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    try {
        const CsvTable table = readCsvTable(text);
        FUZZ_CHECK(table.rowEnds.size() == table.lines.size(), text);
        for (qsizetype r = 0; r < table.rowCount(); ++r)
            FUZZ_CHECK(table.fieldCount(r) >= 1 && table.fieldCount(r) <= 512, text);
        const CsvMapping mapping = guessCsvMapping(table.header);
        try {
            checkImportRows(mapCsvRows(table, mapping), text);
        } catch (const StatementException&) {
        }
        // Every column as the day and the next as the amount: the mapping the user may choose.
        for (int day = 0; day < int(table.header.size()) && day < 8; ++day) {
            CsvMapping chosen;
            chosen.day = day;
            // The last column wraps to the first: with three columns, day 2 takes amount 0.
            chosen.amount = (day + 1) % int(table.header.size());
            checkImportRows(mapCsvRows(table, chosen), text);
        }
    } catch (const StatementException&) {
    }
    return 0;
}
