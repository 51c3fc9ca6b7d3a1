/*
 * Turns JSON instants, given as ISO text or as whole milliseconds, into microseconds since 1970,
 * and turns such a count back into UTC text. parseInstant sorts a value by its JSON type: strings
 * go to parseInstantText, numbers are range-checked and multiplied by 1000. parseInstantText walks
 * the text once with a Reader and checks the parts as it meets them. It then uses daysFromCivil
 * when a zone was given and the C library's local time when none was. Bad input gives an empty
 * optional, not an exception.
 */
#include "server/instant.h"

#include <cmath>
#include <ctime>

namespace vovavev::server {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian day.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March: 1 March gives 0, and 29 February (month 11 here) gives 337 + 28 = 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// A cursor over borrowed text. A failed digits() may leave the position midway, so callers give up
// then; next() needs a character to be there.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}
    bool atEnd() const { return m_pos == m_text.size(); }
    bool take(char c) {
        if (!atEnd() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::optional<char> peek() const { return atEnd() ? std::nullopt : std::optional<char>(m_text[m_pos]); }
    // Exactly n decimal digits.
    std::optional<int> digits(int n) {
        int value = 0;
        for (int i = 0; i < n; ++i) {
            if (atEnd() || m_text[m_pos] < '0' || m_text[m_pos] > '9')
                return std::nullopt;
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        return value;
    }
    bool digitNext() const { return !atEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }
    char next() { return m_text[m_pos++]; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<Micros> parseInstantText(std::string_view text) {
    Reader r(text);
    const auto year = r.digits(4);
    if (!year || !r.take('-'))
        return std::nullopt;
    const auto month = r.digits(2);
    if (!month || *month < 1 || *month > 12 || !r.take('-'))
        return std::nullopt;
    const auto day = r.digits(2);
    // The month was checked above, since daysInMonth indexes its table with it. 2023-02-29 ends
    // here.
    if (!day || *day < 1 || unsigned(*day) > daysInMonth(*year, unsigned(*month)))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    Micros fraction = 0;
    bool zoned = false;
    std::int64_t offsetMinutes = 0;
    // A date alone stays unzoned and means local midnight.
    if (!r.atEnd()) {
        if (!r.take('T') && !r.take('t') && !r.take(' '))
            return std::nullopt;
        const auto h = r.digits(2);
        if (!h || *h > 23 || !r.take(':'))
            return std::nullopt;
        const auto mi = r.digits(2);
        if (!mi || *mi > 59)
            return std::nullopt;
        hour = *h;
        minute = *mi;
        if (r.take(':')) {
            const auto s = r.digits(2);
            if (!s || *s > 59)
                return std::nullopt;
            second = *s;
            if (r.take('.') || r.take(',')) {
                if (!r.digitNext())
                    return std::nullopt;
                // Microseconds; further digits are read and dropped.
                int taken = 0;
                while (r.digitNext()) {
                    const int digit = r.next() - '0';
                    // Six digits are kept: ".1234567" gives 123456, while ".5" is padded below to
                    // 500000.
                    if (taken < 6) {
                        fraction = fraction * 10 + digit;
                        ++taken;
                    }
                }
                for (; taken < 6; ++taken)
                    fraction *= 10;
            }
        }
        if (r.take('Z') || r.take('z')) {
            zoned = true;
        } else if (const auto sign = r.peek(); sign == '+' || sign == '-') {
            r.next();
            const auto oh = r.digits(2);
            if (!oh || *oh > 23)
                return std::nullopt;
            int om = 0;
            // "+05", "+0530" and "+05:30" all pass; "+05:" fails because digits must follow.
            if (!r.atEnd()) {
                r.take(':');
                const auto m = r.digits(2);
                if (!m || *m > 59)
                    return std::nullopt;
                om = *m;
            }
            zoned = true;
            offsetMinutes = (*oh * 60 + om) * (*sign == '-' ? -1 : 1);
        }
        if (!r.atEnd())
            return std::nullopt;
    }
    std::int64_t seconds;
    if (zoned) {
        // The offset is subtracted to reach UTC: 10:15 at +03:00 is 07:15.
        seconds = daysFromCivil(*year, unsigned(*month), unsigned(*day)) * 86400 + hour * 3600 + minute * 60 +
                  second - offsetMinutes * 60;
    } else {
        std::tm local{};
        local.tm_year = *year - 1900;
        local.tm_mon = *month - 1;
        local.tm_mday = *day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // Lets mktime decide whether daylight saving applied at that local time.
        local.tm_isdst = -1;
        seconds = std::int64_t(std::mktime(&local));
    }
    return seconds * 1'000'000 + fraction;
}

std::optional<Micros> parseInstant(const nlohmann::ordered_json& value) {
    // About 270 000 years either way: far enough for any stamp, near enough that micros cannot overflow.
    constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text.size() > 64 ? std::nullopt : parseInstantText(text);
    }
    if (value.is_number_integer()) {
        // Checked while still unsigned, because a value above the signed range would turn negative
        // in the next conversion.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(kMaxMillis))
            return std::nullopt;
        const auto ms = value.get<std::int64_t>();
        if (ms > kMaxMillis || ms < -kMaxMillis)
            return std::nullopt;
        return ms * 1000;
    }
    if (value.is_number_float()) {
        const double ms = value.get<double>();
        // 1700000000000.0 passes and 1.5 does not. The bound comes before the cast, which is
        // undefined for values out of range.
        if (!std::isfinite(ms) || ms != std::trunc(ms) || std::fabs(ms) > double(kMaxMillis))
            return std::nullopt;
        return std::int64_t(ms) * 1000;
    }
    return std::nullopt;
}

std::string formatInstant(Micros micros) {
    // Rounds down before 1970 too: -1 micro gives second -1 and, below, 999 millis, so the millis
    // stay within 0 to 999.
    const std::time_t seconds =
        std::time_t(micros >= 0 ? micros / 1'000'000 : (micros - 999'999) / 1'000'000);
    const int millis = int((micros - std::int64_t(seconds) * 1'000'000) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return buffer;
}

} // namespace vovavev::server
