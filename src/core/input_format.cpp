#include "core/input_format.h"

#include "core/money.h"

#include <QRegularExpression>

namespace vovavev {

namespace {

const QString kMinusSign = QStringLiteral("\u2212");

bool isDigitsOrEmpty(const QString& text, int maxLength = -1) {
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]*")));
    return (maxLength < 0 || text.size() <= maxLength) && digits.match(text).hasMatch();
}

// Pasted text brings line feeds, tabs and invisible marks along (a copied spreadsheet cell ends in a line
// feed); a number field has no use for any of them nor for blanks of any kind.
QString withoutBlanksAndControls(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (!c.isSpace() && category != QChar::Other_Control && category != QChar::Other_Format)
            kept += c;
    }
    return kept;
}

bool startsWithMinus(const QString& text) {
    return text.startsWith(u'-') || text.startsWith(kMinusSign);
}

} // namespace

std::optional<QString> formatMoneyInput(const QString& text) {
    if (text.isEmpty())
        return QString();
    QString rest = withoutBlanksAndControls(text);

    QString minus;
    if (startsWithMinus(rest)) {
        rest.remove(0, 1);
        minus = kMinusSign;
        if (startsWithMinus(rest))
            return std::nullopt;
    }
    rest.replace(u'.', u',');
    rest.remove(QStringLiteral("₽"));
    if (rest.isEmpty())
        return minus;

    const QStringList pieces = rest.split(u',');
    if (pieces.size() > 2)
        return std::nullopt;
    if (!isDigitsOrEmpty(pieces.at(0)))
        return std::nullopt;
    if (pieces.size() == 2 && !isDigitsOrEmpty(pieces.at(1), 2))
        return std::nullopt;

    QString result = minus + groupDigits(pieces.at(0));
    if (pieces.size() == 2)
        result += u',' + pieces.at(1);
    return result;
}

QString formatMoneyInputValue(qint64 amountMinor) {
    const QString text = formatMoney(amountMinor);
    return text.left(text.lastIndexOf(u' '));
}

std::optional<QString> formatRateInput(const QString& text) {
    if (text.isEmpty())
        return QString();
    QString rest = withoutBlanksAndControls(text);
    rest.remove(u'%');
    rest.replace(u'.', u',');
    const QStringList pieces = rest.split(u',');
    if (pieces.size() > 2)
        return std::nullopt;

    const QString& whole = pieces.at(0);
    if (!isDigitsOrEmpty(whole, 3))
        return std::nullopt;
    if (pieces.size() == 2 && !isDigitsOrEmpty(pieces.at(1), 2))
        return std::nullopt;

    const int wholeValue = whole.isEmpty() ? 0 : whole.toInt();
    if (wholeValue > 100)
        return std::nullopt;
    // 100 % is the ceiling: any non-zero decimal on top of it is over.
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    if (wholeValue == 100 && pieces.size() == 2 && pieces.at(1).contains(nonZero))
        return std::nullopt;

    QString result = whole;
    if (pieces.size() == 2)
        result += u',' + pieces.at(1);
    return result;
}

std::optional<qint64> parseRateBps(const QString& text) {
    QString rest = text.trimmed();
    rest.remove(u' ');
    rest.remove(u'%');
    if (rest.isEmpty())
        return std::nullopt;
    rest.replace(u'.', u',');
    const QStringList pieces = rest.split(u',');
    if (pieces.size() > 2)
        return std::nullopt;

    QString whole = pieces.at(0);
    if (whole.isEmpty() || !isDigitsOrEmpty(whole))
        return std::nullopt;
    // Leading zeros carry no value; anything still longer than three digits is above 100 % anyway.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.size() > 3)
        return std::nullopt;

    qint64 fraction = 0;
    if (pieces.size() == 2) {
        const QString& fractionText = pieces.at(1);
        if (!isDigitsOrEmpty(fractionText, 2))
            return std::nullopt;
        if (!fractionText.isEmpty())
            fraction = fractionText.toInt() * (fractionText.size() == 1 ? 10 : 1);
    }
    const qint64 value = whole.toLongLong() * 100 + fraction;
    if (value > 10000)
        return std::nullopt;
    return value;
}

bool rateFieldIsAcceptable(const QString& text) {
    return text.trimmed().isEmpty() || parseRateBps(text).has_value();
}

QString formatRate(qint64 basisPoints) {
    const quint64 magnitude = basisPoints < 0 ? quint64(0) - quint64(basisPoints) : quint64(basisPoints);
    const QString text = QString::number(magnitude / 100) + u',' +
                         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')) +
                         QStringLiteral(" %");
    return basisPoints < 0 ? kMinusSign + text : text;
}

QString formatLoginInput(const QString& text) {
    QString login;
    // Whole characters, so that a character outside the basic plane is dropped as one.
    for (const uint codePoint : text.toUcs4()) {
        if (login.size() == 12)
            break;
        // Full lower-casing: a letter that becomes two characters (such as U+0130) is not a login letter.
        const char32_t character = codePoint;
        const QString lower = QString::fromUcs4(&character, 1).toLower();
        if (lower.size() != 1)
            continue;
        const QChar c = lower.at(0);
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            login += c;
    }
    return login;
}

std::optional<QString> normalizeLogin(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]{6,12}")));
    const QString login = formatLoginInput(text);
    if (!pattern.match(login).hasMatch())
        return std::nullopt;
    return login;
}

namespace {

constexpr qsizetype kEmailMaxLength = 200;

} // namespace

QString formatEmailInput(const QString& text) {
    QString email = withoutBlanksAndControls(text).toLower();
    if (email.size() > kEmailMaxLength) {
        // Never keep half of a surrogate pair.
        qsizetype length = kEmailMaxLength;
        if (email.at(length - 1).isHighSurrogate())
            --length;
        email.truncate(length);
    }
    return email;
}

std::optional<QString> normalizeEmail(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")));
    const QString email = text.trimmed().toLower();
    if (email.size() > kEmailMaxLength || !pattern.match(email).hasMatch())
        return std::nullopt;
    // \s of the pattern knows only ASCII blanks; no blank of any kind (U+00A0, U+3000, ...) belongs in an
    // address, and the typing filter removes them all.
    if (email != withoutBlanksAndControls(email))
        return std::nullopt;
    return email;
}

QString formatCodeInput(const QString& text) {
    QString code;
    for (const QChar c : text) {
        if (code.size() == 6)
            break;
        if (c >= u'0' && c <= u'9')
            code += c;
    }
    return code;
}

} // namespace vovavev
