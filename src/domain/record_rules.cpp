/*
 * Judges one record of a backup list against the rules its database table holds, and draws from it
 * what a check across records needs. recordFault first has readBackupRecord turn the record into
 * values, wraps these in Values, finds the list's entry in the listRules table and runs its rule
 * function; the answer is the first fault met, or none. The rule functions are built from small
 * shared checks that return a Fault, an empty one meaning the check passed. recordReferences reads
 * the raw record by the same table, while recordLivePlaces goes through Values again. Nothing here
 * touches the database, and the sole shared state is the constant table.
 */
#include "domain/record_rules.h"

#include "domain/backup_record.h"

#include <initializer_list>

namespace vovavev {

namespace {

using Fault = std::optional<RecordFault>;

// Makes a Fault that holds something, which is how a check says "refused"; a check that passes
// returns std::nullopt instead.
Fault fault(const char* key, std::string reason) {
    return RecordFault{key, std::move(reason)};
}

// The stored values of one record by key name.
class Values {
public:
    // The values must stand in the order of list.keys, one for each key, because at() finds a
    // key's position in the list and uses it as the index into the values.
    Values(const BackupList& list, std::vector<BackupValue> values)
        : m_list(list), m_values(std::move(values)) {}

    // Also true for a key the list does not have, since at() answers with a null value then.
    bool isNull(std::string_view key) const { return std::holds_alternative<std::nullptr_t>(at(key)); }

    // None for a null and for a value of another type alike, so callers pick what a missing number
    // means with value_or: 0 for an amount makes it refused, 0 for a flag makes it unset.
    std::optional<qint64> integer(std::string_view key) const {
        if (const auto* number = std::get_if<qint64>(&at(key)))
            return *number;
        return std::nullopt;
    }

    // A text may be held as a view or as an owned string; both come back as a view. The view of an
    // owned string points into this object, so it must not be kept longer than the Values it came
    // from.
    std::optional<std::string_view> text(std::string_view key) const {
        // Bound by reference: a copy of an owned string would end with this call and leave the
        // returned view dangling.
        const BackupValue& value = at(key);
        if (const auto* view = std::get_if<std::string_view>(&value))
            return *view;
        if (const auto* owned = std::get_if<std::string>(&value))
            return std::string_view(*owned);
        return std::nullopt;
    }

    // For keys the reading rules always give a text (a null one is never compared).
    std::string_view textOrEmpty(std::string_view key) const {
        return text(key).value_or(std::string_view());
    }

    // A null value equals no expected text, not even an empty one, because an empty optional
    // differs from any string_view.
    bool textIs(std::string_view key, std::string_view expected) const { return text(key) == expected; }
    // The comparison is exact, byte for byte, so "Cash" is not "cash". A null is in no set, which
    // lets callers treat a missing enumeration like an unknown one.
    bool textIn(std::string_view key, std::initializer_list<std::string_view> allowed) const {
        const auto value = text(key);
        for (std::string_view one : allowed)
            if (value == one)
                return true;
        return false;
    }

private:
    // A linear search by name. The key lists are walked for every lookup, and the position found
    // is shared by the list's keys and the values.
    const BackupValue& at(std::string_view key) const {
        for (size_t i = 0; i < m_list.keys.size(); ++i)
            if (key == m_list.keys[i].name)
                return m_values[i];
        // Static, because a reference to it is returned and has to outlive the call.
        static const BackupValue none = nullptr;
        return none;
    }

    // Held by reference, so the list must outlive this object.
    const BackupList& m_list;
    std::vector<BackupValue> m_values;
};

// ---- the text functions of the database, as SQLite computes them ----

// SQLite's functions read a text only up to its first zero byte.
std::string_view untilZero(std::string_view text) {
    // Without a zero byte find() gives npos, and substr() then takes the whole text.
    return text.substr(0, text.find('\0'));
}

// length(): characters, counting a lead byte with its continuation bytes as one.
qint64 sqlLength(std::string_view text) {
    // Cut at the zero byte first: "ab\0cd" has length 2.
    text = untilZero(text);
    qint64 count = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        // A byte from 0xC0 up opens a sequence, and the 10xxxxxx bytes after it are skipped with
        // it. "счёт" is 8 bytes in UTF-8, four pairs, and counts as 4. A continuation byte with no
        // lead before it counts as one character by itself.
        if (lead >= 0xc0)
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80)
                ++i;
        ++count;
    }
    return count;
}

