#include "data/backup_repository.h"

#include "core/money.h"
#include "core/record_kinds.h"
#include "data/backup_files.h"
#include "data/database/app_database.h"
#include "data/database/sync_tables.h"
#include "data/storage_failure.h"
#include "domain/backup_record.h"
#include "domain/record_rules.h"

#include <QBuffer>
#include <new>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

// The orders tables are loaded in (referred rows first) and cleared in (referring rows first).
constexpr const auto& loadOrder = kRecordKindsReferredFirst;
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

// Rows of one table as records, one at a time.
void forEachRecord(SQLite::Database& connection, const BackupList& list,
                   const std::function<void(const BackupRecord&)>& take) {
    Statement select(connection, "SELECT " + columnList(list) + " FROM " + quoteIdentifier(list.table) +
                                     " WHERE \"userId\" = ?");
    select.bind({toSqlValue(localUserId)});
    while (select.step()) {
        Json record = Json::object();
        int index = 0;
        for (const BackupKey& key : list.keys) {
            record.emplace(key.name, recordValue(select.handle(), index, key.rule));
            ++index;
        }
        take(record);
    }
}

BackupRecords readRecords(AppDatabase& database, const BackupList& list) {
    BackupRecords records;
    forEachRecord(database.connection(), list,
                  [&](const BackupRecord& record) { records.push_back(record); });
    return records;
}

BackupSettings readSettings(AppDatabase& database) {
    const Settings& settings = database.settings();
    const auto row = database.select(settings).where(settings.userId == localUserId).one();
    if (!row)
        throw std::runtime_error("the settings row of the local user is missing");
    return {row->theme, row->showKopecks};
}

// Merging: accounts of the backup that stand for an account already here, by id (see CashAccountsHere).
using AccountAliases = std::unordered_map<std::string, std::string>;

bool namesAccount(std::string_view key) {
    return key == "accountId" || key == "toAccountId" || key == "depositId";
}

const std::string& aliased(const AccountAliases& aliases, const std::string& id) {
    const auto it = aliases.find(id);
    return it == aliases.end() ? id : it->second;
}

bool isLive(const Json& record) {
    const auto deletedAt = record.find("deletedAt");
    return deletedAt == record.end() || deletedAt->is_null();
}

