#pragma once

#include "domain/account.h"

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

// Russian name of an account type as the form offers it.
QString accountTypeName(const QString& type);
// The four types in the order the form offers them.
const QList<QString>& accountTypes();

// "22.10.2026–22.10.2027", one day alone, or empty without days.
QString depositTermText(const std::optional<QString>& openedOn, const std::optional<QString>& maturityOn);

// The line under an account's name: bank, "Наличные", code, and for deposits the rate and the term.
QString accountDetailsLine(const Account& account, bool depositsList);

// The rate as the form's field shows it: whole per cent, a comma and two digits ("12,50").
QString rateFieldText(qint64 basisPoints);

} // namespace vovavev
