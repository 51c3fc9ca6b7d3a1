/*
 * Describes the record lists of a backup and converts the moments written in it. backupLists joins
 * a table of keys and rules, a member of BackupDocument and a name from kRecordKinds, and
 * findBackupList looks a list up by that name. Moments are held as microseconds since 1970-01-01
 * UTC: parseBackupInstant accepts text or a number of milliseconds, text passes through
 * parseBackupInstantParts to a wall time and from there to UTC, and formatBackupInstant goes the
 * other way. The code keeps no state that changes between calls, but reading a text without a zone
 * depends on the computer's local time zone.
 */
#include "domain/backup.h"

#include "core/record_kinds.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>

namespace vovavev {

namespace {

using R = BackupRule;

// A row pairs a key of the record with the rule for its value. All twelve tables start with id and
// end with the same three stamps; isLive looks up "deletedAt" by that spelling.
constexpr BackupKey bankKeys[] = {
    {"id", R::id},
    {"name", R::text},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey accountKeys[] = {
    {"id", R::id},
    {"name", R::text},
    {"type", R::text},
    {"currencyCode", R::currencyCode},
    {"currencySign", R::currencySign},
    {"bankId", R::optionalText},
    {"openingMinor", R::integer},
    {"annualRateBps", R::optionalInteger},
    {"openedOn", R::optionalText},
    {"maturityOn", R::optionalText},
    {"color", R::text},
    {"archived", R::flag},
    {"sortOrder", R::integer},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey categoryKeys[] = {
    {"id", R::id},
    {"name", R::text},
    {"kind", R::text},
    {"color", R::text},
    {"iconKey", R::text},
    {"archived", R::flag},
    {"sortOrder", R::integer},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

// categoryId, toAccountId and depositId are optional here because which of them a row carries
// depends on the kind of operation.
constexpr BackupKey transactionKeys[] = {
    {"id", R::id},
    {"type", R::text},
    {"accountId", R::text},
    {"toAccountId", R::optionalText},
    {"depositId", R::optionalText},
    {"categoryId", R::optionalText},
    {"amountMinor", R::integer},
    {"happenedOn", R::text},
    {"happenedMinute", R::minute},
    {"description", R::textOrEmpty},
    {"isCorrection", R::flag},
    {"voidedAt", R::optionalInstant},
    {"recurringRuleId", R::optionalText},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey budgetKeys[] = {
    {"id", R::id},
    {"currencyCode", R::text},
    {"limitMinor", R::integer},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

// "active" is the one flag in these tables under flagDefaultTrue; the others use the plain flag
// rule.
constexpr BackupKey recurringRuleKeys[] = {
    {"id", R::id},
    {"title", R::text},
    {"type", R::text},
    {"accountId", R::text},
    {"toAccountId", R::optionalText},
    {"categoryId", R::optionalText},
    {"amountMinor", R::integer},
    {"description", R::textOrEmpty},
    {"frequency", R::text},
    {"dayOfMonth", R::optionalInteger},
    {"lastDayOfMonth", R::flag},
    {"weekday", R::optionalInteger},
    {"startOn", R::text},
    {"active", R::flagDefaultTrue},
    {"nextOn", R::text},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey recurringApplicationKeys[] = {
    {"id", R::id},
    {"ruleId", R::text},
    {"happenedOn", R::text},
    {"status", R::text},
    {"transactionId", R::optionalText},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey actualBalanceKeys[] = {
    {"id", R::id},
    {"accountId", R::text},
    {"day", R::text},
    {"actualMinor", R::integer},
    {"comment", R::textOrEmpty},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey taskKeys[] = {
    {"id", R::id},
    {"title", R::text},
    {"details", R::textOrEmpty},
    {"schedule", R::text},
    {"startOn", R::text},
    {"endOn", R::optionalText},
    {"weekdays", R::optionalText},
    {"dayOfMonth", R::optionalInteger},
    {"lastDayOfMonth", R::flag},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey taskMarkKeys[] = {
    {"id", R::id},
    {"taskId", R::text},
    {"day", R::text},
    {"done", R::flag},
    {"comment", R::textOrEmpty},
    {"vacated", R::flag},
    {"pinned", R::flag},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

// Compared with transactionKeys the demands are swapped: the category is under the required text
// rule and the amount under the optional one.
constexpr BackupKey planPaymentKeys[] = {
    {"id", R::id},
    {"title", R::text},
    {"comment", R::textOrEmpty},
    {"type", R::text},
    {"accountId", R::text},
    {"categoryId", R::text},
    {"amountMinor", R::optionalInteger},
    {"schedule", R::text},
    {"startOn", R::text},
    {"endOn", R::optionalText},
    {"weekdays", R::optionalText},
    {"dayOfMonth", R::optionalInteger},
    {"lastDayOfMonth", R::flag},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr BackupKey planPaymentMarkKeys[] = {
    {"id", R::id},
    {"paymentId", R::text},
    {"day", R::text},
    {"transactionId", R::optionalText},
    {"amountMinor", R::optionalInteger},
    {"createdAt", R::instant},
    {"updatedAt", R::instant},
    {"deletedAt", R::optionalInstant},
};

constexpr qint64 microsPerSecond = 1000000;
constexpr qint64 secondsPerDay = 86400;
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999999Z.
constexpr qint64 firstInstant = -62135596800LL * microsPerSecond;
// About 2.5e17, far inside qint64, so taking a zone offset of less than a day from a moment near
// either bound cannot overflow.
constexpr qint64 lastInstant = 253402300800LL * microsPerSecond - 1;

// A record without the key counts as live, just like one whose deletedAt is null.
bool isLive(const BackupRecord& record) {
    const auto deletedAt = record.find("deletedAt");
    return deletedAt == record.end() || deletedAt->is_null();
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
qint64 daysFromCivil(int y, int m, int d) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at its end. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, through the same March-based year. Day 0 gives era 4, doe 135080,
// yoe 369, doy 306 and mp 10, which is January 1; the last line adds the year back for January and
// February, giving 1970.
void civilFromDays(qint64 z, int& y, int& m, int& d) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Rounds towards minus infinity where C++ division rounds towards zero, so that moments before
// 1970 land in the right day: floorDiv(-1, 1000) is -1, not 0. The divisor must not be 0.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A small reader over the text of an instant.
class Cursor {
public:
    // Keeps a view, not a copy, so the text must outlive the cursor.
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool atEnd() const { return m_pos == m_text.size(); }
    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool peekDigit() const { return m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }
    bool take(char c) {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    // Reads exactly count digits. On failure the position stays where it was, but value may
    // already have been changed, so callers must not use it then.
    bool digits(int count, int& value) {
        // m_pos does not pass the end of the text, so this unsigned subtraction cannot wrap
        // around.
        if (m_text.size() - m_pos < size_t(count))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = m_text[m_pos + size_t(i)];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        m_pos += size_t(count);
        return true;
    }
    // Any number of digits as microseconds: the first six count, the rest is dropped.
    bool fraction(int& micros) {
        if (!peekDigit())
            return false;
        micros = 0;
        int taken = 0;
        while (peekDigit()) {
            if (taken < 6) {
                micros = micros * 10 + (m_text[m_pos] - '0');
                ++taken;
            }
            ++m_pos;
        }
        // Pads a short fraction to six places: "5" becomes 500000 microseconds, while "1234567"
        // has been cut to 123456.
        for (; taken < 6; ++taken)
            micros *= 10;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// `count` decimal digits of a value that fits them, zeros in front.
void writeDigits(char* out, int value, int count) {
    // Fills from the right, so 7 in two places gives "07". Higher digits that do not fit are
    // dropped silently, and no terminating zero is written.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "YYYY-MM-DDThh:mm:ss" into the first 19 characters.
void writeStampDigits(char* out, int year, int month, int day, int hour, int minute, int second) {
    writeDigits(out, year, 4);
    out[4] = '-';
    writeDigits(out + 5, month, 2);
    out[7] = '-';
    writeDigits(out + 8, day, 2);
    out[10] = 'T';
    writeDigits(out + 11, hour, 2);
    out[13] = ':';
    writeDigits(out + 14, minute, 2);
    out[16] = ':';
    writeDigits(out + 17, second, 2);
}

} // namespace

// Counts live records of two lists, adding each true as 1; soft-deleted ones stay out of the
// figures.
BackupPreview preview(const BackupDocument& document) {
    BackupPreview result;
    result.exportedAt = document.exportedAt;
    for (const BackupRecord& record : document.accounts)
        result.accounts += isLive(record);
    for (const BackupRecord& record : document.transactions)
        result.transactions += isLive(record);
    return result;
}

const char* backupFailureName(BackupFailure failure) {
    switch (failure) {
    case BackupFailure::foreign:
        return "foreign";
    case BackupFailure::newer:
        return "newer";
    case BackupFailure::phrase:
        return "phrase";
    case BackupFailure::rejected:
        return "rejected";
    }
    // Reached when the value is none of the enumerators, so that a name is returned in that case
    // too.
    return "foreign";
}

BackupException::BackupException(BackupFailure failure, std::string cause)
    : m_failure(failure), m_cause(std::move(cause)) {
    // Gives "BackupException(rejected, cause)", or "BackupException(rejected)" when there is no
    // cause. It reads m_cause because the parameter has been moved from.
    m_text = std::string("BackupException(") + backupFailureName(failure);
    if (!m_cause.empty())
        m_text += ", " + m_cause;
    m_text += ')';
}

namespace {

// A list named by its place among the record kinds that the sync exchange shares, which also says
// whether a backup may leave it out.
BackupList listOf(std::size_t kind, const char* table, BackupRecords BackupDocument::*records,
                  std::span<const BackupKey> keys) {
    // The index must belong to the same kind as the table and the member passed with it; nothing
    // here checks that they agree.
    const std::string_view name = kRecordKinds[kind]; // a literal: its data() ends with a zero
    return {name.data(), table, records, !recordKindMayBeMissing(name), keys};
}

} // namespace

const std::array<BackupList, 12>& backupLists() {
    // Built on the first call and kept until the program ends, so references to it and pointers
    // from findBackupList stay valid. The key spans refer to the constant tables above, which live
    // as long.
    static const std::array<BackupList, 12> lists{{
        listOf(0, "banks", &BackupDocument::banks, bankKeys),
        listOf(1, "accounts", &BackupDocument::accounts, accountKeys),
        listOf(2, "categories", &BackupDocument::categories, categoryKeys),
        listOf(3, "transactions", &BackupDocument::transactions, transactionKeys),
        listOf(4, "budgets", &BackupDocument::budgets, budgetKeys),
        listOf(5, "recurring_rules", &BackupDocument::recurringRules, recurringRuleKeys),
        listOf(6, "recurring_applications", &BackupDocument::recurringApplications, recurringApplicationKeys),
        listOf(7, "actual_balances", &BackupDocument::actualBalances, actualBalanceKeys),
        listOf(8, "tasks", &BackupDocument::tasks, taskKeys),
        listOf(9, "task_marks", &BackupDocument::taskMarks, taskMarkKeys),
        listOf(10, "plan_payments", &BackupDocument::planPayments, planPaymentKeys),
        listOf(11, "plan_payment_marks", &BackupDocument::planPaymentMarks, planPaymentMarkKeys),
    }};
    return lists;
}

// The match is exact and case-sensitive, against the name from kRecordKinds and not the table
// name. An unknown name gives null.
const BackupList* findBackupList(std::string_view name) {
    for (const BackupList& list : backupLists())
        if (name == list.name)
            return &list;
    return nullptr;
}

std::optional<qint64> backupWholeNumber(const nlohmann::ordered_json& value) {
    // The JSON library calls unsigned numbers integers as well, so they are excluded here and get
    // their own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto n = value.get<quint64>();
        // Converting a value above 2^63 - 1 would change it, so it is refused.
        if (n > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    if (value.is_number_float()) {
        // A whole number that overflowed the integer types while parsing arrives here as a rounded double
        // (-9223372036854775809 as -2^63); past 2^53 a double no longer tells such neighbours apart, so
        // only the range where every whole number has its own double is taken.
        constexpr double exactLimit = 9007199254740992.0; // 2^53
        const double d = value.get<double>();
        // 5.0 is taken as 5, while 5.5 is refused. The limit itself is refused too, because 2^53 +
        // 1 rounds to the same double.
        if (!std::isfinite(d) || std::trunc(d) != d || d <= -exactLimit || d >= exactLimit)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

// Reads a date, optionally followed by a time and a zone, without applying the zone. "2024-03-09",
// "2024-03-09T14:05" and "2024-03-09 14:05:07,5 +03:00" all pass; a part that is out of range or
// left over refuses the whole text.
std::optional<BackupInstantParts> parseBackupInstantParts(std::string_view text) {
    constexpr size_t longestText = 64;
    if (text.size() > longestText)
        return std::nullopt;
    Cursor c(text);
    int year = 0, month = 0, day = 0;
    if (!c.digits(4, year) || !c.take('-') || !c.digits(2, month) || !c.take('-') || !c.digits(2, day))
        return std::nullopt;
    if (year < 1 || !QDate::isValid(year, month, day))
        return std::nullopt;

    // These zeros stand when the text is a bare date, which therefore means midnight with no zone.
    int hour = 0, minute = 0, second = 0, micros = 0;
    BackupInstantParts parts;
    if (!c.atEnd()) {
        if (!c.take('T') && !c.take('t') && !c.take(' '))
            return std::nullopt;
        if (!c.digits(2, hour) || !c.take(':') || !c.digits(2, minute))
            return std::nullopt;
        if (c.take(':')) {
            if (!c.digits(2, second))
                return std::nullopt;
            // A decimal mark commits the text to a fraction: "14:05:07." without a digit is
            // refused.
            if ((c.take('.') || c.take(',')) && !c.fraction(micros))
                return std::nullopt;
        }
        // Neither 24:00 nor a leap second written as 60 is accepted.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        // The program stores a moment of another zone with a space before its offset.
        const bool spaced = c.take(' ');
        if (c.take('Z') || c.take('z')) {
            parts.zone = BackupInstantParts::Zone::utc;
        } else if (c.peek('+') || c.peek('-')) {
            const bool negative = c.peek('-');
            c.take(negative ? '-' : '+');
            int offsetHours = 0, offsetMinutes = 0;
            if (!c.digits(2, offsetHours))
                return std::nullopt;
            // Minutes may be absent, or follow with or without a colon: "+03", "+0300" and
            // "+03:00" are equal. The digit is peeked at, not taken, so that digits still reads
            // both; a colon with nothing after it is refused.
            if ((c.take(':') || c.peekDigit()) && !c.digits(2, offsetMinutes))
                return std::nullopt;
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            parts.zone = BackupInstantParts::Zone::offset;
            // The sign covers hours and minutes together: "-03:30" gives -12600 seconds.
            parts.offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (negative ? -1 : 1);
        } else if (spaced) {
            return std::nullopt;
        }
        if (!c.atEnd())
            return std::nullopt;
    }
    // daysFromCivil returns qint64, which keeps the whole product in 64 bits. The offset is left
    // out of it, so the wall time is what the text shows.
    parts.wall = (daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second) *
                     microsPerSecond +
                 micros;
    return parts;
}

std::optional<BackupInstant> parseBackupInstantText(std::string_view text) {
    const auto parts = parseBackupInstantParts(text);
    if (!parts)
        return std::nullopt;
    qint64 instant;
    if (parts->zone != BackupInstantParts::Zone::none) {
        // An offset says how far the wall time is ahead of UTC, so it is subtracted: 12:00+03:00
        // is 09:00Z.
        instant = parts->wall - parts->offsetSeconds * microsPerSecond;
    } else {
        // Without a zone the text is read as local time. The wall time is split back into date and
        // time of day, with floorDiv keeping the time of day non-negative before 1970.
        const qint64 days = floorDiv(parts->wall, secondsPerDay * microsPerSecond);
        const qint64 inDay = parts->wall - days * secondsPerDay * microsPerSecond;
        int y, m, d;
        civilFromDays(days, y, m, d);
        const QDate date(y, m, d);
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(inDay / microsPerSecond * 1000));
        const QDateTime local(date, time, Qt::LocalTime);
        qint64 seconds;
        if (local.isValid()) {
            seconds = local.toSecsSinceEpoch();
        } else {
            // A wall time that the clocks skip (02:30 when they go from 02:00 to 03:00) still names a
            // moment: it is read with the offset in force before the change, as a clock not yet put
            // forward would show it. Otherwise the same file would open in one time zone and not in another.
            const int offsetBefore = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
            // With an offset of +01:00 before the change, 02:30 becomes 01:30Z, which the clock
            // then shows as 03:30.
            seconds = days * secondsPerDay + inDay / microsPerSecond - offsetBefore;
        }
        // QTime was given whole seconds, so the microseconds are put back here.
        instant = seconds * microsPerSecond + inDay % microsPerSecond;
    }
    // Checked after the zone is applied, since that can cross a bound: 0001-01-01T00:00:00+03:00
    // falls in the year before and is refused.
    if (instant < firstInstant || instant > lastInstant)
        return std::nullopt;
    return instant;
}

std::optional<BackupInstant> parseBackupInstant(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty())
            return std::nullopt;
        return parseBackupInstantText(text);
    }
    const auto millis = backupWholeNumber(value);
    // A number means milliseconds since 1970. It is compared in milliseconds, before the
    // multiplication below, so a huge number is refused and cannot overflow.
    if (!millis || *millis < firstInstant / 1000 || *millis > lastInstant / 1000)
        return std::nullopt;
    return *millis * 1000;
}

// Expects a moment between firstInstant and lastInstant, as the parsers return; a year beyond four
// digits would lose its leading digit. The text reads back as the same moment.
std::string formatBackupInstant(BackupInstant instant) {
    const qint64 days = floorDiv(instant, secondsPerDay * microsPerSecond);
    const qint64 inDay = instant - days * secondsPerDay * microsPerSecond;
    int y, m, d;
    civilFromDays(days, y, m, d);
    const qint64 seconds = inDay / microsPerSecond;
    const int micros = int(inDay % microsPerSecond);
    // Written by hand: every stamp of every record of a backup passes here.
    char buffer[27];
    writeStampDigits(buffer, y, m, d, int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    buffer[19] = '.';
    size_t size;
    // Three places when the moment is a whole number of milliseconds, otherwise six, so nothing is
    // lost: 0 ends in ".000Z" and 1 in ".000001Z". The longest form fills the 27 characters of the
    // buffer exactly.
    if (micros % 1000 == 0) {
        writeDigits(buffer + 20, micros / 1000, 3);
        size = 23;
    } else {
        writeDigits(buffer + 20, micros, 6);
        size = 26;
    }
    buffer[size++] = 'Z';
    return std::string(buffer, size);
}

// In UTC and to the second; milliseconds are cut off. The buffer has no terminating zero, hence
// the explicit length.
std::string formatBackupExportedAt(const QDateTime& moment) {
    const QDateTime utc = moment.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    char buffer[20];
    writeStampDigits(buffer, date.year(), date.month(), date.day(), time.hour(), time.minute(),
                     time.second());
    buffer[19] = 'Z';
    return std::string(buffer, sizeof buffer);
}

QDateTime backupInstantToDateTime(BackupInstant instant) {
    // Drops the microseconds, rounding down: -1 becomes one millisecond before 1970, where plain
    // division would give 1970 itself.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(instant, 1000), Qt::UTC);
}

QString backupFileName(const QDateTime& now) {
    // Uses the local date, as in "vovavev-2024-03-09.json", so two backups made on the same day
    // get the same name.
    return QStringLiteral("vovavev-") + now.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".json");
}

} // namespace vovavev