const std::string* textMember(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Every database starts with the cash account "Наличные" (RUB, opening 0) under an id of its own, so two
// ledgers merged would show it twice. A live account of the backup that looks like it (the same name, type,
// currency and opening balance as a live one here) is taken as that one: its operations, rules and counted
// balances go onto the account already here.
class CashAccountsHere {
public:
    explicit CashAccountsHere(AppDatabase& database) {
        Statement select(database.connection(),
                         "SELECT \"id\", \"openingMinor\" FROM \"accounts\" WHERE \"userId\" = ? AND "
                         "\"deletedAt\" IS NULL AND \"name\" = ? AND \"type\" = 'cash' AND "
                         "\"currencyCode\" = 'RUB' ORDER BY \"sortOrder\", \"id\"");
        select.bind({toSqlValue(localUserId), toSqlValue(QString::fromStdString(cashName))});
        while (select.step())
            m_here.emplace(sqlite3_column_int64(select.handle(), 1),
                           std::string(columnText(select.handle(), 0)));
    }

    // The account here that a backup's account (whose id the database does not know) stands for.
    const std::string* match(const Json& record) const {
        if (m_here.empty())
            return nullptr;
        const std::string* name = textMember(record, "name");
        const std::string* type = textMember(record, "type");
        const auto code = record.find("currencyCode");
        const auto opening = record.find("openingMinor");
        if (!isLive(record) || !name || *name != cashName || !type || *type != "cash" ||
            opening == record.end())
            return nullptr;
        if (code != record.end() && !code->is_null() && *code != "RUB")
            return nullptr;
        const auto minor = backupWholeNumber(*opening);
        const auto found = minor ? m_here.find(*minor) : m_here.end();
        return found == m_here.end() ? nullptr : &found->second;
    }

private:
    static inline const std::string cashName = "Наличные";
    std::unordered_map<qint64, std::string> m_here; // opening balance -> account id
};

// Merging: the live rows that a live unique index already holds, keyed by its columns, so that a record
// taking the same place (a second limit for one currency, a second counted balance of an account on one
// day) is left out like a known id rather than refusing the whole merge.
class LivePlaces {
public:
    LivePlaces(AppDatabase& database, const BackupList& list, const AccountAliases& aliases)
        : m_aliases(aliases) {
        for (const LiveIndexInfo& index : liveIndexes()) {
            if (std::string_view(index.table) != list.table)
                continue;
            m_indexes.push_back(&index);
            std::unordered_set<std::string>& taken = m_taken.emplace_back();
            Statement select(database.connection(), "SELECT " + quoteIdentifier(index.columns[0]) + ", " +
                                                        quoteIdentifier(index.columns[1]) + " FROM " +
                                                        quoteIdentifier(list.table) +
                                                        " WHERE \"deletedAt\" IS NULL");
            while (select.step())
                taken.insert(joined(columnText(select.handle(), 0), columnText(select.handle(), 1)));
        }
    }

    // False when a place of the record is taken; otherwise its places are taken from now on.
    bool take(const Json& record) {
        if (m_indexes.empty() || !isLive(record))
            return true;
        std::vector<std::string> keys;
        for (const LiveIndexInfo* index : m_indexes) {
            std::string_view parts[2];
            for (int i = 0; i < 2; ++i) {
                const std::string_view column = index->columns[size_t(i)];
                if (column == "userId") {
                    parts[i] = localUserIdUtf8();
                    continue;
                }
                const std::string* value = textMember(record, index->columns[size_t(i)]);
                if (!value)
                    return true; // the reading rules refuse it
                parts[i] = namesAccount(column) ? aliased(m_aliases, *value) : *value;
            }
            keys.push_back(joined(parts[0], parts[1]));
        }
        for (size_t i = 0; i < keys.size(); ++i)
            if (m_taken[i].contains(keys[i]))
                return false;
        for (size_t i = 0; i < keys.size(); ++i)
            m_taken[i].insert(std::move(keys[i]));
        return true;
    }

private:
    static std::string joined(std::string_view a, std::string_view b) {
        std::string key(a);
        key += '\x1f';
        key += b;
        return key;
    }
    static std::string_view localUserIdUtf8() {
        static const QByteArray utf8 = localUserId.toUtf8();
        return {utf8.constData(), size_t(utf8.size())};
    }

    const AccountAliases& m_aliases;
    std::vector<const LiveIndexInfo*> m_indexes;
    std::vector<std::unordered_set<std::string>> m_taken;
};

// Binds one record's values to the insert of its table (userId first, then the keys in order), read by
// the rules that the sync server checks rows with too. Merging puts an aliased account's id in its place.
void bindRecord(Statement& insert, const BackupList& list, const Json& record,
                const AccountAliases& aliases) {
    int position = 2;
    std::vector<BackupValue> values = readBackupRecord(list, record);
    for (size_t i = 0; i < values.size(); ++i) {
        BackupValue& value = values[i];
        if (i < list.keys.size() && namesAccount(list.keys[i].name)) {
            if (const auto* view = std::get_if<std::string_view>(&value))
                value = aliased(aliases, std::string(*view));
            else if (const auto* text = std::get_if<std::string>(&value))
                value = aliased(aliases, *text);
        }
        bindBackupValue(insert, position, value);
        ++position;
    }
}

// Loads records one at a time, in the order they come: a record whose id is known (in the table already,
// or earlier in its list) is skipped; every other becomes a row of the local user. Merging also leaves out
// the backup's seeded cash account and records whose live place is taken (see above). What it keeps does
// not grow with the records: whether an id is known is asked of the table.
class RecordWriter : public BackupPayloadSink {
public:
    RecordWriter(AppDatabase& database, BackupMode mode)
        : m_database(database), m_mode(mode), m_owner(localUserId.toUtf8()) {}

    // Replacing takes the backup's settings; merging keeps those here.
    void settings(const BackupSettings& settings) override {
        if (m_mode != BackupMode::replace)
            return;
        SettingsCompanion changes;
        changes.theme = settings.theme;
        changes.showKopecks = settings.showKopecks;
        m_database.update(m_database.settings()).set(changes).run();
    }

    void record(const BackupList& list, BackupRecord&& record) override { put(list, record); }

    void put(const BackupList& list, const Json& record) {
        ListState& state = stateOf(list);
        const auto idMember = record.find("id");
        if (idMember == record.end() || !idMember->is_string() ||
            idMember->get_ref<const std::string&>().empty())
            throw BackupRecordException(list.name, {}, "id");
        const std::string& id = idMember->get_ref<const std::string&>();
        if (m_mode == BackupMode::replace)
            return putIntoEmptied(list, state, record, id);
        if (state.passed.contains(id) || known(state, id))
            return;
        {
            if (state.accounts) {
                if (!m_cash)
                    m_cash.emplace(m_database);
                if (const std::string* here = m_cash->match(record)) {
                    m_aliases.emplace(id, *here);
                    state.passed.insert(id);
                    return;
                }
            }
            if (!state.places->take(record)) {
                state.passed.insert(id);
                return;
            }
        }
        // The user is told the list, record and key, rather than a raw CHECK failure of the database.
        if (const auto fault = recordFault(list, record))
            throw BackupRecordException(list.name, id, fault->key);
        Statement& insert = state.insert;
        insert.reset();
        insert.bindText(1, std::string_view(m_owner.constData(), size_t(m_owner.size())), false);
        bindRecord(insert, list, record, m_aliases);
        insert.execute();
    }

private:
    struct ListState;

    static bool known(ListState& state, const std::string& id) {
        state.exists.reset();
        state.exists.bindText(1, id, false);
        const bool found = state.exists.step();
        state.exists.reset();
        return found;
    }

    // Replacing: the table held nothing before, so a record goes straight in, and its id (a second record
    // with it is skipped) and its faults are looked at only when the database refuses it. The table's
    // checks are the record rules', so the same records go in and the same fault is named.
    void putIntoEmptied(const BackupList& list, ListState& state, const Json& record, const std::string& id) {
        Statement& insert = state.insert;
        try {
            insert.reset();
            insert.bindText(1, std::string_view(m_owner.constData(), size_t(m_owner.size())), false);
            bindRecord(insert, list, record, m_aliases);
            insert.execute();
        } catch (const BackupRecordException&) {
            if (known(state, id))
                return;
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            insert.reset();
            if (known(state, id))
                return;
            if (const auto fault = recordFault(list, record))
                throw BackupRecordException(list.name, id, fault->key);
            throw;
        }
    }

    struct ListState {
        ListState(AppDatabase& database, const BackupList& list, BackupMode mode,
                  const AccountAliases& aliases)
            : insert(database.connection(), insertSql(list, mode)),
              exists(database.connection(),
                     "SELECT 1 FROM " + quoteIdentifier(list.table) + " WHERE \"id\" = ?"),
              accounts(std::string_view(list.table) == "accounts") {
            if (mode == BackupMode::merge)
                places.emplace(database, list, aliases);
        }
        static std::string insertSql(const BackupList& list, BackupMode mode) {
            std::string placeholders = "?";
            for (size_t i = 0; i < list.keys.size(); ++i)
                placeholders += ", ?";
            return "INSERT INTO " + quoteIdentifier(list.table) + " (\"userId\", " + columnList(list) +
                   ") VALUES (" + placeholders + ")" +
                   (mode == BackupMode::replace ? " ON CONFLICT (\"id\") DO NOTHING" : "");
        }

        Statement insert;
        Statement exists;
        bool accounts;
        std::optional<LivePlaces> places;
        // Ids left out without a row (an aliased account, a taken place): a later record with one is too.
        std::unordered_set<std::string> passed;
    };

    ListState& stateOf(const BackupList& list) {
        auto it = m_lists.find(&list);
        if (it == m_lists.end())
            it = m_lists.emplace(&list, std::make_unique<ListState>(m_database, list, m_mode, m_aliases))
                     .first;
        return *it->second;
    }

    AppDatabase& m_database;
    BackupMode m_mode;
    QByteArray m_owner;
    AccountAliases m_aliases;
    std::optional<CashAccountsHere> m_cash;
    std::unordered_map<const BackupList*, std::unique_ptr<ListState>> m_lists;
};

} // namespace

