#pragma once

#include "domain/account.h"

#include <QString>

namespace vovavev::test {

// An account record as a test names it: the id doubles as the name.
inline Account makeAccount(const QString& id, const QString& type = QStringLiteral("card"),
                           const QString& currencyCode = QStringLiteral("RUB")) {
    Account account;
    account.id = id;
    account.name = id;
    account.type = type;
    account.currencyCode = currencyCode;
    account.color = QStringLiteral("green");
    return account;
}

} // namespace vovavev::test
