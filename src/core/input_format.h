#pragma once

#include <QString>
#include <optional>

namespace vovavev {

// Typing filters. Checking filters return the tidied text or none to refuse the edit;
// cleaning filters always return a text.
std::optional<QString> formatMoneyInput(const QString& text);
QString formatMoneyInputValue(qint64 amountMinor);

std::optional<QString> formatRateInput(const QString& text);
std::optional<qint64> parseRateBps(const QString& text);
bool rateFieldIsAcceptable(const QString& text);
QString formatRate(qint64 basisPoints);

QString formatLoginInput(const QString& text);
std::optional<QString> normalizeLogin(const QString& text);
QString formatEmailInput(const QString& text);
std::optional<QString> normalizeEmail(const QString& text);
QString formatCodeInput(const QString& text);

} // namespace vovavev