BackupRepository::BackupRepository(AppDatabase& database, BackupCodec codec)
    : m_database(database), m_codec(codec) {}

BackupDocument BackupRepository::snapshot() {
    m_database.ensureLocalContour();
    BackupDocument document;
    document.exportedAt = m_database.nowUtc();
    // One read transaction, so the lists agree with each other.
    m_database.transaction([&] {
        document.settings = readSettings(m_database);
        for (const BackupList& list : backupLists())
            document.*list.records = readRecords(m_database, list);
    });
    return document;
}

template <typename Write> auto BackupRepository::written(Write write) {
    m_database.ensureLocalContour();
    const QDateTime exportedAt = m_database.nowUtc();
    // The rows go to the text as they are read, in one read transaction.
    return m_database.transaction([&] {
        const BackupRecordSource rows = [this](const BackupList& list,
                                               const std::function<void(const BackupRecord&)>& take) {
            forEachRecord(m_database.connection(), list, take);
        };
        return write(exportedAt, readSettings(m_database), rows);
    });
}

bool BackupRepository::writeOpen(QIODevice& out) {
    return written(
        [&](const QDateTime& exportedAt, const BackupSettings& settings, const BackupRecordSource& rows) {
            return m_codec.writeOpen(exportedAt, settings, rows, out);
        });
}

