/*
 * Checks that a parsed rate survives formatting and parsing, and that the typing filter is stable
 * on its own output.
 */
#include "core/input_format.h"
#include "fuzz_check.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);

    if (const std::optional<qint64> rate = parseRateBps(text)) {
        // Rates are whole basis points, so 10000 is 100 % and 250 would be 2.5 %.
        FUZZ_CHECK(*rate >= 0 && *rate <= 10000, text);
        FUZZ_CHECK(parseRateBps(formatRate(*rate)) == rate, text);
        FUZZ_CHECK(rateFieldIsAcceptable(text), text);
    }
    if (const std::optional<QString> shown = formatRateInput(text)) {
        FUZZ_CHECK(formatRateInput(*shown) == shown, text);
        // A rate field never holds more than 100 %.
        if (const auto rate = parseRateBps(*shown))
            FUZZ_CHECK(*rate <= 10000, text);
    }
    return 0;
}
