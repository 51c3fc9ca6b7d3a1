/*
 * Checks lower-cased prefix and substring search, and a three-way text comparison, against the
 * results of QString itself. The needle is handed over already lowered while the text keeps its
 * own case, so the matcher has to lower the text as it goes. One test sweeps single code units and
 * counts disagreements, a table pins chosen pairs of text and needle, and the last test compares a
 * list of strings with itself in both orders.
 */
#include "domain/text_match.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace vovavev;

namespace {

// The matching must agree with QString::toLower exactly, unit by unit, over the whole basic plane.
TEST(LowerCasedMatch, AgreesWithToLowerForEveryCodeUnit) {
    int mismatches = 0;
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
        // Half of a surrogate pair is no character by itself, so the sweep leaves these out; whole
        // pairs are covered by the 𐐀 rows of the table below.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue;
        const QString text{QChar(char16_t(unit))};
        const QString lowered = text.toLower();
        if (!lowerCasedStartsWith(text, lowered) ||
            !lowerCasedContains(QString(QChar(u'x') + text + QChar(u'y')), lowered))
            ++mismatches;
    }
    // A single count keeps a broken matcher from printing up to 63,487 separate failures.
    EXPECT_EQ(mismatches, 0);
}

TEST(LowerCasedMatch, FindsAndRefuses) {
    const std::tuple<const char16_t*, const char16_t*, bool, bool> cases[] = {
        // text, lowered needle, contains, starts with
        {u"КОФЕ с собой", u"кофе", true, true},
        {u"Ёлка и ЁЖ", u"ёж", true, false},
        {u"Обед", u"обед ", false, false},
        {u"обе", u"обед", false, false},
        {u"", u"", true, true},
        {u"abc", u"", true, true},
        {u"aaab", u"aab", true, false},
        // Texts that toLower changes in length or by pairs go the long way and still match.
        {u"İstanbul", u"i̇stan", true, true},
        {u"𐐀𐐁 кот", u"𐐨𐐩", true, true},
        {u"𐐀𐐁 кот", u"кот", true, false},
    };
    for (const auto& [text, needle, contains, startsWith] : cases) {
        EXPECT_EQ(lowerCasedContains(QStringView(text), QStringView(needle)), contains)
            << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(lowerCasedStartsWith(QStringView(text), QStringView(needle)), startsWith)
            << QString::fromUtf16(text).toStdString();
    }
}

TEST(CompareText, OrdersAsQString) {
    const QStringList texts{"", "2024-03-09", "2024-03-10", "2024-03-1", "2024-03-10 ", "я", "Я", "a", "ab"};
    for (const auto& a : texts)
        for (const auto& b : texts) {
            // The result must be exactly -1, 0 or 1, not just the right sign: "2024-03-1" is a
            // prefix of "2024-03-10", so it gives -1.
            const int expected = a < b ? -1 : (b < a ? 1 : 0);
            EXPECT_EQ(compareText(a, b), expected) << a.toStdString() << " / " << b.toStdString();
        }
}

} // namespace
