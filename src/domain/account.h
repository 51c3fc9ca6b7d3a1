#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace vovavev {

namespace account_type {
inline constexpr QLatin1String cash{"cash"};
inline constexpr QLatin1String card{"card"};
inline constexpr QLatin1String deposit{"deposit"};
inline constexpr QLatin1String other{"other"};
} // namespace account_type

// One live account as the screens see it.
struct Account {
    QString id;
    QString name;
    QString type; // "cash", "card", "deposit" or "other"
    qint64 openingMinor = 0;
    QString currencyCode;
    QString currencySign;
    std::optional<QString> bankId;
    std::optional<QString> bankName;
    std::optional<qint64> annualRateBps;
    std::optional<QString> openedOn;
    std::optional<QString> maturityOn;
    QString color;
    bool archived = false;
    qint64 sortOrder = 0;

    bool operator==(const Account&) const = default;
};

// An account with its balance at the end of the day asked for.
struct AccountBalance {
    Account account;
    qint64 balanceMinor = 0;

    bool operator==(const AccountBalance&) const = default;
};

struct BankName {
    QString id;
    QString name;

    bool operator==(const BankName&) const = default;
};

enum class AccountDeleteResult {
    deleted,
    hasOperations,
    missing,
    // A recurring rule (live or soft-deleted) still names the account, so the database keeps it.
    usedByRecurringRule,
};

// The form shows its own messages, so the refusal carries no text.
class AccountSaveException : public std::exception {
public:
    const char* what() const noexcept override { return "account refused"; }
};

// Same bank when the trimmed, lower-cased names are equal; an empty name matches nothing.
bool bankNamesMatch(const QString& a, const QString& b);

// The eight colour keys of accounts and categories, in the order the forms offer them.
const QList<QString>& accountColorKeys();
// As 0xAARRGGBB; unknown keys fall back to green.
quint32 accountColorArgb(const QString& key);
QString accountColorName(const QString& key);

} // namespace vovavev
