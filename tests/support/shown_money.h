#pragma once

#include "core/money.h"

#include <QRegularExpression>
#include <QString>

namespace vovavev::test {

// The text with its amounts written as the program shows them: the spaces inside each amount ("1 200,50 ₽",
// "−2,50 kr SEK") are no-break ones, the spaces between words stay. Expectations stay readable this way:
//
//     EXPECT_EQ(app.text("currency-total"), shownMoney("Итого 11 175,50 ₽"));
inline QString shownMoney(const QString& text) {
    static const QRegularExpression amount = [] {
        QStringList signs;
        for (const AppCurrency& currency : appCurrencies())
            signs << QRegularExpression::escape(currency.sign);
        return QRegularExpression(
            QStringLiteral("\\d{1,3}(?: \\d{3})*,\\d\\d(?: (?:%1)(?: [A-Z]{3})?)?").arg(signs.join(u'|')));
    }();
    QString result = text;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = amount.match(result, from);
        if (!match.hasMatch())
            return result;
        QString piece = match.captured();
        piece.replace(u' ', kNoBreakSpace);
        result.replace(match.capturedStart(), match.capturedLength(), piece);
        from = match.capturedEnd();
    }
}

inline QString shownMoney(const char* text) {
    return shownMoney(QString::fromUtf8(text));
}

} // namespace vovavev::test
