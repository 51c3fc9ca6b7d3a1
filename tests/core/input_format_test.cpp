/*
 * Checks the filters that tidy a field while it is being typed in and the parsers that read the
 * finished text, for money, rates, logins, e-mail addresses and codes. The money and rate filters
 * answer the new field text, or std::nullopt to refuse the edit, and they must let half-typed
 * states pass that are no complete value yet. Parsers are stricter in places, so several tests
 * also run one function's output through another to show that filter, formatter and parser agree.
 */
#include "core/input_format.h"
#include "core/money.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

using Filtered = std::optional<QString>;

// Decodes the literals as UTF-8, so that signs such as ₽ or the minus U+2212 arrive as one
// character each.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

TEST(FormatMoneyInput, TidiesOrRefusesEachEdit) {
    // Here std::nullopt means the edit is refused, while an empty text is a valid field. A lone
    // minus or comma has to pass, since typing −5 or ,5 goes through it. A typed hyphen turns into
    // U+2212 and a dot into a comma. Length is not limited here, as the row of thirty digits
    // shows.
    const std::pair<const char*, Filtered> cases[] = {
        {"", ""},
        {"-", "−"},
        {"−", "−"},
        {"--", std::nullopt},
        {"−-", std::nullopt},
        {"-−5", std::nullopt},
        {"7654321", "7 654 321"},
        {"7 654 321,5", "7 654 321,5"},
        {"7654321,5", "7 654 321,5"},
        {"1 234,5 ₽", "1 234,5"},
        {"1\u00A0234,50", "1 234,50"},
        {"12,", "12,"},
        {"12.", "12,"},
        {",5", ",5"},
        {",", ","},
        {"0007", "0 007"},
        {"-1234", "−1 234"},
        {"₽", ""},
        {"-₽", "−"},
        {"  ", ""},
        {"12,345", std::nullopt},
        {"12,3,", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.2,3", std::nullopt},
        {"12a", std::nullopt},
        {"+5", std::nullopt},
        {"5-", std::nullopt},
        {"1,a", std::nullopt},
        {"１２", std::nullopt},
        {"123456789012345678901234567890", "123 456 789 012 345 678 901 234 567 890"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(formatMoneyInput(utf8(text)), expected) << text;
}

TEST(FormatMoneyInput, TypingKeyByKeyGroupsAsItGoes) {
    QString field;
    // Each result becomes the base for the next key, so the filter must regroup its own output: 7
    // 654 followed by 3 has to become 76 543.
    for (const QChar key : QStringLiteral("7654321,5")) {
        const auto next = formatMoneyInput(field + key);
        // Must stop here on a refusal, because next is dereferenced right after.
        ASSERT_TRUE(next.has_value()) << field.toStdString();
        field = *next;
    }
    EXPECT_EQ(field, "7 654 321,5");
    // Amounts are in minor units and a single decimal digit counts as tens, so 7 654 321,5 gives
    // 765432150.
    EXPECT_EQ(parseMoney(field), 765432150);
    EXPECT_EQ(formatMoneyInput(field + "0"), "7 654 321,50");
    EXPECT_EQ(formatMoneyInput("7 654 321,50" + QStringLiteral("1")), std::nullopt);
    EXPECT_EQ(formatMoneyInput("7 654 321,50" + QStringLiteral(",")), std::nullopt);
}

TEST(TypingFilters, PastedLineFeedsTabsAndInvisibleMarksAreDropped) {
    // What a copied spreadsheet cell or web page brings along with the number.
    const std::pair<const char*, Filtered> money[] = {
        {"1500\n", "1 500"},      {"1500\r\n", "1 500"}, {"\t1\u2009500,50\n", "1 500,50"}, {"1\n5", "15"},
        {"\uFEFF-12,5", "−12,5"}, {"1\x01", "1"},        {"1\n,5\n,5", std::nullopt},
    };
    // Dropping characters does not loosen the other rules: 1\n5 joins to 15, but the last row
    // still holds two commas after its line feeds are gone and is refused.
    for (const auto& [text, expected] : money) {
        EXPECT_EQ(formatMoneyInput(utf8(text)), expected) << text;
        // The filter must leave its own output alone, or a field would keep changing each time it
        // is filtered again.
        if (expected) {
            EXPECT_EQ(formatMoneyInput(*expected), expected) << "twice: " << text;
        }
    }
    const std::pair<const char*, Filtered> rates[] = {
        {"12,5\n", "12,5"},
        {"1\n,5", "1,5"},
        {"\t100 %\r\n", "100"},
    };
    for (const auto& [text, expected] : rates)
        EXPECT_EQ(formatRateInput(utf8(text)), expected) << text;
    // The parser does not drop the inner line feed the way formatRateInput does, so pasted text
    // has to pass the filter before it is parsed.
    EXPECT_EQ(parseRateBps("1\n,5"), std::nullopt);
    // The literal is split because a \x escape takes in as many hex digits as follow: joined up,
    // \x01b would be the single character 0x1B.
    EXPECT_EQ(formatEmailInput(utf8("a\x01"
                                    "b@c\u200B.d")),
              "ab@c.d");
}

TEST(FormatMoneyInputValue, IsTheAmountWithoutItsSign) {
    // What is left out is the currency sign; the minus stays. Both decimals are written even when
    // zero, so 5 minor units give 0,05.
    const std::pair<qint64, const char*> cases[] = {
        {-123450, "−1 234,50"},
        {0, "0,00"},
        {5, "0,05"},
        {100000, "1 000,00"},
    };
    for (const auto& [amount, expected] : cases) {
        EXPECT_EQ(formatMoneyInputValue(amount), utf8(expected)) << amount;
        // What pre-fills a field passes the field's own filter unchanged and reads back as the amount.
        EXPECT_EQ(formatMoneyInput(formatMoneyInputValue(amount)), utf8(expected)) << amount;
        EXPECT_EQ(parseMoney(formatMoneyInputValue(amount)), amount) << amount;
    }
}

TEST(FormatRateInput, KeepsRatesUpToOneHundredPercent) {
    // The cap depends on the digits after the comma: 100,00 passes and 100,01 does not. The whole
    // part is also judged by its digits, so 0100 is refused although it equals 100, while 099
    // passes.
    const std::pair<const char*, Filtered> cases[] = {
        {"", ""},
        {"12", "12"},
        {"12,5", "12,5"},
        {"12.5", "12,5"},
        {"12,55", "12,55"},
        {"12,", "12,"},
        {",5", ",5"},
        {"099", "099"},
        {"0", "0"},
        {"12 %", "12"},
        {"100", "100"},
        {"100,", "100,"},
        {"100,0", "100,0"},
        {"100,00", "100,00"},
        {"100,5", std::nullopt},
        {"100,01", std::nullopt},
        {"101", std::nullopt},
        {"1000", std::nullopt},
        {"0100", std::nullopt},
        {"12,555", std::nullopt},
        {"1,2,3", std::nullopt},
        {"-5", std::nullopt},
        {"5a", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(formatRateInput(utf8(text)), expected) << text;
}

TEST(ParseRateBps, ReadsBasisPoints) {
    // A rate is held in hundredths of a percent: 12,5 is 12 * 100 + 50 = 1250. The filter lets ,5
    // stand while typing, but here it is no rate. Leading zeros are harmless, and a number too
    // long for the range is refused instead of wrapping.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"12,5", 1250},
        {"7", 700},
        {"0,05", 5},
        {"100", 10000},
        {"12%", 1200},
        {" 12.5 % ", 1250},
        {"099", 9900},
        {"12,", 1200},
        {"0", 0},
        {"0000000000000000000000012", 1200},
        {"100,01", std::nullopt},
        {"101", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {",5", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
        {"1,234", std::nullopt},
        {"1,2,3", std::nullopt},
        {"-1", std::nullopt},
        {"1a", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseRateBps(utf8(text)), expected) << text;
}

TEST(RateField, AcceptableWhenEmptyOrARate) {
    // A blank field passes although parseRateBps finds no rate in it, so acceptable does not mean
    // there is a value to read.
    EXPECT_TRUE(rateFieldIsAcceptable(""));
    EXPECT_TRUE(rateFieldIsAcceptable("   "));
    EXPECT_TRUE(rateFieldIsAcceptable("12,5"));
    EXPECT_FALSE(rateFieldIsAcceptable(","));
    EXPECT_FALSE(rateFieldIsAcceptable("100,5"));
}

TEST(FormatRate, TwoDecimalsAndPercent) {
    const std::pair<qint64, const char*> cases[] = {
        {1250, "12,50 %"}, {5, "0,05 %"}, {10000, "100,00 %"}, {0, "0,00 %"}, {700, "7,00 %"},
    };
    for (const auto& [bps, expected] : cases) {
        EXPECT_EQ(formatRate(bps), utf8(expected)) << bps;
        // Works only as long as the parser accepts the blank and percent sign that formatRate
        // appends.
        EXPECT_EQ(parseRateBps(formatRate(bps)), bps) << bps;
    }
}

TEST(Login, CleaningKeepsLatinLettersAndDigits) {
    // The limit of twelve counts the characters kept, not those typed: the row with hyphens yields
    // twelve letters from a to l. Letters and digits outside ASCII are dropped, and so are both
    // halves of an emoji.
    const std::pair<const char*, const char*> cases[] = {
        {" User_01x ", "user01x"},
        {"Логин abc", "abc"},
        {"ABCdef123", "abcdef123"},
        {"abcdefghijklmnopqrst", "abcdefghijkl"},
        {"a-b-c-d-e-f-g-h-i-j-k-l-m-n", "abcdefghijkl"},
        {"😀abc😀def", "abcdef"},
        {"İstanbul", "stanbul"}, // lower-cases to two characters, so not a login letter
        {"１２３abc", "abc"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(formatLoginInput(utf8(text)), utf8(expected)) << text;
}

TEST(Login, NormalizedOnlyWhenSixToTwelve) {
    // Cleaning comes first and the length is judged afterwards: twenty letters are cut to twelve
    // and accepted, whereas abc12 has only five characters and is refused.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {" User_01x ", "user01x"},      {"abc12", std::nullopt},
        {"abc123", "abc123"},           {"abcdefghijklmnopqrst", "abcdefghijkl"},
        {"Пользователь", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalizeLogin(utf8(text)), expected) << text;
}

TEST(Email, CleaningDropsBlanksAndCapitals) {
    EXPECT_EQ(formatEmailInput(" User @Example.COM\t\n"), "user@example.com");
    EXPECT_EQ(formatEmailInput(QString(250, u'a')), QString(200, u'a'));
    // Cutting never leaves half of a character outside the basic plane.
    const QString emoji = utf8("😀");
    // The emoji takes two UTF-16 units. After 199 letters it would end at 201, past the limit of
    // 200, and is dropped whole; after 198 it fits exactly and only the b is lost.
    const QString cut = formatEmailInput(QString(199, u'a') + emoji);
    EXPECT_EQ(cut, QString(199, u'a'));
    EXPECT_EQ(formatEmailInput(QString(198, u'a') + emoji + "b"), QString(198, u'a') + emoji);
}

TEST(Email, NormalizedWhenShapedLikeAnAddress) {
    const QString local64(64, u'a');
    // Needs exactly one @ with text before it, and a dot in the domain that is neither its first
    // nor its last character. Overlong addresses and blanks inside are refused here, while
    // formatEmailInput cuts or drops them. The suffix @exa.com has 8 characters, so 192 letters
    // make exactly 200.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {" User@Example.COM ", "user@example.com"},
        {"a@b.c", "a@b.c"},
        {"user@example", std::nullopt},
        {"user@@example.com", std::nullopt},
        {"us@er@example.com", std::nullopt},
        {"user example@example.com", std::nullopt},
        {"@example.com", std::nullopt},
        {"user@.com", std::nullopt},
        {"user@example.", std::nullopt},
        {"", std::nullopt},
        {QString(192, u'a') + "@exa.com", QString(192, u'a') + "@exa.com"}, // 200 characters
        {QString(193, u'a') + "@exa.com", std::nullopt},                    // 201 characters
        // Blanks beyond ASCII inside the address; around it they are trimmed like any other.
        {"us\u00A0er@example.com", std::nullopt},
        {"user@exa\u2003mple.com", std::nullopt},
        {"user@example.\u3000com", std::nullopt},
        {"user@example.com\u2028x", std::nullopt},
        {"user@exam\nple.com", std::nullopt},
        {"\u00A0user@example.com\u3000", "user@example.com"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalizeEmail(text), expected) << text.toStdString();
}

TEST(Code, KeepsTheFirstSixDigits) {
    // Separators are skipped before counting, and digits beyond the sixth are ignored. Fewer than
    // six are returned as they are, so a result need not be a complete code.
    EXPECT_EQ(formatCodeInput("90-21 47 38 55"), "902147");
    EXPECT_EQ(formatCodeInput("12a3"), "123");
    EXPECT_EQ(formatCodeInput("١٢٣"), "");
    EXPECT_EQ(formatCodeInput(""), "");
}

} // namespace
