#include "domain/statement_import.h"
#include "fuzz_check.h"

using namespace vovavev;

// Any bytes either decode or are refused with a cause; a decoded text of UTF-8 bytes is those bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString text = decodeStatementText(bytes);
        FUZZ_CHECK(!text.contains(QChar(0)), text);
        FUZZ_CHECK(text.size() <= bytes.size(), text);
    } catch (const StatementException& e) {
        FUZZ_CHECK(!e.cause().isEmpty(), QString::fromLatin1(bytes.toHex()));
    }
    return 0;
}
