#include "core/input_format.h"
#include "core/money.h"
#include "fuzz_check.h"

#include <QRegularExpression>
#include <cstring>
#include <limits>

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);

    // Whatever parses is shown and read back as the same amount.
    const std::optional<qint64> amount = parseMoney(text);
    if (amount) {
        FUZZ_CHECK(*amount != std::numeric_limits<qint64>::min(), text);
        FUZZ_CHECK(parseMoney(formatMoney(*amount)) == amount, text);
        const QString prefill = formatMoneyInputValue(*amount);
        FUZZ_CHECK(formatMoneyInput(prefill) == prefill, text);
        FUZZ_CHECK(parseMoney(prefill) == amount, text);
        FUZZ_CHECK(moneyTextTooLarge(text) == amountTooLarge(*amount), text);
    }

    // The typing filter gives a text it leaves as it is, and nothing but digits, spaces, one comma and
    // a leading minus.
    if (const std::optional<QString> shown = formatMoneyInput(text)) {
        FUZZ_CHECK(formatMoneyInput(*shown) == shown, text);
        FUZZ_CHECK(shown->count(u',') <= 1, text);
        for (qsizetype i = 0; i < shown->size(); ++i) {
            const QChar c = shown->at(i);
            FUZZ_CHECK((c >= u'0' && c <= u'9') || c == u' ' || c == u',' || (i == 0 && c == QChar(0x2212)),
                       text);
        }
        // What the field shows reads as an amount, unless it is only a sign or a comma.
        static const QRegularExpression digit(QStringLiteral("[0-9]"));
        if (!moneyTextTooLarge(*shown) && shown->contains(digit))
            FUZZ_CHECK(parseMoney(*shown).has_value(), text);
    }

    // Sums hold at the ends of the range.
    if (size >= 16) {
        qint64 a = 0;
        qint64 b = 0;
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + 8, 8);
        const qint64 sum = addMinor(a, b);
        qint64 exact = 0;
        if (!qAddOverflow(a, b, &exact))
            FUZZ_CHECK(sum == exact, text);
        else
            FUZZ_CHECK(sum ==
                           (b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min()),
                       text);
        const QString shown = formatMoney(sum);
        FUZZ_CHECK(sum == std::numeric_limits<qint64>::min() || parseMoney(shown) == sum, text);
    }
    return 0;
}
