/*
 * Turns one JSON record of a backup list into values, one for each key of the list and in the same
 * order. RecordReader looks up each key, applies its rule, and throws a BackupRecordException at
 * the first value that breaks it, so the caller gets either the full row or nothing. Two things
 * pass from one key to a later one: the type, for a missing minute, and the currency sign. Keys of
 * the record that the list does not name are not looked at.
 */
#include "domain/backup_record.h"

#include "core/money.h"

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

// Serves the error report, so a missing or non-text id gives an empty string instead of a second
// failure.
std::string recordId(const Json& record) {
    const auto id = record.find("id");
    return id != record.end() && id->is_string() ? id->get<std::string>() : std::string();
}

// Meant for one record and one pass, since the type and sign found on the way stay in the members.
class RecordReader {
public:
    RecordReader(const BackupList& list, const Json& record) : m_list(list), m_record(record) {}

    std::vector<BackupValue> read() {
        std::vector<BackupValue> values;
        values.reserve(m_list.keys.size());
        for (const BackupKey& key : m_list.keys) {
            // An entry that is not a JSON object finds no key at all and so fails at "id", the
            // first one.
            const auto it = m_record.find(key.name);
            values.push_back(value(key, it == m_record.end() ? nullptr : &*it));
        }
        return values;
    }

private:
    // Never returns, which is why the rules below can use a value right after their check.
    [[noreturn]] void breaks(const char* key) const {
        throw BackupRecordException(m_list.name, recordId(m_record), key);
    }

    // Needs a value already known to be a string; the JSON library throws its own exception for
    // another type.
    static std::string_view text(const Json& value) { return value.get_ref<const std::string&>(); }

    BackupValue value(const BackupKey& key, const Json* value) {
        // A null and a missing key are treated alike by the rules that use this.
        const bool absent = !value || value->is_null();
        switch (key.rule) {
        case BackupRule::id:
            if (absent || !value->is_string() || text(*value).empty())
                breaks(key.name);
            return text(*value);
        case BackupRule::text:
            if (absent || !value->is_string())
                breaks(key.name);
            // Kept for the minute rule; the view points into the record, which outlives this
            // reader.
            if (std::string_view(key.name) == "type")
                m_type = text(*value);
            return text(*value);
        case BackupRule::optionalText:
            if (absent || (value->is_string() && text(*value).empty()))
                return nullptr;
            if (!value->is_string())
                breaks(key.name);
            return text(*value);
        case BackupRule::textOrEmpty:
            if (absent)
                return std::string_view();
            if (!value->is_string())
                breaks(key.name);
            return text(*value);
        case BackupRule::integer:
        case BackupRule::optionalInteger: {
            if (absent && key.rule == BackupRule::optionalInteger)
                return nullptr;
            // A missing required number takes the same path as an unreadable one and is reported
            // under its key.
            const auto number = absent ? std::nullopt : backupWholeNumber(*value);
            if (!number)
                breaks(key.name);
            return *number;
        }
        case BackupRule::minute: {
            // The type is read before the minute.
            if (absent)
                return m_type == "transfer" ? BackupValue(nullptr) : BackupValue(qint64(0));
            const auto number = backupWholeNumber(*value);
            if (!number)
                breaks(key.name);
            return *number;
        }
        case BackupRule::flag:
        case BackupRule::flagDefaultTrue:
            if (absent)
                return qint64(key.rule == BackupRule::flagDefaultTrue ? 1 : 0);
            // Only JSON true and false pass; the numbers 0 and 1 do not, although the result is
            // stored as 0 or 1.
            if (!value->is_boolean())
                breaks(key.name);
            return qint64(value->get<bool>() ? 1 : 0);
        case BackupRule::instant:
        case BackupRule::optionalInstant: {
            if (absent && key.rule == BackupRule::optionalInstant)
                return nullptr;
            const auto instant = absent ? std::nullopt : parseBackupInstant(*value);
            if (!instant)
                breaks(key.name);
            // Every accepted form leaves in one spelling: the number 1714558830481 becomes
            // "2024-05-01T10:20:30.481Z".
            return formatBackupInstant(*instant);
        }
        case BackupRule::currencyCode:
            return currency(value);
        // Set by currency() when the code was read, so the list must name the code first.
        case BackupRule::currencySign:
            return m_sign;
        }
        breaks(key.name);
    }

    // RUB and ₽ without a code; the code's own sign when the record names none. The sign is kept for the
    // next key.
    BackupValue currency(const Json* code) {
        // Without a code, any sign in the record is ignored and the pair is always RUB and ₽.
        if (!code || code->is_null()) {
            m_sign = std::string_view("₽");
            return std::string_view("RUB");
        }
        if (!code->is_string() || text(*code).empty())
            breaks("currencyCode");
        // Looked up ahead of its turn because its default depends on the code. Only a missing or
        // null sign takes that default; an empty or non-text one breaks the rule.
        const auto sign = m_record.find("currencySign");
        if (sign == m_record.end() || sign->is_null())
            m_sign = currencyByCode(QString::fromStdString(code->get<std::string>())).sign.toStdString();
        else if (sign->is_string() && !text(*sign).empty())
            m_sign = text(*sign);
        else
            breaks("currencySign");
        return text(*code);
    }

    const BackupList& m_list;
    const Json& m_record;
    std::string_view m_type;
    BackupValue m_sign;
};

} // namespace

// The base class is built before the members, so the message is put together while the three
// strings are still whole, and only then are they moved. It reads like "accounts[a1].name".
BackupRecordException::BackupRecordException(std::string list, std::string id, std::string key)
    : BackupException(BackupFailure::foreign, list + "[" + id + "]." + key), m_list(std::move(list)),
      m_id(std::move(id)), m_key(std::move(key)) {}

std::vector<BackupValue> readBackupRecord(const BackupList& list, const BackupRecord& record) {
    return RecordReader(list, record).read();
}

} // namespace vovavev
