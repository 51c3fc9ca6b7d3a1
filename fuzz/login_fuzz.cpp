/*
 * Checks that the login typing filter and normalizeLogin are each stable on their own output.
 */
#include "core/input_format.h"
#include "fuzz_check.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);

    const QString cleaned = formatLoginInput(text);
    FUZZ_CHECK(formatLoginInput(cleaned) == cleaned, text);
    FUZZ_CHECK(cleaned.size() <= 12, text);
    for (const QChar c : cleaned)
        FUZZ_CHECK((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'), text);
    if (const std::optional<QString> login = normalizeLogin(text)) {
        FUZZ_CHECK(normalizeLogin(*login) == login, text);
        // Only a normalized login has the lower bound of six; the filter's output may be shorter,
        // even empty.
        FUZZ_CHECK(login->size() >= 6 && login->size() <= 12, text);
    }
    return 0;
}
