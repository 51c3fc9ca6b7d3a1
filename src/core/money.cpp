/*
 * Converts amounts between 64-bit counts of hundredths and the texts people read and type, and
 * adds and subtracts them without wrapping. Output goes through formatMoney(), to which
 * formatAccountMoney() supplies a sign from the currency table. Input goes through
 * parseMoneyText(), whose overflow flag lets moneyTextTooLarge() recognise an amount that
 * parseMoney() reports merely as none. positiveAmountRefusal() combines the two into a message for
 * the user.
 */
#include "core/money.h"

#include <QRegularExpression>
#include <QtNumeric>
#include <limits>

namespace vovavev {

namespace {

const QString kMinusSign = QStringLiteral("\u2212");
const QString kRoubleSign = QStringLiteral("₽");

// An empty text does not count as digits, which is why parseMoneyText() replaces an empty whole
// part with "0" first.
bool isAsciiDigits(const QString& text) {
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return digits.match(text).hasMatch();
}

// Digit string to a number; none when it does not fit.
std::optional<qint64> digitsValue(const QString& digits) {
    qint64 value = 0;
    // The characters must already be checked as ASCII digits, because the subtraction of '0' is
    // not guarded.
    for (const QChar c : digits) {
        if (qMulOverflow<qint64>(value, 10, &value) ||
            qAddOverflow<qint64>(value, c.unicode() - u'0', &value))
            return std::nullopt;
    }
    return value;
}

} // namespace

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. The first entry doubles as the fallback of currencyByCode().
const QList<AppCurrency>& appCurrencies() {
    static const QList<AppCurrency> table = {
        {"RUB", "₽", "Российский рубль"},
        {"USD", "$", "Доллар США"},
        {"EUR", "€", "Евро"},
        {"GBP", "£", "Фунт стерлингов"},
        {"CHF", "Fr", "Швейцарский франк"},
        {"CNY", "¥", "Китайский юань"},
        {"JPY", "¥", "Японская иена"},
        {"KZT", "₸", "Казахстанский тенге"},
        {"TRY", "₺", "Турецкая лира"},
        {"AED", "AED", "Дирхам ОАЭ"},
        {"BYN", "Br", "Белорусский рубль"},
        {"UAH", "₴", "Гривна"},
        {"GEL", "₾", "Лари"},
        {"AMD", "֏", "Драм"},
        {"AZN", "₼", "Манат"},
        {"PLN", "zł", "Злотый"},
        {"CZK", "Kč", "Чешская крона"},
        {"THB", "฿", "Бат"},
        {"INR", "₹", "Индийская рупия"},
        {"CAD", "C$", "Канадский доллар"},
        {"AUD", "A$", "Австралийский доллар"},
        {"HKD", "HK$", "Гонконгский доллар"},
        {"SGD", "S$", "Сингапурский доллар"},
        {"SEK", "kr", "Шведская крона"},
        {"NOK", "kr", "Норвежская крона"},
        {"DKK", "kr", "Датская крона"},
        {"KRW", "₩", "Вона"},
    };
    return table;
}

QString groupDigits(const QString& digits) {
    const qsizetype n = digits.size();
    QString grouped;
    grouped.reserve(n + n / 3);
    for (qsizetype i = 0; i < n; ++i) {
        // A gap goes before a digit when the digits left, itself included, are a multiple of
        // three. With seven digits that is at i = 1 and i = 4, giving "1 234 567"; i > 0 keeps
        // "123" from starting with a gap.
        if (i > 0 && (n - i) % 3 == 0)
            grouped += u' ';
        grouped += digits.at(i);
    }
    return grouped;
}

QString formatMoney(qint64 amountMinor, const QString& sign, const std::optional<QString>& code) {
    // Unsigned magnitude, so that the most negative amount has one too.
    const quint64 magnitude = amountMinor < 0 ? quint64(0) - quint64(amountMinor) : quint64(amountMinor);
    const QString whole = groupDigits(QString::number(magnitude / 100));
    // Padding to two digits turns 5 into "0,05" rather than "0,5". The division by 100 is the same
    // for every currency, yen and won included.
    const QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    const QString shownSign = code ? sign + u' ' + *code : sign;
    // formatMoneyInputValue() cuts the text at its last separator to drop the sign, so the sign
    // must stay last, behind exactly one.
    const QString text = whole + u',' + fraction + u' ' + shownSign;
    return amountMinor < 0 ? kMinusSign + text : text;
}

const AppCurrency& currencyByCode(const QString& code) {
    const auto& table = appCurrencies();
    for (const auto& currency : table)
        if (currency.code == code)
            return currency;
    // An unknown code is shown as roubles instead of failing.
    return table.first();
}

// True for "¥" (CNY and JPY) and "kr" (SEK, NOK and DKK). The comparison is exact, so "$" is not
// shared with "C$".
bool currencySignIsShared(const QString& sign) {
    int count = 0;
    for (const auto& currency : appCurrencies())
        if (currency.sign == sign)
            ++count;
    return count > 1;
}

QString formatAccountMoney(qint64 amountMinor, const QString& currencyCode) {
    const AppCurrency& currency = currencyByCode(currencyCode);
    // 10000 shows as "100,00 $" in USD but as "100,00 ¥ JPY" in JPY, where the sign alone would be
    // ambiguous.
    return formatMoney(amountMinor, currency.sign,
                       currencySignIsShared(currency.sign) ? std::optional<QString>(currency.code)
                                                           : std::nullopt);
}

namespace {

// parseMoney, telling apart a text that is no amount from one whose amount does not fit 64 bits.
std::optional<qint64> parseMoneyText(const QString& text, bool* overflow) {
    QString rest = text.trimmed();
    rest.remove(QChar(0x00A0));
    rest.remove(u' ');
    // Removing the gaps and the rouble sign lets "1 234,56 ₽" read back as 123456. Other currency
    // signs stay in and make the text no amount.
    rest.remove(kRoubleSign);
    if (rest.isEmpty())
        return std::nullopt;

    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(kMinusSign)) {
        negative = true;
        rest.remove(0, 1);
        if (rest.isEmpty())
            return std::nullopt;
    }

