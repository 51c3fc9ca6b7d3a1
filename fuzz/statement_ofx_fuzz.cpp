/*
 * Reads the input behind a fixed OFX tag and checks the rows; a StatementException is accepted.
 */
#include "statement_reader.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    try {
        checkImportRows(readOfx(QStringLiteral("<OFX>") + text), text);
    } catch (const StatementException&) {
    }
    return 0;
}
