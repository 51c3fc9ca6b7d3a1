#include "domain/text_match.h"

namespace vovavev {

namespace {

// U+0130 lower-cases to two code units, and surrogate halves only make sense in pairs; a text holding
// either is lower-cased as a whole instead.
bool needsWholeText(char16_t unit) {
    return unit == 0x0130 || (unit >= 0xD800 && unit <= 0xDFFF);
}

// The lower case of one code unit, as QString::toLower gives it for every unit outside needsWholeText.
inline char16_t lowerUnit(char16_t unit) {
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
    if (unit >= 0x0410 && unit <= 0x042F) // А..Я
        return char16_t(unit + 0x20);
    if (unit >= 0x0430 && unit <= 0x045F) // а..я, ѐ..џ
        return unit;
    if (unit >= 0x0400 && unit <= 0x040F) // Ѐ..Џ, Ё among them
        return char16_t(unit + 0x50);
    return char16_t(QChar::toLower(char32_t(unit)));
}

bool hasUnusualUnits(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0130 && needsWholeText(c.unicode()))
            return true;
    return false;
}

bool matchesAt(const char16_t* text, QStringView lowered) {
    for (qsizetype k = 0; k < lowered.size(); ++k)
        if (lowerUnit(text[k]) != lowered[k].unicode())
            return false;
    return true;
}

} // namespace

bool lowerCasedContains(QStringView text, QStringView lowered) {
    if (lowered.isEmpty())
        return true;
    if (hasUnusualUnits(text))
        return text.toString().toLower().contains(lowered);
    const char16_t* units = text.utf16();
    const char16_t first = lowered[0].unicode();
    const qsizetype last = text.size() - lowered.size();
    for (qsizetype i = 0; i <= last; ++i)
        if (lowerUnit(units[i]) == first && matchesAt(units + i + 1, lowered.sliced(1)))
            return true;
    return false;
}

bool lowerCasedStartsWith(QStringView text, QStringView lowered) {
    if (hasUnusualUnits(text))
        return text.toString().toLower().startsWith(lowered);
    return text.size() >= lowered.size() && matchesAt(text.utf16(), lowered);
}

} // namespace vovavev
