/*
 * Turns the icon keys of categories into glyph and display names through one fixed table, and
 * supplies the starter categories and the sorting rule for categories. Both icon lookups go
 * through the same search, so an unknown key gets the glyph and the name of the same fallback
 * entry. The two lists are built on first use and then shared by reference.
 */
#include "domain/category.h"

namespace vovavev {

namespace {

struct IconEntry {
    QLatin1String key;
    QLatin1String glyph; // Material Icons ligature name
    const char16_t* name;
};

// The first entry doubles as the fallback for unknown keys.
constexpr IconEntry iconTable[] = {
    {QLatin1String("tag"), QLatin1String("local_offer"), u"Метка"},
    {QLatin1String("cart"), QLatin1String("shopping_cart"), u"Корзина"},
    {QLatin1String("home"), QLatin1String("home"), u"Дом"},
    {QLatin1String("car"), QLatin1String("directions_car"), u"Машина"},
    {QLatin1String("health"), QLatin1String("favorite_border"), u"Здоровье"},
    {QLatin1String("gift"), QLatin1String("card_giftcard"), u"Подарок"},
    {QLatin1String("food"), QLatin1String("restaurant"), u"Еда"},
    {QLatin1String("bus"), QLatin1String("directions_bus"), u"Транспорт"},
    {QLatin1String("wallet"), QLatin1String("account_balance_wallet"), u"Кошелёк"},
    {QLatin1String("percent"), QLatin1String("percent"), u"Проценты"},
};

// Keys must match exactly, case included; an empty or unknown key ends at the "tag" entry. The
// reference points into the constant table and stays valid for the whole run.
const IconEntry& iconEntry(const QString& key) {
    for (const auto& entry : iconTable)
        if (key == entry.key)
            return entry;
    return iconTable[0];
}

} // namespace

const QList<QString>& categoryIconKeys() {
    // The initialisation of a local static runs once, even with several threads calling. The keys
    // keep the order of the table, so reordering its rows reorders this list too.
    static const QList<QString> keys = [] {
        QList<QString> result;
        for (const auto& entry : iconTable)
            result.append(entry.key);
        return result;
    }();
    return keys;
}

QString categoryIconOf(const QString& key) {
    return iconEntry(key).glyph;
}

QString categoryIconName(const QString& key) {
    // Without a length, fromUtf16 reads up to the terminating zero, which the table's literals
    // have.
    return QString::fromUtf16(iconEntry(key).name);
}

const QList<StarterCategory>& starterCategories() {
    static const QList<StarterCategory> set = [] {
        const QString expense = category_kind::expense;
        const QString income = category_kind::income;
        // The icons are keys of iconTable, not glyph names; a key missing there would show the
        // fallback. A name alone does not identify an entry: "Подарки" stands here once as expense
        // and once as income.
        return QList<StarterCategory>{
            {QStringLiteral("Продукты"), expense, QStringLiteral("cart"), QStringLiteral("green")},
            {QStringLiteral("Кафе"), expense, QStringLiteral("food"), QStringLiteral("orange")},
            {QStringLiteral("Транспорт"), expense, QStringLiteral("bus"), QStringLiteral("blue")},
            {QStringLiteral("Жильё"), expense, QStringLiteral("home"), QStringLiteral("indigo")},
            {QStringLiteral("Связь"), expense, QStringLiteral("tag"), QStringLiteral("teal")},
            {QStringLiteral("Здоровье"), expense, QStringLiteral("health"), QStringLiteral("red")},
            {QStringLiteral("Одежда"), expense, QStringLiteral("tag"), QStringLiteral("purple")},
            {QStringLiteral("Развлечения"), expense, QStringLiteral("tag"), QStringLiteral("orange")},
            {QStringLiteral("Подарки"), expense, QStringLiteral("gift"), QStringLiteral("purple")},
            {QStringLiteral("Зарплата"), income, QStringLiteral("wallet"), QStringLiteral("green")},
            {QStringLiteral("Подработка"), income, QStringLiteral("wallet"), QStringLiteral("teal")},
            {QStringLiteral("Проценты"), income, QStringLiteral("percent"), QStringLiteral("blue")},
            {QStringLiteral("Подарки"), income, QStringLiteral("gift"), QStringLiteral("purple")},
        };
    }();
    return set;
}

// The name matters only at equal sortOrder, and the id only at equal names too, so categories with
// distinct ids never tie.
bool categoryLess(const Category& a, const Category& b) {
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    if (const int byName = QString::compare(a.name, b.name); byName != 0)
        return byName < 0;
    return a.id < b.id;
}

} // namespace vovavev
