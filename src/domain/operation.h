#pragma once

#include "domain/account.h"
#include "domain/category.h"
#include "domain/page_window.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace vovavev {

namespace operation_type {
inline constexpr QLatin1String expense{"expense"};
inline constexpr QLatin1String income{"income"};
inline constexpr QLatin1String transfer{"transfer"};
} // namespace operation_type

// What the repository stores of one operation, without the names of what it points to. A deposit top-up
// is an expense and a withdrawal an income, both naming the deposit in depositId.
struct LedgerRecord {
    QString id;
    QString type;
    QString accountId;
    std::optional<QString> toAccountId;
    std::optional<QString> depositId;
    std::optional<QString> categoryId;
    qint64 amountMinor = 0;
    QString happenedOn;
    std::optional<int> happenedMinute;
    QString description;
    std::optional<QDateTime> voidedAt;
    QDateTime createdAt;

    bool operator==(const LedgerRecord&) const = default;
};

// One stored operation with the names of what it points to.
struct Operation : LedgerRecord {
    QString accountName;
    std::optional<QString> toAccountName;
    std::optional<QString> depositName;
    QString currencyCode;
    QString categoryName;

    bool isTransfer() const { return type == operation_type::transfer; }
    bool isVoided() const { return voidedAt.has_value(); }

    bool operator==(const Operation&) const = default;
};

// A refused save; the message is shown to the user as it is.
class OperationSaveException : public std::exception {
public:
    explicit OperationSaveException(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

enum class OperationPeriod { all, thisMonth, lastMonth, custom };

// The filter of the operation list; also the key of its cached pages.
struct OperationSelection {
    QString query;                     // as typed
    std::optional<qint64> amountMinor; // the query read as money, when it is money
    std::optional<QString> type;
    std::optional<QString> accountId;
    std::optional<QString> categoryId;
    std::optional<QString> currencyCode; // the currency of the operation's account
    OperationPeriod period = OperationPeriod::all;
    std::optional<QString> from; // only for a valid custom period
    std::optional<QString> to;
    QString today;

    bool operator==(const OperationSelection&) const = default;
};

size_t qHash(const OperationSelection& selection, size_t seed = 0);

// What the acceptance check looks at. Callers pass the destination only for a transfer, the category
// only for a non-transfer and no minute for a transfer; absent records are rows that are not live.
struct OperationDraft {
    std::optional<Account> account;
    std::optional<qint64> amountMinor;
    std::optional<Category> category;
    std::optional<Account> deposit;
    QString description;
    bool funding = false; // a deposit top-up or withdrawal
    std::optional<int> happenedMinute;
    std::optional<QString> happenedOn;
    std::optional<Account> toAccount;
    QString type;

    bool operator==(const OperationDraft&) const = default;
};

// The longest description an operation may have, in characters once trimmed.
inline constexpr qsizetype operationDescriptionLimit = 200;

// The refusal code of the first rule the draft breaks ("description", "amount", "account", "date",
// "time", "destination", "currency", "sameAccount", "fundingCurrency", "category"), or none.
std::optional<QString> operationRefusal(const OperationDraft& draft);

// YYYYMMDD of an ISO day text, or -1 when the text is not in that form. For such texts the numbers
// order exactly as the texts do.
qint32 isoDayNumber(QStringView day);
// The ISO day text of such a number (20240301 -> "2024-03-01"), written digit by digit; empty for a number
// no day text gives.
QString isoDayText(qint32 number);

// True for a real YYYY-MM-DD calendar day (no 30 February, no thirteenth month).
bool calendarDayExists(QStringView day);

// Display order: later day first; non-transfers before transfers; transfers by later creation,
// others by later minute; then id ascending. Returns true when a comes before b.
bool compareOperations(const Operation& a, const Operation& b);

// Positions of the operations in display order (the order of compareOperations, computed faster).
std::vector<qsizetype> displayOrder(const QList<Operation>& operations);

// Sorts in display order in place.
void sortOperations(QList<Operation>& operations);

// The kind as the user reads it: "Пополнение" for a deposit top-up, "Снятие" for a withdrawal, and
// otherwise "Доход", "Перевод" or "Расход".
QString operationTitle(const Operation& operation);

} // namespace vovavev
