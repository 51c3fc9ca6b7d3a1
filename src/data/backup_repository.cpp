#include "data/backup_repository.h"

#include "core/money.h"
#include "data/database/app_database.h"

#include <new>
#include <sqlite3.h>
#include <string>
#include <unordered_set>

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

// The orders tables are loaded in (referred rows first) and cleared in (referring rows first).
constexpr std::string_view loadOrder[] = {
    "banks",
    "accounts",
    "categories",
    "budgets",
    "recurringRules",
    "transactions",
    "recurringApplications",
    "actualBalances",
    "tasks",
    "taskMarks",
    "planPayments",
    "planPaymentMarks",
};
constexpr std::string_view clearOrder[] = {
    "planPaymentMarks",      "planPayments", "taskMarks",      "tasks",
    "recurringApplications", "transactions", "actualBalances", "budgets",
    "recurringRules",        "categories",   "accounts",       "banks",
};

std::string columnList(const BackupList& list) {
    std::string sql;
    for (const BackupKey& key : list.keys) {
        if (!sql.empty())
            sql += ", ";
        sql += quoteIdentifier(key.name);
    }
    return sql;
}

std::string_view columnText(sqlite3_stmt* stmt, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, index))) : std::string_view();
}

// One stored value as its record value.
Json recordValue(sqlite3_stmt* stmt, int index, BackupRule rule) {
    if (sqlite3_column_type(stmt, index) == SQLITE_NULL)
        return rule == BackupRule::flag              ? Json(false)
               : rule == BackupRule::flagDefaultTrue ? Json(true)
                                                     : Json();
    switch (rule) {
    case BackupRule::integer:
    case BackupRule::optionalInteger:
    case BackupRule::minute:
        return Json(qint64(sqlite3_column_int64(stmt, index)));
    case BackupRule::flag:
    case BackupRule::flagDefaultTrue:
        return Json(sqlite3_column_int64(stmt, index) != 0);
    case BackupRule::instant:
    case BackupRule::optionalInstant: {
        const std::string_view text = columnText(stmt, index);
        if (const auto instant = parseBackupInstantText(text))
            return Json(formatBackupInstant(*instant));
        return Json(std::string(text)); // kept as stored rather than lost
    }
    default:
        return Json(std::string(columnText(stmt, index)));
    }
}

// Rows of one table into records.
BackupRecords readRecords(AppDatabase& database, const BackupList& list) {
    Statement select(database.connection(), "SELECT " + columnList(list) + " FROM " +
                                                quoteIdentifier(list.table) + " WHERE \"userId\" = ?");
    select.bind({toSqlValue(localUserId)});
    BackupRecords records;
    while (select.step()) {
        Json record = Json::object();
        int index = 0;
        for (const BackupKey& key : list.keys) {
            record.emplace(key.name, recordValue(select.handle(), index, key.rule));
            ++index;
        }
        records.push_back(std::move(record));
    }
    return records;
}

[[noreturn]] void breaks(const BackupList& list, const BackupKey& key) {
    throw BackupException(BackupFailure::foreign, std::string(list.name) + "." + key.name);
}

// Binds one record's values to the insert of its table (userId first, then the keys in order), by the
// reading rules.
class RecordBinder {
public:
    RecordBinder(Statement& insert, const BackupList& list) : m_insert(insert), m_list(list) {}

    void bind(const Json& record) {
        m_type = nullptr;
        int position = 2;
        for (const BackupKey& key : m_list.keys) {
            const auto it = record.find(key.name);
            bindKey(position++, key, it == record.end() ? nullptr : &*it, record);
        }
    }

private:
    void text(int position, const Json& value) {
        m_insert.bindText(position, value.get_ref<const std::string&>(), false);
    }

    void bindKey(int position, const BackupKey& key, const Json* value, const Json& record) {
        const bool absent = !value || value->is_null();
        switch (key.rule) {
        case BackupRule::id:
            if (absent || !value->is_string() || value->get_ref<const std::string&>().empty())
                breaks(m_list, key);
            return text(position, *value);
        case BackupRule::text:
            if (absent || !value->is_string())
                breaks(m_list, key);
            if (std::string_view(key.name) == "type")
                m_type = &value->get_ref<const std::string&>();
            return text(position, *value);
        case BackupRule::optionalText:
            if (absent || (value->is_string() && value->get_ref<const std::string&>().empty()))
                return m_insert.bindNull(position);
            if (!value->is_string())
                breaks(m_list, key);
            return text(position, *value);
        case BackupRule::textOrEmpty:
            if (absent)
                return m_insert.bindText(position, "");
            if (!value->is_string())
                breaks(m_list, key);
            return text(position, *value);
        case BackupRule::integer:
        case BackupRule::optionalInteger: {
            if (absent && key.rule == BackupRule::optionalInteger)
                return m_insert.bindNull(position);
            const auto number = absent ? std::nullopt : backupWholeNumber(*value);
            if (!number)
                breaks(m_list, key);
            return m_insert.bindInteger(position, *number);
        }
        case BackupRule::minute: {
            if (absent) {
                if (m_type && *m_type == "transfer")
                    return m_insert.bindNull(position);
                return m_insert.bindInteger(position, 0);
            }
            const auto number = backupWholeNumber(*value);
            if (!number)
                breaks(m_list, key);
            return m_insert.bindInteger(position, *number);
        }
        case BackupRule::flag:
        case BackupRule::flagDefaultTrue:
            if (absent)
                return m_insert.bindInteger(position, key.rule == BackupRule::flagDefaultTrue ? 1 : 0);
            if (!value->is_boolean())
                breaks(m_list, key);
            return m_insert.bindInteger(position, value->get<bool>() ? 1 : 0);
        case BackupRule::instant:
        case BackupRule::optionalInstant: {
            if (absent && key.rule == BackupRule::optionalInstant)
                return m_insert.bindNull(position);
            const auto instant = absent ? std::nullopt : parseBackupInstant(*value);
            if (!instant)
                breaks(m_list, key);
            return m_insert.bindText(position, formatBackupInstant(*instant));
        }
        case BackupRule::currencyCode:
            return bindCurrency(position, key, value, record);
        case BackupRule::currencySign:
            return m_insert.bindText(position, m_sign);
        }
    }