QByteArray BackupRepository::exportOpen() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeOpen(buffer);
    return buffer.buffer();
}

void BackupRepository::exportOpenTo(const QString& path) {
    writeBackupFile(path, [this](QIODevice& out) { return writeOpen(out); });
}

QByteArray BackupRepository::exportClosed(const QString& phrase) {
    if (phrase.isEmpty())
        throw BackupException(BackupFailure::phrase);
    // A ledger far past the bound is refused by its count of rows alone; one near it as soon as its text
    // passes the bound.
    qint64 floor = 0;
    for (const BackupList& list : backupLists()) {
        Statement count(m_database.connection(),
                        "SELECT COUNT(*) FROM " + quoteIdentifier(list.table) + " WHERE \"userId\" = ?");
        count.bind({toSqlValue(localUserId)});
        count.step();
        floor += sqlite3_column_int64(count.handle(), 0) * BackupCodec::sealedRecordFloor(list);
    }
    if (floor > backupCiphertextLimit)
        throw BackupTooLargeError();
    return written(
        [&](const QDateTime& exportedAt, const BackupSettings& settings, const BackupRecordSource& rows) {
            return m_codec.seal(exportedAt, settings, rows, phrase);
        });
}

void BackupRepository::clearForReplace() {
    for (std::string_view name : clearOrder)
        Statement(m_database.connection(), "DELETE FROM " + quoteIdentifier(findBackupList(name)->table))
            .execute();
    // The rows put in next go to the server as the user's; the rest of the account's rows come back with a
    // full pull.
    forgetSyncCursor(m_database.connection());
}

void BackupRepository::apply(const BackupDocument& document, BackupMode mode) {
    try {
        m_database.ensureLocalContour();
        m_database.transaction([&] {
            RecordWriter writer(m_database, mode);
            if (mode == BackupMode::replace) {
                clearForReplace();
                writer.settings(document.settings);
            }
            for (std::string_view name : loadOrder) {
                const BackupList& list = *findBackupList(name);
                for (const BackupRecord& record : document.*list.records)
                    writer.put(list, record);
            }
        });
    } catch (...) {
        rethrowAsBackupFailure();
    }
}

template <typename Read> void BackupRepository::restoreWith(BackupMode mode, Read read) {
    try {
        m_database.ensureLocalContour();
        m_database.transaction([&] {
            // The lists come in the file's order, where operations stand before the rules they name: the
            // references are checked when the whole file is in.
            m_database.connection().exec("PRAGMA defer_foreign_keys = ON");
            if (mode == BackupMode::replace)
                clearForReplace();
            RecordWriter writer(m_database, mode);
            read(writer);
        });
    } catch (...) {
        rethrowAsBackupFailure();
    }
}

void BackupRepository::restore(const QByteArray& text, const std::optional<QString>& phrase,
                               BackupMode mode) {
    restoreWith(mode, [&](BackupPayloadSink& sink) { m_codec.read(text, phrase, sink); });
}

