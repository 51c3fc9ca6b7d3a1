/*
 * Runs one text through the typing filter and through the stricter normalizeEmail, then checks
 * that each is stable on its own output and that the two agree.
 */
#include "core/input_format.h"
#include "fuzz_check.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);

    const QString cleaned = formatEmailInput(text);
    FUZZ_CHECK(formatEmailInput(cleaned) == cleaned, text);
    FUZZ_CHECK(cleaned.size() <= 200, text);
    for (const QChar c : cleaned)
        FUZZ_CHECK(!c.isSpace() && c.category() != QChar::Other_Control, text);
    if (const std::optional<QString> email = normalizeEmail(text)) {
        // Both sides compare as optionals, so refusing its own output fails too.
        FUZZ_CHECK(normalizeEmail(*email) == email, text);
        FUZZ_CHECK(email->count(u'@') == 1, text);
        // What normalizeEmail accepts the typing filter leaves as it is.
        FUZZ_CHECK(formatEmailInput(*email) == *email, text);
    }
    return 0;
}
