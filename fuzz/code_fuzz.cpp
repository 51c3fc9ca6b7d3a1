/*
 * Feeds any text to formatCodeInput and aborts unless the result is at most six ASCII digits that
 * a second pass leaves unchanged.
 */
#include "core/input_format.h"
#include "fuzz_check.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);

    const QString code = formatCodeInput(text);
    FUZZ_CHECK(formatCodeInput(code) == code, text);
    FUZZ_CHECK(code.size() <= 6, text);
    for (const QChar c : code)
        FUZZ_CHECK(c >= u'0' && c <= u'9', text);
    // Appending never changes the digits already taken.
    FUZZ_CHECK(formatCodeInput(text + text).startsWith(code), text);
    return 0;
}
