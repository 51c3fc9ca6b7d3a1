/*
 * Turns account data into the Russian texts that lists and forms show. The functions keep no state
 * between calls, and missing optional values are left out of the result instead of leaving gaps or
 * stray separators.
 */
#include "features/accounts/account_texts.h"

#include "core/calendar_date.h"
#include "core/input_format.h"
#include "core/money.h"

#include <QStringList>

namespace vovavev {

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const QList<QString>& accountTypes() {
    static const QList<QString> types{account_type::cash, account_type::card, account_type::deposit,
                                      account_type::other};
    return types;
}

QString accountTypeName(const QString& type) {
    if (type == account_type::cash)
        return QStringLiteral("Наличные");
    if (type == account_type::card)
        return QStringLiteral("Карта");
    if (type == account_type::deposit)
        return QStringLiteral("Депозит");
    // Any type string not matched above ends up here, not only the fourth type.
    return QStringLiteral("Другое");
}

QString depositTermText(const std::optional<QString>& openedOn, const std::optional<QString>& maturityOn) {
    if (openedOn && maturityOn)
        return formatCalendarDate(*openedOn) + QStringLiteral("–") + formatCalendarDate(*maturityOn);
    if (openedOn)
        return formatCalendarDate(*openedOn);
    if (maturityOn)
        return formatCalendarDate(*maturityOn);
    return {};
}

// Joining a list puts separators only between parts that exist: a cash account in RUB without a
// bank gives "Наличные · RUB".
QString accountDetailsLine(const Account& account, bool depositsList) {
    QStringList parts;
    if (account.bankName && !account.bankName->isEmpty())
        parts << *account.bankName;
    if (account.type == account_type::cash)
        parts << QStringLiteral("Наличные");
    parts << account.currencyCode;
    if (depositsList) {
        if (account.annualRateBps)
            parts << formatRate(*account.annualRateBps);
        if (const QString term = depositTermText(account.openedOn, account.maturityOn); !term.isEmpty())
            parts << term;
    }
    return parts.join(QStringLiteral(" · "));
}

// The remainder is padded to two digits, so 1205 gives 12 and 05, "12,05", not "12,5".
QString rateFieldText(qint64 basisPoints) {
    return QStringLiteral("%1,%2").arg(basisPoints / 100).arg(basisPoints % 100, 2, 10, QLatin1Char('0'));
}

} // namespace vovavev