    // The code and, at the next position, the sign: RUB and ₽ without a code; the code's own sign when the
    // record names none.
    void bindCurrency(int position, const BackupKey& key, const Json* code, const Json& record) {
        if (!code || code->is_null()) {
            m_sign = "₽";
            return m_insert.bindText(position, "RUB");
        }
        if (!code->is_string() || code->get_ref<const std::string&>().empty())
            breaks(m_list, key);
        const auto signIt = record.find("currencySign");
        if (signIt == record.end() || signIt->is_null()) {
            m_sign = currencyByCode(QString::fromStdString(code->get_ref<const std::string&>()))
                         .sign.toStdString();
        } else if (signIt->is_string() && !signIt->get_ref<const std::string&>().empty()) {
            m_sign = signIt->get_ref<const std::string&>();
        } else {
            breaks(m_list, {"currencySign", BackupRule::currencySign});
        }
        text(position, *code);
    }

    Statement& m_insert;
    const BackupList& m_list;
    const std::string* m_type = nullptr;
    std::string m_sign;
};

// Loads one list: records whose id is known (already in the table when merging, or earlier in the list)
// are skipped; every other record becomes a row of the local user.
void put(AppDatabase& database, const BackupList& list, const BackupRecords& records, BackupMode mode) {
    SQLite::Database& connection = database.connection();
    std::unordered_set<std::string> known;
    if (mode == BackupMode::merge) {
        Statement ids(connection, "SELECT \"id\" FROM " + quoteIdentifier(list.table));
        while (ids.step())
            known.emplace(columnText(ids.handle(), 0));
    }
    if (records.empty())
        return;

    std::string placeholders = "?";
    for (size_t i = 0; i < list.keys.size(); ++i)
        placeholders += ", ?";
    Statement insert(connection, "INSERT INTO " + quoteIdentifier(list.table) + " (\"userId\", " +
                                     columnList(list) + ") VALUES (" + placeholders + ")");
    const QByteArray owner = localUserId.toUtf8();
    RecordBinder binder(insert, list);
    const BackupKey& idKey = list.keys.front();
    for (const Json& record : records) {
        const auto id = record.find("id");
        if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
            breaks(list, idKey);
        if (!known.insert(id->get_ref<const std::string&>()).second)
            continue;
        insert.reset();
        insert.bindText(1, std::string_view(owner.constData(), size_t(owner.size())), false);
        binder.bind(record);
        insert.execute();
    }
}

} // namespace

BackupRepository::BackupRepository(AppDatabase& database, BackupCodec codec)
    : m_database(database), m_codec(codec) {}

BackupDocument BackupRepository::snapshot() {
    m_database.ensureLocalContour();
    BackupDocument document;
    document.exportedAt = m_database.nowUtc();
    // One read transaction, so the lists agree with each other.
    m_database.transaction([&] {
        const Settings& settings = m_database.settings();
        const auto row = m_database.select(settings).where(settings.userId == localUserId).one();
        if (!row)
            throw std::runtime_error("the settings row of the local user is missing");
        document.settings = {row->theme, row->showKopecks};
        for (const BackupList& list : backupLists())
            document.*list.records = readRecords(m_database, list);
    });
    return document;
}

QByteArray BackupRepository::exportOpen() {
    return m_codec.encodeOpen(snapshot());
}

QByteArray BackupRepository::exportClosed(const QString& phrase) {
    if (phrase.isEmpty())
        throw BackupException(BackupFailure::phrase);
    return m_codec.seal(snapshot(), phrase);
}

void BackupRepository::apply(const BackupDocument& document, BackupMode mode) {
    try {
        m_database.ensureLocalContour();
        m_database.transaction([&] {
            if (mode == BackupMode::replace) {
                for (std::string_view name : clearOrder)
                    Statement(m_database.connection(),
                              "DELETE FROM " + quoteIdentifier(findBackupList(name)->table))
                        .execute();
                SettingsCompanion changes;
                changes.theme = document.settings.theme;
                changes.showKopecks = document.settings.showKopecks;
                m_database.update(m_database.settings()).set(changes).run();
            }
            for (std::string_view name : loadOrder) {
                const BackupList& list = *findBackupList(name);
                put(m_database, list, document.*list.records, mode);
            }
        });
    } catch (const BackupException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw BackupException(BackupFailure::rejected, error.what());
    }
}

} // namespace vovavev