void BackupRepository::restore(QIODevice& in, const std::optional<QString>& phrase, BackupMode mode) {
    restoreWith(mode, [&](BackupPayloadSink& sink) { m_codec.read(in, phrase, sink); });
}

void BackupRepository::restore(const BackupRoot& root, const std::optional<QString>& phrase,
                               BackupMode mode) {
    restoreWith(mode, [&](BackupPayloadSink& sink) { m_codec.read(root, phrase, sink); });
}

bool writeOpenBackup(SQLite::Database& connection, const QDateTime& exportedAt, QIODevice& out,
                     const std::function<void(const BackupList&)>& listDone) {
    Statement select(connection, "SELECT \"theme\", \"showKopecks\" FROM \"settings\" WHERE \"userId\" = ?");
    select.bind({toSqlValue(localUserId)});
    if (!select.step())
        throw std::runtime_error("the settings row of the local user is missing");
    const BackupSettings settings{QString::fromUtf8(columnText(select.handle(), 0)),
                                  sqlite3_column_int64(select.handle(), 1) != 0};
    const BackupRecordSource rows = [&](const BackupList& list,
                                        const std::function<void(const BackupRecord&)>& take) {
        forEachRecord(connection, list, take);
        if (listDone)
            listDone(list);
    };
    return BackupCodec().writeOpen(exportedAt, settings, rows, out);
}

void rethrowAsBackupFailure() {
    try {
        throw;
    } catch (const BackupException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        if (isStorageError(std::current_exception()))
            throw BackupStorageError(storageErrorText(std::current_exception()));
        throw BackupException(BackupFailure::rejected, error.what());
    }
}

void bindBackupValue(Statement& statement, int position, const BackupValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                statement.bindNull(position);
            else if constexpr (std::is_same_v<T, qint64>)
                statement.bindInteger(position, v);
            else
                statement.bindText(position, v);
        },
        value);
}

RecordStore::RecordStore(AppDatabase& database) : m_database(database) {}

RecordStore::~RecordStore() = default;

Statement& RecordStore::statement(Statements& cache, const BackupList& list, bool forPut) {
    std::unique_ptr<Statement>& kept = cache[&list];
    if (!kept) {
        std::string sql;
        if (forPut) {
            std::string placeholders = "?";
            std::string updates;
            for (const BackupKey& key : list.keys) {
                placeholders += ", ?";
                if (std::string_view(key.name) == "id")
                    continue;
                if (!updates.empty())
                    updates += ", ";
                updates += quoteIdentifier(key.name) + " = excluded." + quoteIdentifier(key.name);
            }
            sql = "INSERT INTO " + quoteIdentifier(list.table) + " (\"userId\", " + columnList(list) +
                  ") VALUES (" + placeholders + ") ON CONFLICT (\"id\") DO UPDATE SET " + updates;
        } else {
            sql = "SELECT " + columnList(list) + " FROM " + quoteIdentifier(list.table) +
                  " WHERE \"id\" = ? AND \"userId\" = ?";
        }
        kept = std::make_unique<Statement>(m_database.connection(), sql);
    }
    kept->reset();
    return *kept;
}

std::optional<BackupRecord> RecordStore::read(const BackupList& list, std::string_view id) {
    Statement& select = statement(m_reads, list, false);
    static const QByteArray owner = localUserId.toUtf8();
    select.bindText(1, id);
    select.bindText(2, std::string_view(owner.constData(), size_t(owner.size())));
    if (!select.step())
        return std::nullopt;
    Json record = Json::object();
    int index = 0;
    for (const BackupKey& key : list.keys) {
        record.emplace(key.name, recordValue(select.handle(), index, key.rule));
        ++index;
    }
    select.reset();
    return record;
}

void RecordStore::put(const BackupList& list, const BackupRecord& record) {
    Statement& insert = statement(m_puts, list, true);
    static const QByteArray owner = localUserId.toUtf8();
    insert.bindText(1, std::string_view(owner.constData(), size_t(owner.size())));
    bindRecord(insert, list, record, AccountAliases());
    try {
        insert.execute();
    } catch (...) {
        insert.reset();
        throw;
    }
    insert.reset();
}

} // namespace vovavev
