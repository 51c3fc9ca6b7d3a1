#include "data/backup_repository.h"

#include "data/database/app_database.h"
#include "domain/backup_record.h"

#include <new>
#include <sqlite3.h>
#include <string>
#include <unordered_set>
#include <variant>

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

// Binds one record's values to the insert of its table (userId first, then the keys in order), read by
// the rules that the sync server checks rows with too.
void bindRecord(Statement& insert, const BackupList& list, const Json& record) {
    int position = 2;
    for (const BackupValue& value : readBackupRecord(list, record)) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>)
                    insert.bindNull(position);
                else if constexpr (std::is_same_v<T, qint64>)
                    insert.bindInteger(position, v);
                else
                    insert.bindText(position, v);
            },
            value);
        ++position;
    }
}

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
    for (const Json& record : records) {
        const auto id = record.find("id");
        if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
            throw BackupRecordException(list.name, {}, "id");
        if (!known.insert(id->get_ref<const std::string&>()).second)
            continue;
        insert.reset();
        insert.bindText(1, std::string_view(owner.constData(), size_t(owner.size())), false);
        bindRecord(insert, list, record);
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
