#pragma once

#include "data/accounts_repository.h"

#include <QString>

namespace vovavev::test {

// A new account as a test names it; what it leaves out is a rouble card at a bank with no money.
inline AccountValues accountValues(const QString& name, const QString& type = QStringLiteral("card"),
                                   const QString& bank = QStringLiteral("Банк"), qint64 openingMinor = 0,
                                   const QString& currencyCode = QStringLiteral("RUB")) {
    return {.bankName = bank,
            .color = QStringLiteral("blue"),
            .currencyCode = currencyCode,
            .name = name,
            .openingMinor = openingMinor,
            .type = type};
}

} // namespace vovavev::test