// trim(): spaces only, from both ends of the whole text.
std::string_view sqlTrim(std::string_view text) {
    // Tabs and line breaks are not trimmed, so a name made of one tab has length 1 and passes as a
    // name.
    const size_t first = text.find_first_not_of(' ');
    // An empty text or one of spaces alone; substr() with npos as its start would throw.
    if (first == std::string_view::npos)
        return {};
    // For "  ab " the first kept byte is 2 and the last is 3, so 3 - 2 + 1 = 2 bytes remain.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Trims before the cut at a zero byte, and the order shows: in "ab " followed by a zero byte the
// space is not at the end of the whole text, so it stays and the length is 3, not 2.
qint64 trimmedLength(std::string_view text) {
    return sqlLength(sqlTrim(text));
}

// GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]': the shape of a day, not a check of the calendar.
bool hasDayShape(std::string_view text) {
    text = untilZero(text);
    // Counted after the cut at a zero byte, so bytes behind one do not matter. An empty text,
    // which is also what a null turns into, fails here.
    if (text.size() != 10)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Positions 4 and 7 hold the dashes of "2024-03-01" and the other eight hold ASCII digits.
        // "2024-13-99" passes as well, since the month and day numbers are not looked at.
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}

// ---- shared rules ----

Fault nameLength(const Values& v, const char* key, const char* what, qint64 most) {
    // A null reads as an empty text and a name of spaces trims to nothing, so both have length 0
    // and are refused. The limit counts characters, not bytes: 40 Cyrillic letters fit a limit of
    // 40.
    const qint64 length = trimmedLength(v.textOrEmpty(key));
    if (length < 1 || length > most)
        return fault(key, std::string(what) + ": от 1 до " + std::to_string(most) + " символов");
    return std::nullopt;
}

// The text is not trimmed here, so spaces at its ends count towards the 200. Null and empty texts
// pass with length 0.
Fault textAtMost200(const Values& v, const char* key, const char* what) {
    if (sqlLength(v.textOrEmpty(key)) > 200)
        return fault(key, std::string(what) + ": не длиннее 200 символов");
    return std::nullopt;
}

// With optional set a null passes, but an empty text does not: it is a value, and its shape is
// wrong. Without it a null is refused through textOrEmpty.
Fault day(const Values& v, const char* key, bool optional) {
    if (optional && v.isNull(key))
        return std::nullopt;
    if (!hasDayShape(v.textOrEmpty(key)))
        return fault(key, "дата должна быть в виде ГГГГ-ММ-ДД");
    return std::nullopt;
}

// With optional set a null passes and zero is still refused. Without it a null counts as 0 and is
// refused with the same reason.
Fault amountAboveZero(const Values& v, const char* key, bool optional) {
    if (optional && v.isNull(key))
        return std::nullopt;
    if (v.integer(key).value_or(0) <= 0)
        return fault(key, "сумма должна быть больше нуля");
    return std::nullopt;
}

// Days are compared as texts, as the database does.
Fault endNotBeforeStart(const Values& v, const char* startKey, const char* endKey) {
    // Texts of the form YYYY-MM-DD sort as the days do, so "2024-02-10" comes before "2024-10-02".
    // This holds once both have passed day(), which is why the callers run that check first. A
    // missing start or end leaves nothing to compare, and equal days pass.
    const auto start = v.text(startKey);
    const auto end = v.text(endKey);
    if (start && end && *end < *start)
        return fault(endKey, "дата окончания не может быть раньше даты начала");
    return std::nullopt;
}

// The schedule of tasks and plan payments: once, daily, weekly on the listed weekdays, or monthly on a day
// from 1 to 28 or on the last day.
Fault scheduleShape(const Values& v) {
    // Which of the three schedule fields may be filled depends on the kind of schedule; a field
    // that belongs to another kind is refused by its own key.
    const bool noWeekdays = v.isNull("weekdays");
    const bool noDay = v.isNull("dayOfMonth");
    // A null flag counts as 0, that is, not set.
    const qint64 last = v.integer("lastDayOfMonth").value_or(0);
    // These two kinds carry no further fields: all three must be unset.
    if (v.textIn("schedule", {"once", "daily"})) {
        if (!noWeekdays)
            return fault("weekdays", "дни недели задаются только у еженедельного расписания");
        if (!noDay)
            return fault("dayOfMonth", "день месяца задаётся только у ежемесячного расписания");
        if (last != 0)
            return fault("lastDayOfMonth", "последний день месяца задаётся только у ежемесячного расписания");
        return std::nullopt;
    }
    if (v.textIs("schedule", "weekly")) {
        // The list of weekdays must hold something besides spaces; what it holds is not examined
        // here.
        if (noWeekdays || trimmedLength(v.textOrEmpty("weekdays")) == 0)
            return fault("weekdays", "у еженедельного расписания нужны дни недели");
        if (!noDay)
            return fault("dayOfMonth", "день месяца задаётся только у ежемесячного расписания");
        if (last != 0)
            return fault("lastDayOfMonth", "последний день месяца задаётся только у ежемесячного расписания");
        return std::nullopt;
    }
    if (v.textIs("schedule", "monthly")) {
        // Only the weekdays are judged for a monthly schedule. Its day is left to monthDay, which
        // taskFault and planPaymentFault run right after this check.
        if (!noWeekdays)
            return fault("weekdays", "дни недели задаются только у еженедельного расписания");
        return std::nullopt;
    }
    // Reached by an unknown kind and by a null one, since neither equals any of the names above.
    return fault("schedule", "расписание: once, daily, weekly или monthly");
}

// The day of a monthly schedule: the last day of the month, or a day from 1 to 28.
Fault monthDay(const Values& v) {
    // The two ways to give the day exclude each other. A flag of 1 demands a null dayOfMonth; any
    // other flag value demands a day.
    const qint64 last = v.integer("lastDayOfMonth").value_or(0);
    const auto dayOfMonth = v.integer("dayOfMonth");
    if (last == 1) {
        if (dayOfMonth)
            return fault("dayOfMonth", "день месяца не задаётся вместе с последним днём месяца");
        return std::nullopt;
    }
    // Every month has a 28th, so a day within this range exists in each of them.
    if (!dayOfMonth || *dayOfMonth < 1 || *dayOfMonth > 28)
        return fault("dayOfMonth", "день месяца: от 1 до 28");
    return std::nullopt;
}

// A reference the table cannot be without: an empty id names no row.
Fault requiredReference(const Values& v, const char* key) {
    // The id is not trimmed, so an id of one space counts as given. Whether its row exists is not
    // asked here.
    if (v.textOrEmpty(key).empty())
        return fault(key, "не указано, к какой записи относится");
    return std::nullopt;
}

// Runs the rules from left to right and keeps the first fault. Once found holds one, the
// conditional no longer calls the remaining rules, so a later rule may count on the earlier ones
// having passed, and the user sees the earliest problem in the order written.
template <typename... Rules> Fault first(Rules... rules) {
    Fault found;
    ((found = found ? found : rules()), ...);
    return found;
}

// ---- the tables ----

Fault bankFault(const Values& v) {
    return nameLength(v, "name", "название банка", 40);
}

// The order matters at the end: both days get their shape checked before endNotBeforeStart
// compares them as texts.
Fault accountFault(const Values& v) {
    return first([&] { return nameLength(v, "name", "название счёта", 40); },
                 [&]() -> Fault {
                     // A null type is in no set, so it is refused here as well, and the next rule
                     // can rely on one of these four.
                     if (!v.textIn("type", {"cash", "card", "deposit", "other"}))
                         return fault("type", "тип счёта: cash, card, deposit или other");
                     return std::nullopt;
                 },
                 [&]() -> Fault {
                     // For a deposit the rate and both days may be filled or null; for the other
                     // kinds all three must be null, and the first one filled, in this order, is
                     // named as the key at fault.
                     if (v.textIs("type", "deposit"))
                         return std::nullopt;
                     for (const char* key : {"annualRateBps", "openedOn", "maturityOn"})
                         if (!v.isNull(key))
                             return fault(key, "ставка и сроки бывают только у вклада");
                     return std::nullopt;
                 },
                 [&]() -> Fault {
                     // A null rate passes. The range runs in hundredths of a percent: 10000 is the
                     // 100% of the message, and 750 would be 7.5%.
                     const auto rate = v.integer("annualRateBps");
                     if (rate && (*rate < 0 || *rate > 10000))
                         return fault("annualRateBps", "ставка: от 0 до 100%");
                     return std::nullopt;
                 },
                 [&] { return day(v, "openedOn", true); }, [&] { return day(v, "maturityOn", true); },
                 [&] { return endNotBeforeStart(v, "openedOn", "maturityOn"); });
}

Fault categoryFault(const Values& v) {
    return first([&] { return nameLength(v, "name", "название категории", 40); },
                 [&]() -> Fault {
                     if (!v.textIn("kind", {"expense", "income"}))
                         return fault("kind", "вид категории: expense или income");
                     return std::nullopt;
                 });
}

// Plain fields are judged first, then two shapes that do not depend on each other: the frequency
// decides which day fields are filled, and the type decides between a category and a receiving
// account.
Fault recurringRuleFault(const Values& v) {
    return first([&] { return nameLength(v, "title", "название правила", 80); },
                 [&] { return requiredReference(v, "accountId"); },
                 [&] { return amountAboveZero(v, "amountMinor", false); },
                 [&] { return textAtMost200(v, "description", "описание"); },
                 [&] { return day(v, "startOn", false); }, [&] { return day(v, "nextOn", false); },
                 [&]() -> Fault {
                     if (v.textIs("frequency", "monthly")) {
                         // A monthly rule must leave the weekday null; monthDay then judges the
                         // day itself.
                         if (!v.isNull("weekday"))
                             return fault("weekday", "день недели задаётся только у еженедельного правила");
                         return monthDay(v);
                     }
                     if (v.textIs("frequency", "weekly")) {
                         // A weekly rule needs a weekday from 1 to 7 and neither form of a month
                         // day.
                         const auto weekday = v.integer("weekday");
                         if (!weekday || *weekday < 1 || *weekday > 7)
                             return fault("weekday", "день недели: от 1 до 7");
                         if (!v.isNull("dayOfMonth"))
                             return fault("dayOfMonth", "день месяца задаётся только у ежемесячного правила");
                         if (v.integer("lastDayOfMonth").value_or(0) != 0)
                             return fault("lastDayOfMonth",
                                          "последний день месяца задаётся только у ежемесячного правила");
                         return std::nullopt;
                     }
                     return fault("frequency", "повторение: monthly или weekly");
                 },
                 [&]() -> Fault {
                     // A transfer has a receiving account and no category; an expense or income
                     // has it the other way round. transactionFault keeps the same pairing.
                     if (v.textIs("type", "transfer")) {
                         if (!v.isNull("categoryId"))
                             return fault("categoryId", "у перевода нет категории");
                         if (v.isNull("toAccountId"))
                             return fault("toAccountId", "у перевода нужен счёт зачисления");
                         return std::nullopt;
                     }
                     if (v.textIn("type", {"expense", "income"})) {
                         if (v.isNull("categoryId"))
                             return fault("categoryId", "у расхода и дохода нужна категория");
                         if (!v.isNull("toAccountId"))
                             return fault("toAccountId", "счёт зачисления бывает только у перевода");
                         return std::nullopt;
                     }
                     return fault("type", "тип операции: expense, income или transfer");
                 });
}

// Besides the single fields, the type fixes which of the time, category and receiving account must
// be there and which must be absent.
Fault transactionFault(const Values& v) {
    return first([&] { return requiredReference(v, "accountId"); },
                 [&] { return amountAboveZero(v, "amountMinor", false); },
                 [&] { return day(v, "happenedOn", false); },
                 [&] { return textAtMost200(v, "description", "описание"); },
                 [&]() -> Fault {
                     // Minutes counted from midnight: 23 * 60 + 59 = 1439 is the last. A null
                     // passes here, and the next rule decides by the type whether it may be null.
                     const auto minute = v.integer("happenedMinute");
                     if (minute && (*minute < 0 || *minute > 1439))
                         return fault("happenedMinute", "время: от 00:00 до 23:59");
                     return std::nullopt;
                 },
                 [&]() -> Fault {
                     if (v.textIs("type", "transfer")) {
                         // A transfer must have no time, while an expense or income must have one,
                         // so a null minute is right for the first and a fault for the others.
                         if (!v.isNull("happenedMinute"))
                             return fault("happenedMinute", "у перевода нет времени");
                         if (!v.isNull("categoryId"))
                             return fault("categoryId", "у перевода нет категории");
                         if (v.isNull("toAccountId"))
                             return fault("toAccountId", "у перевода нужен счёт зачисления");
                         // A null counts as 0, not a correction. The flag is judged for transfers
                         // alone; an expense or income may carry it.
                         if (v.integer("isCorrection").value_or(0) != 0)
                             return fault("isCorrection", "перевод не бывает корректировкой");
                         return std::nullopt;
                     }
                     if (v.textIn("type", {"expense", "income"})) {
                         if (v.isNull("happenedMinute"))
                             return fault("happenedMinute", "у расхода и дохода нужно время");
                         if (v.isNull("categoryId"))
                             return fault("categoryId", "у расхода и дохода нужна категория");
                         if (!v.isNull("toAccountId"))
                             return fault("toAccountId", "счёт зачисления бывает только у перевода");
                         return std::nullopt;
                     }
                     return fault("type", "тип операции: expense, income или transfer");
                 });
}

// A null limit counts as 0 and is refused.
Fault budgetFault(const Values& v) {
    if (v.integer("limitMinor").value_or(0) <= 0)
        return fault("limitMinor", "лимит должен быть больше нуля");
    return std::nullopt;
}

Fault recurringApplicationFault(const Values& v) {
    return first([&] { return requiredReference(v, "ruleId"); }, [&] { return day(v, "happenedOn", false); },
                 [&]() -> Fault {
                     // The status and the link go together: "created" needs a transaction id and
                     // "skipped" must have none. Any other status, a null included, is refused at
                     // the end.
                     if (v.textIs("status", "created")) {
                         if (v.isNull("transactionId"))
                             return fault("transactionId", "у созданной операции нужна ссылка на неё");
                         return std::nullopt;
                     }
                     if (v.textIs("status", "skipped")) {
                         if (!v.isNull("transactionId"))
                             return fault("transactionId", "у пропущенной операции нет ссылки на операцию");
                         return std::nullopt;
                     }
                     return fault("status", "состояние: created или skipped");
                 });
}

Fault actualBalanceFault(const Values& v) {
    return first([&] { return requiredReference(v, "accountId"); }, [&] { return day(v, "day", false); });
}

// The last rule adds the check of the month day that scheduleShape leaves open; for the other
// schedules it returns no fault.
Fault taskFault(const Values& v) {
    return first([&] { return nameLength(v, "title", "название задачи", 80); },
                 [&] { return textAtMost200(v, "details", "подробности"); },
                 [&] { return day(v, "startOn", false); }, [&] { return day(v, "endOn", true); },
                 [&] { return endNotBeforeStart(v, "startOn", "endOn"); }, [&] { return scheduleShape(v); },
                 [&] { return v.textIs("schedule", "monthly") ? monthDay(v) : std::nullopt; });
}

Fault taskMarkFault(const Values& v) {
    return first([&] { return requiredReference(v, "taskId"); }, [&] { return day(v, "day", false); },
                 [&] { return textAtMost200(v, "comment", "комментарий"); });
}

// Unlike an operation's, the amount may be null, meaning the payment has none set; when present it
// must be above zero. The schedule is judged just as a task's is.
Fault planPaymentFault(const Values& v) {
    return first([&] { return nameLength(v, "title", "название платежа", 80); },
                 [&] { return textAtMost200(v, "comment", "комментарий"); },
                 [&]() -> Fault {
                     if (!v.textIn("type", {"expense", "income"}))
                         return fault("type", "тип платежа: expense или income");
                     return std::nullopt;
                 },
                 [&] { return amountAboveZero(v, "amountMinor", true); },
                 [&] { return day(v, "startOn", false); }, [&] { return day(v, "endOn", true); },
                 [&] { return endNotBeforeStart(v, "startOn", "endOn"); }, [&] { return scheduleShape(v); },
                 [&] { return v.textIs("schedule", "monthly") ? monthDay(v) : std::nullopt; });
}

Fault planPaymentMarkFault(const Values& v) {
    return first([&] { return day(v, "day", false); },
                 [&] { return amountAboveZero(v, "amountMinor", true); },
                 [&]() -> Fault {
                     // A null link passes. A text must hold more than spaces, so an empty one is
                     // refused too, its trimmed length being 0.
                     const auto transaction = v.text("transactionId");
                     if (transaction && trimmedLength(*transaction) == 0)
                         return fault("transactionId", "ссылка на операцию не может быть из одних пробелов");
                     return std::nullopt;
                 });
}

using TableRules = Fault (*)(const Values&);

// One line of the table below: a list's name, its rule function, the keys that refer to other
// lists, and the keys whose values together must be unique among live rows. The views point at
// string literals, so they stay valid for the whole run.
struct ListRules {
    std::string_view list;
    TableRules rules;
    std::vector<std::pair<std::string_view, std::string_view>> references; // key, list
    std::vector<std::string_view> place;                                   // the keys of its live index
};

// Built on the first call and shared afterwards, so pointers to its entries and the views handed
// out by recordReferences stay valid. The size is part of the type: a new list needs its line and
// a larger count in both declarations.
const std::array<ListRules, 12>& listRules() {
    static const std::array<ListRules, 12> rules{{
        {"banks", bankFault, {}, {}},
        {"accounts", accountFault, {{"bankId", "banks"}}, {}},
        {"categories", categoryFault, {}, {}},
        {"transactions",
         transactionFault,
         {{"accountId", "accounts"},
          {"toAccountId", "accounts"},
          {"depositId", "accounts"},
          {"categoryId", "categories"},
          {"recurringRuleId", "recurringRules"}},
         {}},
        // The owner of a limit is always the local user: its place is the currency.
        {"budgets", budgetFault, {}, {"currencyCode"}},
        {"recurringRules",
         recurringRuleFault,
         {{"accountId", "accounts"}, {"toAccountId", "accounts"}, {"categoryId", "categories"}},
         {}},
        {"recurringApplications",
         recurringApplicationFault,
         {{"ruleId", "recurringRules"}, {"transactionId", "transactions"}},
         {"ruleId", "happenedOn"}},
        {"actualBalances", actualBalanceFault, {{"accountId", "accounts"}}, {"accountId", "day"}},
        {"tasks", taskFault, {}, {}},
        {"taskMarks", taskMarkFault, {{"taskId", "tasks"}}, {"taskId", "day"}},
        {"planPayments", planPaymentFault, {}, {}},
        {"planPaymentMarks", planPaymentMarkFault, {}, {"paymentId", "day"}},
    }};
    return rules;
}

// Matches by name; null for a list that has no rules, which each caller turns into its own answer.
const ListRules* rulesOf(const BackupList& list) {
    for (const ListRules& rules : listRules())
        if (rules.list == list.name)
            return &rules;
    return nullptr;
}

// For callers that do not care why a record cannot be read. recordFault does its own reading,
// because it reports the key the exception names.
std::optional<Values> readValues(const BackupList& list, const BackupRecord& record) {
    try {
        return Values(list, readBackupRecord(list, record));
    } catch (const BackupRecordException&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<RecordFault> recordFault(const BackupList& list, const BackupRecord& record) {
    // Declared outside the try block so that the values outlive it; just the reading is guarded,
    // not the rules.
    std::vector<BackupValue> values;
    try {
        values = readBackupRecord(list, record);
    } catch (const BackupRecordException& broken) {
        return RecordFault{broken.key(), "неверное поле «" + broken.key() + "»"};
    }
    const ListRules* rules = rulesOf(list);
    // No key of the record is to blame for an unknown list, so the fault is put on "id".
    if (!rules)
        return RecordFault{"id", "неизвестный список «" + std::string(list.name) + "»"};
    return rules->rules(Values(list, std::move(values)));
}

std::vector<RecordReference> recordReferences(const BackupList& list, const BackupRecord& record) {
    std::vector<RecordReference> references;
    // Works on the record as it came, without readBackupRecord, so a record with faults elsewhere
    // still lists its references.
    const ListRules* rules = rulesOf(list);
    if (!rules || !record.is_object())
        return references;
    for (const auto& [key, target] : rules->references) {
        const auto value = record.find(key);
        // A key that is absent, null, not a string or empty is no reference and is skipped. The
        // key and list in the result are views into the static table, while the id is copied and
        // does not depend on the record.
        if (value != record.end() && value->is_string() && !value->get_ref<const std::string&>().empty())
            references.push_back({key, target, value->get<std::string>()});
    }
    return references;
}

std::vector<std::string> recordLivePlaces(const BackupList& list, const BackupRecord& record) {
    const ListRules* rules = rulesOf(list);
    // Most lists have no unique index, and then the record is not read at all.
    if (!rules || rules->place.empty())
        return {};
    const auto values = readValues(list, record);
    // Only live rows compete for a place, so a filled deletedAt means none. A list without that
    // key reads as null here, and its records count as live.
    if (!values || !values->isNull("deletedAt"))
        return {};
    // Ids are any text, so no separator is safe: every value goes with its length.
    std::string place;
    // A budget in RUB gives "3:RUB"; a task mark for task "a" on 2024-03-01 gives
    // "1:a10:2024-03-01". A null value is written "0:", like an empty one. The keys are taken in
    // the table's order, so equal values give equal texts.
    for (std::string_view key : rules->place) {
        const std::string_view value = values->textOrEmpty(key);
        place += std::to_string(value.size());
        place += ':';
        place += value;
    }
    return {place};
}

} // namespace vovavev