    // Point and comma both act as the decimal separator, so "1.234,56" splits into three pieces
    // and is refused.
    rest.replace(u'.', u',');
    const QStringList pieces = rest.split(u',');
    if (pieces.size() > 2)
        return std::nullopt;

    // ",5" is accepted as 0,50. A second minus sign is still in the text here and fails the digit
    // check.
    const QString wholeText = pieces.at(0).isEmpty() ? QStringLiteral("0") : pieces.at(0);
    if (!isAsciiDigits(wholeText))
        return std::nullopt;

    qint64 fraction = 0;
    if (pieces.size() == 2) {
        const QString& fractionText = pieces.at(1);
        // A third decimal is refused, not rounded.
        if (fractionText.size() > 2)
            return std::nullopt;
        if (!fractionText.isEmpty()) {
            if (!isAsciiDigits(fractionText))
                return std::nullopt;
            fraction = fractionText.toLongLong();
            // A single decimal means tens: "12,5" is 1250, not 1205.
            if (fractionText.size() == 1)
                fraction *= 10;
        }
    }

    // Values beyond the 64-bit range are refused rather than wrapped; the range is kept symmetric so that
    // every accepted amount can be negated safely.
    const auto whole = digitsValue(wholeText);
    qint64 value = 0;
    // The order matters: an empty whole must stop the test before it is dereferenced. The flag is
    // set only here, so a malformed text leaves it false. The largest amount accepted is
    // 92233720368547758,07.
    if (!whole || qMulOverflow<qint64>(*whole, 100, &value) ||
        qAddOverflow<qint64>(value, fraction, &value)) {
        *overflow = true;
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

std::optional<qint64> parseMoney(const QString& text) {
    bool overflow = false;
    return parseMoneyText(text, &overflow);
}

bool moneyTextTooLarge(const QString& text) {
    bool overflow = false;
    const std::optional<qint64> value = parseMoneyText(text, &overflow);
    // A text that is no amount at all gives false here; rejecting it is left to the caller.
    return overflow || (value && amountTooLarge(*value));
}

std::optional<QString> positiveAmountRefusal(const QString& text) {
    const QString trimmed = text.trimmed();
    // This check must come first: parseMoney() returns none for an overflowing amount too, and the
    // user would be told to enter more than zero.
    if (moneyTextTooLarge(trimmed))
        return kAmountTooLargeMessage;
    const std::optional<qint64> amount = parseMoney(trimmed);
    if (!amount || *amount < 1)
        return QStringLiteral("Укажите сумму больше нуля");
    return std::nullopt;
}

qint64 addMinor(qint64 a, qint64 b) {
    qint64 sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b tells which
    // limit to stop at.
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 subtractMinor(qint64 a, qint64 b) {
    qint64 difference = 0;
    // Here the direction is reversed: subtracting a negative b can only overflow upwards, so 0
    // minus the lowest value gives the highest.
    if (qSubOverflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

} // namespace vovavev
