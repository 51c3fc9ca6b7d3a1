/*
 * Checks money as whole minor units in a qint64: writing it with grouping and currency, reading
 * typed text back, and adding without overflow. The tables lean on the ends of the 64-bit range,
 * where negating or multiplying carelessly would wrap into a plausible but wrong amount. Parsing
 * answers std::nullopt for bad and oversized text alike, so separate functions tell the two apart
 * for the user's message.
 */
#include "core/money.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vovavev;

namespace {

struct FormatCase {
    // In minor units, so 100 is one whole unit.
    qint64 amount;
    const char* expected;
};

TEST(FormatMoney, GroupsWholePartAndWritesTwoDecimals) {
    // The lowest qint64 has no positive counterpart in the type, so its digits cannot be had by
    // simply negating it. Grouping begins at 100000, which is 1 000,00.
    const FormatCase cases[] = {
        {0, "0,00 ₽"},
        {1, "0,01 ₽"},
        {5, "0,05 ₽"},
        {-1, "−0,01 ₽"},
        {-5, "−0,05 ₽"},
        {100, "1,00 ₽"},
        {99999, "999,99 ₽"},
        {100000, "1 000,00 ₽"},
        {99999999, "999 999,99 ₽"},
        {987654321, "9 876 543,21 ₽"},
        {-123456789, "−1 234 567,89 ₽"},
        {std::numeric_limits<qint64>::max(), "92 233 720 368 547 758,07 ₽"},
        {std::numeric_limits<qint64>::min(), "−92 233 720 368 547 758,08 ₽"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(c.amount), QString::fromUtf8(c.expected)) << c.amount;
}

TEST(FormatMoney, NegativeUsesTheMinusSignNotAHyphen) {
    // The whole part of -5 is 0 and carries no sign, so the minus has to come from the amount
    // itself.
    const QString text = formatMoney(-5);
    EXPECT_EQ(text.at(0), QChar(0x2212));
    EXPECT_FALSE(text.contains(u'-'));
}

TEST(FormatMoney, SignAndCode) {
    // The sign follows after a blank even when it is empty, which explains the trailing blank; a
    // code, if given, comes after another one.
    EXPECT_EQ(formatMoney(100000, ""), "1 000,00 ");
    EXPECT_EQ(formatMoney(100000, "$"), "1 000,00 $");
    EXPECT_EQ(formatMoney(-250, "kr", QStringLiteral("SEK")), "−2,50 kr SEK");
}

TEST(GroupDigits, SpacesEveryThreeFromTheRight) {
    // Works on text and keeps leading zeros: 007654 is grouped from the right to 007 654.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"7", "7"},
        {"765", "765"},
        {"7654", "7 654"},
        {"007654", "007 654"},
        {"7654321", "7 654 321"},
        {"123456", "123 456"},
    };
    for (const auto& [digits, expected] : cases)
        EXPECT_EQ(groupDigits(digits), expected) << digits;
}

TEST(Currencies, TableOrderAndLookup) {
    const auto& table = appCurrencies();
    // Has to stop the test on failure, because first() and last() below must not be called on an
    // empty list.
    ASSERT_EQ(table.size(), 27);
    EXPECT_EQ(table.first(), (AppCurrency{"RUB", "₽", "Российский рубль"}));
    EXPECT_EQ(table.last(), (AppCurrency{"KRW", "₩", "Вона"}));
    QStringList codes;
    for (const auto& currency : table)
        codes << currency.code;
    // removeDuplicates returns how many entries it removed, so 0 proves the codes unique.
    EXPECT_EQ(codes.removeDuplicates(), 0);

    EXPECT_EQ(currencyByCode("JPY").name, "Японская иена");
    // Lookup is case-sensitive, and an unknown code falls back to the rouble instead of failing.
    EXPECT_EQ(currencyByCode("usd").code, "RUB");
    EXPECT_EQ(currencyByCode("").code, "RUB");
    EXPECT_EQ(currencyByCode("XXX").code, "RUB");
}

TEST(Currencies, OnlyYenAndKronaSignsAreShared) {
    // Collects each shared sign once in table order, so the comparison below also depends on the
    // yen coming before the krona.
    QStringList shared;
    for (const auto& currency : appCurrencies())
        if (currencySignIsShared(currency.sign) && !shared.contains(currency.sign))
            shared << currency.sign;
    EXPECT_EQ(shared, (QStringList{"¥", "kr"}));
    EXPECT_FALSE(currencySignIsShared("€"));
    EXPECT_FALSE(currencySignIsShared("?"));
}

TEST(FormatAccountMoney, AddsTheCodeOnlyForSharedSigns) {
    // SEK and NOK both use kr and need the code to be told apart. In the AED row the letters are
    // the currency's own sign, not an added code. Unknown codes end up as roubles.
    const std::pair<const char*, const char*> cases[] = {
        {"USD", "1 000,00 $"},      {"RUB", "1 000,00 ₽"},   {"SEK", "1 000,00 kr SEK"},
        {"NOK", "1 000,00 kr NOK"}, {"JPY", "1 000,00 ¥ JPY"}, {"CNY", "1 000,00 ¥ CNY"},
        {"usd", "1 000,00 ₽"},    {"ZZZ", "1 000,00 ₽"},   {"AED", "1 000,00 AED"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(formatAccountMoney(100000, code), QString::fromUtf8(expected)) << code;
}

// An empty expected value means the text is refused, which differs from an amount of 0.
struct ParseCase {
    const char* text;
    std::optional<qint64> expected;
};

TEST(ParseMoney, AcceptsTypedForms) {
    // One decimal digit counts as tens, so 2718.5 is 271850. Blanks between digits are ignored
    // wherever they stand, which makes 1 2 3 the amount 123,00.
    const ParseCase cases[] = {
        {"7 654,32", 765432},
        {"2718.5", 271850},
        {",5", 50},
        {"12,", 1200},
        {"−12", -1200},
        {"-12", -1200},
        {"- 5", -500},
        {"100 ₽", 10000},
        {"₽100", 10000},
        {"  1\u00A0234,56  ", 123456},
        {"0", 0},
        {"-0", 0},
        {"007", 700},
        {"0,07", 7},
        {"1 2 3", 12300},
        {",", 0}, // both parts empty: zero, which the amount checks refuse later
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMoney(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ParseMoney, RefusesWhatIsNoAmount) {
    // A dot is a decimal separator and not a grouping mark, so 1.234,56 has two separators and is
    // refused. A lone minus is no amount, although a lone comma reads as zero.
    const char* cases[] = {
        "",    "   ", "₽", "-",    "−",    "- ₽", "1,234", "1.2.3", "1.234,56", "+5", "12a",
        "a12", "--5", "−-5", "1,2a", "1,-5", "1e5",   "١٢",    "１２",  "0x10",     "5-", "12,5 руб",
    };
    for (const char* text : cases)
        EXPECT_EQ(parseMoney(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(ParseMoney, ALineFeedOrOtherControlInsideIsNoDigit) {
    // '\n' - '0' is -38: a pattern that matched before a final line feed let it into the digit loop.
    for (const char* text : {"3\n.1", "3\n,1", "1\n5", "15\r\n,50", "1,5\n0", "1\t5", "1\u20000"})
        EXPECT_EQ(parseMoney(QString::fromUtf8(text)), std::nullopt) << text;
    // Around the amount a line feed is a blank like any other.
    EXPECT_EQ(parseMoney(QStringLiteral("1500\n")), 150000);
}

TEST(ParseMoney, RefusesValuesOutsideTheRangeInsteadOfWrapping) {
    const qint64 max = std::numeric_limits<qint64>::max();
    // The accepted range is symmetric: -92233720368547758,08 would fit a qint64 but is refused
    // like its positive twin. Leading zeros do not count towards the size.
    const ParseCase cases[] = {
        {"92233720368547758,07", max},
        {"-92233720368547758,07", -max},
        {"92233720368547758,08", std::nullopt},
        {"-92233720368547758,08", std::nullopt},
        {"92233720368547759", std::nullopt},
        {"184467440737095516,16", std::nullopt}, // 2^64 minor units would wrap to 0
        {"99999999999999999999999999", std::nullopt},
        {"0000000000000000000000000001", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMoney(c.text), c.expected) << c.text;
}

TEST(MoneyTextTooLarge, AboveTheCapOrBeyondSixtyFourBits) {
    // The cap of 10^15 applies to both signs. Text that is no number is not too large, so
    // parseMoney's std::nullopt alone cannot decide this: it gives the same answer for 12a and for
    // twenty digits.
    const std::pair<const char*, bool> cases[] = {
        {"10 000 000 000 000", false}, // 10^15 minor units, the largest amount that may be entered
        {"-10000000000000", false},
        {"10000000000000,01", true},
        {"−10000000000000,01", true},
        {"92233720368547758,07", true},
        {"12345678901234567890", true}, // twenty digits do not even fit 64 bits
        {"", false},
        {"12a", false},
        {"1,234", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(moneyTextTooLarge(QString::fromUtf8(text)), expected) << text;
}

TEST(PositiveAmountRefusal, SaysTooLargeBeforeMissing) {
    const QString missing = QStringLiteral("Укажите сумму больше нуля");
    // Here std::nullopt means the amount is accepted. Size has to be checked first, since twenty
    // digits don't parse and would otherwise be reported as a missing amount.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"0,01", std::nullopt},
        {" 2 500 ", std::nullopt},
        {"10 000 000 000 000", std::nullopt},
        {"", missing},
        {"0", missing},
        {"-5", missing},
        {"12a", missing},
        {"10000000000000,01", kAmountTooLargeMessage},
        {"12345678901234567890", kAmountTooLargeMessage},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(positiveAmountRefusal(QString::fromUtf8(text)), expected) << text;
}

TEST(AddMinor, HoldsAtTheEndsOfTheRange) {
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    EXPECT_EQ(addMinor(2, 3), 5);
    // Sums stop at the end of the range, because signed overflow is undefined behaviour in C++.
    // The sum of max and min is -1 and needs no clamping.
    EXPECT_EQ(addMinor(max, 1), max);
    EXPECT_EQ(addMinor(min, -1), min);
    EXPECT_EQ(addMinor(max, min), -1);
    EXPECT_EQ(subtractMinor(min, 1), min);
    // Subtracting cannot be done by adding the negated value, as min cannot be negated. The true
    // result is 2^63, one above max, so it is held at max.
    EXPECT_EQ(subtractMinor(0, min), max);
    EXPECT_EQ(subtractMinor(5, 7), -2);
}

TEST(ParseMoney, ReadsBackWhatFormatMoneyWrites) {
    // The round trip covers the currency sign and U+2212 that formatMoney writes. The lowest
    // qint64 is left out because parseMoney refuses its size.
    for (const qint64 amount : {qint64(0), qint64(5), qint64(-5), qint64(765432), qint64(-987654321),
                                std::numeric_limits<qint64>::max()}) {
        EXPECT_EQ(parseMoney(formatMoney(amount)), amount) << amount;
    }
}

} // namespace
