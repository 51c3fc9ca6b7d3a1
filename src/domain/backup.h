#pragma once

// The backup document: the settings and every row of the twelve data tables, independent of the form of
// the file that holds it (open or sealed), with the reading rule of every key of every record.

#include <QDateTime>
#include <QString>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vovavev {

// One row as a JSON object, keys in writing order; the keys are checked only when the document is applied.
using BackupRecord = nlohmann::ordered_json;
using BackupRecords = std::vector<BackupRecord>;

struct BackupSettings {
    QString theme = QStringLiteral("system");
    bool showKopecks = true;
    bool operator==(const BackupSettings&) const = default;
};

struct BackupDocument {
    QDateTime exportedAt; // UTC
    BackupSettings settings;
    BackupRecords banks;
    BackupRecords accounts;
    BackupRecords categories;
    BackupRecords transactions;
    BackupRecords budgets;
    BackupRecords recurringRules;
    BackupRecords recurringApplications;
    BackupRecords actualBalances;
    BackupRecords tasks;
    BackupRecords taskMarks;
    BackupRecords planPayments;
    BackupRecords planPaymentMarks;
    bool operator==(const BackupDocument&) const = default;
};

// What the user is shown before choosing how to apply a document.
struct BackupPreview {
    int accounts = 0;     // live account records
    int transactions = 0; // live transaction records
    QDateTime exportedAt;
    bool operator==(const BackupPreview&) const = default;
};

// The records whose "deletedAt" is null or missing.
BackupPreview preview(const BackupDocument& document);

enum class BackupMode { merge, replace };

// In this order; see backupFailureName.
enum class BackupFailure { foreign, newer, phrase, rejected };

const char* backupFailureName(BackupFailure failure);

// Every failure of reading, unsealing or applying a backup. what() is "BackupException(foreign)", or with a
// cause "BackupException(rejected, <cause>)".
class BackupException : public std::exception {
public:
    explicit BackupException(BackupFailure failure, std::string cause = {});

    BackupFailure failure() const { return m_failure; }
    const std::string& cause() const { return m_cause; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    BackupFailure m_failure;
    std::string m_cause;
    std::string m_text;
};

// How one key of a record is read (and written).
enum class BackupRule {
    id,              // a non-empty string
    text,            // a string, empty allowed
    optionalText,    // null, missing or "" mean none; else a string
    textOrEmpty,     // null or missing mean ""; else a string
    integer,         // a number with a whole value
    optionalInteger, // null or missing mean none; else as integer
    flag,            // null or missing mean false; else true or false
    flagDefaultTrue, // null or missing mean true; else true or false
    instant,         // an ISO 8601 text or whole milliseconds since 1970 UTC
    optionalInstant, // null or missing mean none; else as instant
    currencyCode,    // accounts: with currencySign, see the account currency rule
    currencySign,
    minute, // transactions: an integer when present; else none for a transfer, 0 for the rest
};

struct BackupKey {
    const char* name; // the key, which is also the column name
    BackupRule rule;
};

// One of the twelve lists of a document: its key in the file, the table it comes from and its records.
struct BackupList {
    const char* name;  // "recurringRules"
    const char* table; // "recurring_rules"
    BackupRecords BackupDocument::*records;
    // A missing or null list is empty for the optional ones and fails the reading for the rest.
    bool required;
    std::span<const BackupKey> keys; // in writing order; "id" first
};

// The twelve lists in writing order.
const std::array<BackupList, 12>& backupLists();
// The list with that key in the file, or null.
const BackupList* findBackupList(std::string_view name);

// ---- values ----

// A number with a whole value within the signed 64-bit range (5 and 5.0 are both 5); none otherwise. A
// value written with a fraction or an exponent counts only below 2^53 in size, where it is exact.
std::optional<qint64> backupWholeNumber(const nlohmann::ordered_json& value);

// An instant as whole microseconds since 1970-01-01 UTC, within the years 0001 to 9999.
using BackupInstant = qint64;

// The one grammar of instants in the whole system (files, server bodies, stored stamps), at most 64
// characters:
//   date            YYYY-MM-DD, years 0001 to 9999, a real day of the calendar
//   date time zone? the date, 'T', 't' or ' ', then hh:mm, hh:mm:ss or hh:mm:ss.fraction (',' also
//                   separates; digits past the microsecond are dropped), hours 00-23
//   zone            an optional space, then 'Z', 'z', or +hh, +hhmm, +hh:mm (or '-')
// The parts as written; none when the text is anything else.
struct BackupInstantParts {
    enum class Zone { none, utc, offset };
    BackupInstant wall = 0; // the written date and time read as if they were UTC
    Zone zone = Zone::none;
    int offsetSeconds = 0; // east of UTC, for an offset
    bool operator==(const BackupInstantParts&) const = default;
};
std::optional<BackupInstantParts> parseBackupInstantParts(std::string_view text);

// Such a text as an instant: without a zone the moment is local time. None when it is anything else or
// falls outside the years 0001 to 9999 once its zone is applied.
std::optional<BackupInstant> parseBackupInstantText(std::string_view text);
// The instant rule: such a text (non-empty) or a whole number of milliseconds since 1970 UTC.
std::optional<BackupInstant> parseBackupInstant(const nlohmann::ordered_json& value);
// 2024-05-01T10:20:30.481Z, with three more digits when the instant has microseconds.
std::string formatBackupInstant(BackupInstant instant);
// 2024-05-01T10:20:30Z: the file's "exportedAt", to the second.
std::string formatBackupExportedAt(const QDateTime& moment);
QDateTime backupInstantToDateTime(BackupInstant instant);

// "vovavev-2024-05-07.json" for the local day of `now`.
QString backupFileName(const QDateTime& now);

} // namespace vovavev
