/*
 * Compares bank names and looks up account colours in one fixed table, whose order is also the
 * order of the key list; an added row therefore shows up in the lookups and in that list without
 * further changes.
 */
#include "domain/account.h"

namespace vovavev {

namespace {

struct ColorEntry {
    QLatin1String key;
    quint32 argb;
    const char16_t* name;
};

// The first entry doubles as the fallback for unknown keys.
constexpr ColorEntry colorTable[] = {
    {QLatin1String("green"), 0xFF0F6E56, u"Зелёный"},     {QLatin1String("teal"), 0xFF0E7490, u"Бирюзовый"},
    {QLatin1String("blue"), 0xFF1D4ED8, u"Синий"},        {QLatin1String("indigo"), 0xFF4338CA, u"Индиго"},
    {QLatin1String("purple"), 0xFF7E22CE, u"Фиолетовый"}, {QLatin1String("red"), 0xFFB91C1C, u"Красный"},
    {QLatin1String("orange"), 0xFFC2410C, u"Оранжевый"},  {QLatin1String("gray"), 0xFF52525B, u"Серый"},
};

const ColorEntry& colorEntry(const QString& key) {
    for (const auto& entry : colorTable)
        if (key == entry.key)
            return entry;
    return colorTable[0];
}

} // namespace

bool bankNamesMatch(const QString& a, const QString& b) {
    const QString left = a.trimmed().toLower();
    // The empty check is needed on one side only: when left is not empty, an empty b cannot equal
    // it.
    return !left.isEmpty() && left == b.trimmed().toLower();
}

const QList<QString>& accountColorKeys() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<QString> keys = [] {
        QList<QString> result;
        for (const auto& entry : colorTable)
            result.append(entry.key);
        return result;
    }();
    return keys;
}

quint32 accountColorArgb(const QString& key) {
    return colorEntry(key).argb;
}

QString accountColorName(const QString& key) {
    return QString::fromUtf16(colorEntry(key).name);
}

} // namespace vovavev
