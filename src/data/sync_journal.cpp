/*
 * Keeps the local database and the server in step: it hands out local changes in batches and takes
 * in the server's answers. A changed row waits in sync_outbox with a version; nextBatch reads such
 * entries into changes, and apply settles the same entries once the answer to that batch is there,
 * so the entries must be passed back to it. Server rows go into their tables, or into sync_held
 * when the database cannot take them yet, and are tried again after later pages. During a full
 * pull, sync_seen collects the ids the server holds, and the last page removes local rows outside
 * that list. The place reached is kept in sync_state.
 */
#include "data/sync_journal.h"

#include "core/record_kinds.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "data/database/sync_tables.h"
#include "domain/record_rules.h"

#include <algorithm>
#include <deque>
#include <set>
#include <sqlite3.h>
#include <unordered_map>

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

// Records come after those they refer to. Sending and taking in follow this order; the removal at
// the end of a full pull walks it backwards.
constexpr const auto& loadOrder = kRecordKindsReferredFirst;

// The place of a kind in loadOrder. An unknown kind gets the number past the last one, so it sorts
// behind the known kinds instead of failing.
int loadRank(std::string_view kind) {
    for (size_t i = 0; i < std::size(loadOrder); ++i)
        if (loadOrder[i] == kind)
            return int(i);
    return int(std::size(loadOrder));
}

// The view points into SQLite's own memory: it dies when the statement is stepped, reset or
// finalized, so a caller that keeps the text copies it first. NULL comes out as an empty view. The
// text is asked for before its length, so that the length is that of the UTF-8 form.
std::string_view columnText(sqlite3_stmt* stmt, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, index))) : std::string_view();
}

// A missing key and a JSON null look the same to the caller.
Json memberOrNull(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found == record.end() ? Json() : *found;
}

// Points into `body`, so it lives no longer than that. Null when the id is missing, not a string,
// empty or longer than kMaxRecordIdBytes; offer and put dereference the result unchecked, so their
// callers test it first.
const std::string* idOf(const Json& body) {
    const auto id = body.find("id");
    if (id == body.end() || !id->is_string())
        return nullptr;
    const std::string& text = id->get_ref<const std::string&>();
    return text.empty() || text.size() > kMaxRecordIdBytes ? nullptr : &text;
}

bool isDeleted(const Json& body) {
    const auto deletedAt = body.find("deletedAt");
    return deletedAt != body.end() && !deletedAt->is_null();
}

// The link between the two descriptions is the table name; the list's own name is the kind used in
// the sync tables.
const TableInfo* tableOf(const BackupList& list) {
    for (const TableInfo* table : allTables())
        if (std::string_view(table->name) == list.table)
            return table;
    return nullptr;
}

const BackupList* listOfTable(std::string_view table) {
    for (const BackupList& list : backupLists())
        if (table == list.table)
            return &list;
    return nullptr;
}

// For messages: an id of 70 characters becomes its first 64 and an ellipsis. The sync tables get
// the whole id.
QString cutId(const std::string& id) {
    constexpr qsizetype maxLength = 64;
    QString text = QString::fromStdString(id);
    if (text.size() > maxLength)
        text = text.left(maxLength) + QStringLiteral("…");
    return text;
}

// A statement bound from a list of texts and integers, run to the end.
struct Sql {
    AppDatabase& database;

    Statement prepared(const std::string& text) { return Statement(database.connection(), text); }
    // Prepares the statement anew on each call, unlike Page::run, which keeps its statements.
    // Returns what execute gives, the number of changed rows.
    int run(const std::string& text, const std::vector<SqlValue>& values) {
        Statement statement(database.connection(), text);
        statement.bind(values);
        return statement.execute();
    }
};

// Copies the bytes, so a temporary such as the result of dump() may be passed.
SqlValue text(std::string_view utf8) {
    return SqlValue(QByteArray(utf8.data(), qsizetype(utf8.size())));
}

// One answer going in: the rows, the held ones, the outbox as it stands.
class Page {
public:
    Page(AppDatabase& database, bool fullPull)
        : m_database(database), m_rows(database), m_fullPull(fullPull) {}

    // Filled from both sides: the rows here, the refusals, settled entries and settings by apply.
    PageOutcome outcome;

    // Notes that the server holds this row, which spares it from the removal at the end of a full
    // pull. The same row may be noted twice (sent by this device and returned by the server),
    // hence OR IGNORE.
    void seen(std::string_view kind, std::string_view id) {
        if (m_fullPull)
            run("INSERT OR IGNORE INTO \"sync_seen\" (\"kind\", \"id\") VALUES (?, ?)",
                {text(kind), text(id)});
    }

    // A server row: it replaces a held version, and goes in unless a newer local change waits.
    void offer(const BackupList& list, const Json& body, bool fromServer) {
        // The body must have passed idOf already.
        const std::string& id = *idOf(body);
        // Whether the row was already counted as held in an earlier attempt; put then does not
        // report it a second time.
        bool wasHeld = false;
        if (fromServer) {
            seen(list.name, id);
            wasHeld = run("DELETE FROM \"sync_held\" WHERE \"kind\" = ? AND \"id\" = ?",
                          {text(list.name), text(id)}) > 0;
        } else {
            // Reached from retry, which has just taken the row out of sync_held.
            wasHeld = true;
        }
        // Both tests are skipped for a row deleted on the server: such a deletion wins over a
        // waiting local edit. For a live row the local deletion is tested first, since it wins
        // even with an older stamp, while an edit must be at least as new.
        if (waitsInOutbox(list, id)) {
            if (!isDeleted(body) && keepsLocalDeletion(list, id, body))
                return; // the deletion goes to the server, stamped after the version it wins over
            if (!isDeleted(body) && localIsAsNew(list, id, body))
                return; // the local change goes to the server, which keeps the newer one
            // The server's version wins from here on, so the waiting local change must not be sent
            // after it.
            run("DELETE FROM \"sync_outbox\" WHERE \"kind\" = ? AND \"id\" = ?", {text(list.name), text(id)});
        }
        put(list, body, !wasHeld);
    }

    // Held rows that waited for the rows put in so far, and those held for another reason.
    void retryHeld() {
        // With nothing held there is nobody to wake, so the list of arrivals is dropped without a
        // query for each.
        if (!cached("SELECT 1 FROM \"sync_held\" LIMIT 1").step()) {
            m_arrived.clear();
            return;
        }
        // A row put in by a retry joins the same queue, so chains resolve in one go: if A waits
        // for B and B for C, the arrival of C brings in B, and B then brings in A.
        while (!m_arrived.empty()) {
            // Copies, because pop_front destroys the element.
            const auto [kind, id] = m_arrived.front();
            m_arrived.pop_front();
            Statement& waiting = cached(
                "SELECT \"kind\", \"body\" FROM \"sync_held\" WHERE \"waitKind\" = ? AND \"waitId\" = ?");
            waiting.bind({text(kind), text(id)});
            // The rows are copied out before any is retried: retry deletes from and may insert
            // into the table this query reads.
            std::vector<std::pair<std::string, std::string>> found;
            while (waiting.step())
                found.emplace_back(columnText(waiting.handle(), 0), columnText(waiting.handle(), 1));
            for (const auto& [heldKind, body] : found)
                retry(heldKind, body);
        }
        // Bounded: rows held by a rule are rare, and each is tried again after every page.
        Statement& others =
            cached("SELECT \"kind\", \"body\" FROM \"sync_held\" WHERE \"waitKind\" IS NULL LIMIT 1000");
        std::vector<std::pair<std::string, std::string>> found;
        while (others.step())
            found.emplace_back(columnText(others.handle(), 0), columnText(others.handle(), 1));
        for (const auto& [heldKind, body] : found)
            retry(heldKind, body);
        // Whatever those brought may wake more.
        if (!m_arrived.empty())
            retryHeld();
    }

private:
    // The statements of one page, prepared once.
    Statement& cached(const std::string& sql) {
        std::unique_ptr<Statement>& kept = m_statements[sql];
        if (!kept)
            kept = std::make_unique<Statement>(m_database.connection(), sql);
        kept->reset();
        return *kept;
    }
    int run(const std::string& sql, const std::vector<SqlValue>& values) {
        Statement& statement = cached(sql);
        statement.bind(values);
        const int changed = statement.execute();
        // A statement left unreset could keep its hold on the table after its work is done.
        statement.reset();
        return changed;
    }

    // Parses without exceptions: a body that is no readable object, has no usable id or is of an
    // unknown kind stays in sync_held untouched.
    void retry(const std::string& kind, const std::string& stored) {
        const BackupList* list = findBackupList(kind);
        Json body = Json::parse(stored, nullptr, false);
        if (!list || !body.is_object() || !idOf(body))
            return;
        // Goes before the offer, because a failed attempt holds the row again, perhaps with
        // another reason or another record to wait for.
        run("DELETE FROM \"sync_held\" WHERE \"kind\" = ? AND \"id\" = ?", {text(kind), text(*idOf(body))});
        offer(*list, body, false);
    }

    // Refused entries count as well: the local change still exists, though nextBatch passes it
    // over.
    bool waitsInOutbox(const BackupList& list, const std::string& id) {
        Statement& query = cached("SELECT 1 FROM \"sync_outbox\" WHERE \"kind\" = ? AND \"id\" = ?");
        query.bind({text(list.name), text(id)});
        return query.step();
    }

    // A deletion made here and not yet sent wins over an edit from elsewhere, which was made without
    // seeing it: it is stamped just after that edit, so that the server keeps it too.
    bool keepsLocalDeletion(const BackupList& list, const std::string& id, const Json& body) {
        Statement& query = cached("SELECT \"updatedAt\" FROM " + quoteIdentifier(list.table) +
                                  " WHERE \"id\" = ? AND \"deletedAt\" IS NOT NULL");
        // No result means that the row is absent or not deleted here, and the ordinary comparison
        // of stamps decides.
        query.bind({text(id)});
        if (!query.step())
            return false;
        const auto local = parseBackupInstantText(columnText(query.handle(), 0));
        const auto server = parseBackupInstant(memberOrNull(body, "updatedAt"));
        // An equal stamp is moved too. With the server at 7000, a local 5000 or 7000 becomes 8000,
        // while a local 9000 stays. Without a readable server stamp nothing is rewritten, and the
        // deletion is kept all the same.
        if (server && (!local || *local <= *server))
            run("UPDATE " + quoteIdentifier(list.table) + " SET \"updatedAt\" = ? WHERE \"id\" = ?",
                {text(formatBackupInstant(*server + 1000)), text(id)});
        return true;
    }

    // A tie goes to the local row: 7000 against 7000 keeps it. A local stamp that cannot be read
    // loses, and a readable one wins over a server row without a stamp.
    bool localIsAsNew(const BackupList& list, const std::string& id, const Json& body) {
        Statement& query =
            cached("SELECT \"updatedAt\" FROM " + quoteIdentifier(list.table) + " WHERE \"id\" = ?");
        query.bind({text(id)});
        if (!query.step())
            return false;
        const auto local = parseBackupInstantText(columnText(query.handle(), 0));
        const auto server = parseBackupInstant(memberOrNull(body, "updatedAt"));
        return local && (!server || *local >= *server);
    }

    // Tries the row in two stages, first the rules of the record and then the database itself. A
    // row that fails either is held with a reason, so one bad row does not stop the rest of the
    // answer. `newly` tells hold whether to count it.
    void put(const BackupList& list, const Json& body, bool newly) {
        const std::string& id = *idOf(body);
        if (const std::optional<RecordFault> fault = recordFault(list, body)) {
            hold(list, id, body, QString::fromStdString(fault->reason), std::nullopt, newly);
            return;
        }
        try {
            m_rows.put(list, body);
        } catch (const BackupException&) {
            hold(list, id, body, QStringLiteral("запись не читается"), std::nullopt, newly);
            return;
        } catch (const SQLite::Exception& error) {
            // The low byte is the basic result code: a foreign key failure is 787, and 787 & 0xff
            // is 19, SQLITE_CONSTRAINT. Any other error, such as a full disk, is not the row's
            // fault and ends the whole apply.
            if ((error.getErrorCode() & 0xff) != SQLITE_CONSTRAINT)
                throw;
            const int extended = error.getExtendedErrorCode();
            if (extended == SQLITE_CONSTRAINT_FOREIGNKEY) {
                // Naming the missing record lets retryHeld wake this row as soon as that record
                // arrives. When none can be named, the row is tried again after each page with the
                // others that wait for nothing in particular.
                const auto missing = missingReference(list, body);
                const QString reason =
                    missing ? QStringLiteral("нет записи «%1» в списке «%2», на которую она ссылается")
                                  .arg(cutId(missing->second), QString::fromStdString(missing->first))
                            : QStringLiteral("нет записи, на которую она ссылается");
                hold(list, id, body, reason, missing, newly);
            } else if (extended == SQLITE_CONSTRAINT_UNIQUE) {
                hold(list, id, body, QStringLiteral("её место уже занято другой записью"), std::nullopt,
                     newly);
            } else {
                hold(list, id, body, QStringLiteral("база этого устройства её не принимает"), std::nullopt,
                     newly);
            }
            return;
        }
        outcome.changed = true;
        // Queued for retryHeld, which looks for held rows waiting for this one.
        m_arrived.emplace_back(list.name, id);
    }

    // The first reference of the record whose row is not here: (list, id).
    std::optional<std::pair<std::string, std::string>> missingReference(const BackupList& list,
                                                                        const Json& body) {
        const TableInfo* table = tableOf(list);
        if (!table)
            return std::nullopt;
        // Goes through the columns in the table's order and stops at the first gap. A row with two
        // missing references thus waits for the first, and its retry finds the second.
        for (const ColumnInfo& column : table->columns) {
            if (!column.references)
                continue;
            const BackupList* target = listOfTable(column.references);
            const auto value = body.find(column.name);
            // An absent, null or empty reference points at nothing, so it cannot be the one that
            // failed.
            if (!target || value == body.end() || !value->is_string() ||
                value->get_ref<const std::string&>().empty())
                continue;
            Statement query(m_database.connection(),
                            "SELECT 1 FROM " + quoteIdentifier(target->table) + " WHERE \"id\" = ?");
            query.bind({text(value->get_ref<const std::string&>())});
            if (!query.step())
                return std::pair{std::string(target->name), value->get<std::string>()};
        }
        return std::nullopt;
    }

    void hold(const BackupList& list, const std::string& id, const Json& body, const QString& reason,
              const std::optional<std::pair<std::string, std::string>>& waitFor, bool newly) {
        // One held version for each kind and id: a later one overwrites the body, the reason and
        // the record waited for. Empty wait columns put the row among those retried after every
        // page.
        run("INSERT INTO \"sync_held\" (\"kind\", \"id\", \"body\", \"reason\", \"waitKind\", \"waitId\") "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (\"kind\", \"id\") DO UPDATE SET \"body\" = "
            "excluded.\"body\", "
            "\"reason\" = excluded.\"reason\", \"waitKind\" = excluded.\"waitKind\", "
            "\"waitId\" = excluded.\"waitId\"",
            {text(list.name), text(id), text(body.dump()), toSqlValue(reason),
             waitFor ? text(waitFor->first) : SqlValue(), waitFor ? text(waitFor->second) : SqlValue()});
        // A row held again has its reason refreshed above but is not counted, so a row that fails
        // on ten pages is reported once.
        if (!newly)
            return;
        ++outcome.leftOut.held;
        if (!outcome.leftOut.firstHeld)
            outcome.leftOut.firstHeld = LeftOutRow{QString::fromUtf8(list.name), cutId(id), reason};
    }

    AppDatabase& m_database;
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_statements;
    RecordStore m_rows;
    bool m_fullPull;
    // Rows put in whose waiting rows have not been looked for yet, as (kind, id).
    std::deque<std::pair<std::string, std::string>> m_arrived;
};

} // namespace

// Sums the counts over several answers; the example rows stay those of the earliest answer that
// had one.
void SyncLeftOut::add(const SyncLeftOut& other) {
    held += other.held;
    refused += other.refused;
    if (!firstHeld)
        firstHeld = other.firstHeld;
    if (!firstRefused)
        firstRefused = other.firstRefused;
}

// Each part needs a count and an example row; none at all when neither part has both. The count is
// filled in before the example, so a "%1" inside an id or a reason from the server is not taken
// for a placeholder.
std::optional<QString> leftOutMessage(const SyncLeftOut& leftOut) {
    QStringList parts;
    auto named = [](const LeftOutRow& row) {
        return QStringLiteral("«%1» в списке «%2»: %3").arg(row.id, row.list, row.reason);
    };
    if (leftOut.held > 0 && leftOut.firstHeld)
        parts.append(QStringLiteral("Сервер прислал записи, которые это устройство не может сохранить (%1), "
                                    "например %2. Они отложены, остальное синхронизировано.")
                         .arg(leftOut.held)
                         .arg(named(*leftOut.firstHeld)));
    if (leftOut.refused > 0 && leftOut.firstRefused)
        parts.append(QStringLiteral("Сервер не принял записи этого устройства (%1), например %2.")
                         .arg(leftOut.refused)
                         .arg(named(*leftOut.firstRefused)));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u' ');
}

SyncJournal::SyncJournal(AppDatabase& database) : m_database(database) {}

// Without a state row, or where a column is NULL, the fields keep the defaults of SyncPosition.
SyncPosition SyncJournal::position() {
    Statement query(m_database.connection(),
                    "SELECT \"epoch\", \"cursor\", \"fullPull\" FROM \"sync_state\"");
    SyncPosition position;
    if (!query.step())
        return position;
    sqlite3_stmt* row = query.handle();
    if (sqlite3_column_type(row, 0) != SQLITE_NULL)
        position.epoch = QString::fromUtf8(columnText(row, 0).data(), qsizetype(columnText(row, 0).size()));
    if (sqlite3_column_type(row, 1) != SQLITE_NULL)
        position.cursor = sqlite3_column_int64(row, 1);
    position.fullPull = sqlite3_column_int64(row, 2) != 0;
    return position;
}

// Refused entries do not count, in line with nextBatch, which does not send them; otherwise there
// would seem to be work left that no batch takes.
bool SyncJournal::hasUnsent() {
    Statement query(m_database.connection(),
                    "SELECT 1 FROM \"sync_outbox\" WHERE \"refused\" IS NULL LIMIT 1");
    return query.step();
}

// Collects entries kind by kind until either limit is reached. Entry i belongs to change i, and
// its version lets apply tell later whether the row has changed since. Reading versions and bodies
// in one transaction makes them describe the same state.
OutboxBatch SyncJournal::nextBatch(int limit) {
    return m_database.transaction([&] {
        OutboxBatch batch;
        std::vector<OutboxEntry> gone;
        RecordStore rows(m_database);
        qsizetype bytes = 0;
        for (std::string_view kind : loadOrder) {
            if (int(batch.entries.size()) >= limit || bytes >= maxChangeBytes)
                break;
            const BackupList& list = *findBackupList(kind);
            Statement query(
                m_database.connection(),
                "SELECT \"id\", \"version\" FROM \"sync_outbox\" WHERE \"kind\" = ? AND \"refused\" IS "
                "NULL ORDER BY \"id\" LIMIT ?");
            // Asks for what is still free in the batch: with a limit of 100 and 70 entries taken,
            // the next kind gives 30 at most.
            query.bind({text(kind), SqlValue(qint64(limit - int(batch.entries.size())))});
            // The size is tested before a change is added, so the last one may carry the batch
            // past maxChangeBytes. That way a single record larger than the limit still gets sent,
            // alone or as the last of its batch.
            while (query.step() && bytes < maxChangeBytes) {
                OutboxEntry entry{std::string(kind), std::string(columnText(query.handle(), 0)),
                                  sqlite3_column_int64(query.handle(), 1)};
                const std::optional<BackupRecord> record = rows.read(list, entry.id);
                if (!record) {
                    // Set aside, because the query is still reading the outbox; the deletion
                    // follows when the reading is over.
                    gone.push_back(std::move(entry));
                    continue;
                }
                Json change = Json::object();
                change["kind"] = list.name;
                change["id"] = entry.id;
                change["createdAt"] = memberOrNull(*record, "createdAt");
                change["updatedAt"] = memberOrNull(*record, "updatedAt");
                change["deletedAt"] = memberOrNull(*record, "deletedAt");
                change["body"] = *record;
                bytes += qsizetype(change.dump().size());
                batch.changes.push_back(std::move(change));
                batch.entries.push_back(std::move(entry));
            }
        }
        // A row removed for good cannot be sent; its entry goes.
        for (const OutboxEntry& entry : gone)
            Sql{m_database}.run(
                "DELETE FROM \"sync_outbox\" WHERE \"kind\" = ? AND \"id\" = ? AND \"version\" = ?",
                {text(entry.kind), text(entry.id), SqlValue(entry.version)});
        return batch;
    });
}

// The order of steps matters: the outbox is settled before server rows are offered, or an accepted
// change would still look like a waiting one; held rows are retried after all new rows are in; the
// removal of unseen rows comes last. `sent` must be the entries of the request this answers, and
// `settingsStamp` the settings stamp as it was then.
PageOutcome SyncJournal::apply(const SyncChangesAnswer& answer, const std::vector<OutboxEntry>& sent,
                               const std::optional<QDateTime>& settingsStamp) {
    try {
        return m_database.quietly([&] {
            Sql sql{m_database};
            const Settings& settings = m_database.settings();
            std::optional<SettingsRow> settingsRow =
                m_database.select(settings).where(settings.userId == localUserId).one();
            if (!settingsRow) {
                // Emptied before: the settings row alone, the server's rows bring the rest.
                m_database.insert(settings, settingsInsertForm());
                settingsRow = m_database.select(settings).where(settings.userId == localUserId).one();
            }

            SyncPosition position = this->position();
            // A new full pull, or one under another epoch, starts with an empty list of seen rows.
            // A further page of the same pull keeps what the earlier pages noted.
            if (answer.full && (!position.fullPull || position.epoch != answer.epoch)) {
                sql.run("DELETE FROM \"sync_seen\"", {});
                position.fullPull = true;
            }
            // Made after the decision above, since Page copies the flag.
            Page page(m_database, position.fullPull);

            std::set<std::pair<std::string, std::string>> refused;
            for (const SyncRefusal& refusal : answer.refused) {
                const auto entry = std::find_if(sent.begin(), sent.end(), [&](const OutboxEntry& e) {
                    return e.kind == refusal.kind && e.id == refusal.id;
                });
                // A refusal of something not sent is ignored, and a repeated one counts once.
                if (entry == sent.end() || !refused.emplace(entry->kind, entry->id).second)
                    continue;
                // Marks the version that was sent. A row changed since then carries another
                // version, keeps its entry unmarked and goes out with the next batch.
                sql.run("UPDATE \"sync_outbox\" SET \"refused\" = ? WHERE \"kind\" = ? AND \"id\" = ? AND "
                        "\"version\" = ?",
                        {toSqlValue(refusal.error.isEmpty() ? QStringLiteral("сервер не принял запись")
                                                            : refusal.error),
                         text(entry->kind), text(entry->id), SqlValue(entry->version)});
                ++page.outcome.leftOut.refused;
                if (!page.outcome.leftOut.firstRefused)
                    page.outcome.leftOut.firstRefused =
                        LeftOutRow{QString::fromStdString(entry->kind), cutId(entry->id), refusal.error};
                page.outcome.settled = true;
            }
            // What was sent and not refused counts as accepted.
            for (const OutboxEntry& entry : sent) {
                if (refused.contains({entry.kind, entry.id}))
                    continue;
                // A row changed again since it was sent stays for the next request.
                sql.run("DELETE FROM \"sync_outbox\" WHERE \"kind\" = ? AND \"id\" = ? AND \"version\" = ?",
                        {text(entry.kind), text(entry.id), SqlValue(entry.version)});
                // The server holds this row now, even if the answer does not return it; without
                // the note a full pull could remove it.
                page.seen(entry.kind, entry.id);
                page.outcome.settled = true;
            }

            std::vector<const SyncChangesRow*> rows;
            rows.reserve(answer.rows.size());
            for (const SyncChangesRow& row : answer.rows)
                rows.push_back(&row);
            // Puts referred records before those that refer to them, so fewer rows need holding.
            // The stable sort keeps the server's order within a kind, and sorting pointers spares
            // copying the bodies.
            std::stable_sort(rows.begin(), rows.end(), [](const SyncChangesRow* a, const SyncChangesRow* b) {
                return loadRank(a->kind) < loadRank(b->kind);
            });
            for (const SyncChangesRow* row : rows) {
                const BackupList* list = findBackupList(row->kind);
                if (!list || !idOf(row->body)) {
                    // Nothing to keep it under: a kind of a newer program, or no usable id.
                    ++page.outcome.leftOut.held;
                    if (!page.outcome.leftOut.firstHeld)
                        page.outcome.leftOut.firstHeld =
                            LeftOutRow{QString::fromStdString(row->kind),
                                       idOf(row->body) ? cutId(*idOf(row->body)) : QString(),
                                       list ? QStringLiteral("у записи нет годного id")
                                            : QStringLiteral("этот список неизвестен этой версии программы")};
                    continue;
                }
                page.offer(*list, row->body, true);
            }
            page.retryHeld();

            // The cursor may move past rows that could not be stored: those kept in sync_held are
            // retried from there, without asking the server again.
            sql.run("UPDATE \"sync_state\" SET \"epoch\" = ?, \"cursor\" = ?, \"fullPull\" = ?",
                    {toSqlValue(answer.epoch), SqlValue(answer.cursor),
                     SqlValue(qint64(position.fullPull ? 1 : 0))});

            // The settings are the server's, and so is their stamp: the device sends them again only after
            // the user chooses anew. A choice made while the answer travelled is kept for the next exchange.
            if (answer.hasSettings && settingsRow && settingsRow->updatedAt == settingsStamp) {
                SettingsCompanion changes;
                if (answer.theme)
                    changes.theme = *answer.theme;
                if (answer.showKopecks)
                    changes.showKopecks = *answer.showKopecks;
                // Stays empty when the server gave no stamp or one that cannot be parsed.
                std::optional<QDateTime> stamp;
                if (answer.settingsUpdatedAt) {
                    const QDateTime parsed = parseStamp(*answer.settingsUpdatedAt);
                    if (parsed.isValid())
                        stamp = parsed.toUTC();
                }
                changes.updatedAt = stamp;
                // A new stamp alone changes nothing on the screens, so only a different theme or
                // kopecks setting is reported as a change.
                const bool differs = (answer.theme && *answer.theme != settingsRow->theme) ||
                                     (answer.showKopecks && *answer.showKopecks != settingsRow->showKopecks);
                m_database.update(settings).set(changes).where(settings.userId == localUserId).run();
                page.outcome.changed = page.outcome.changed || differs;
            }

            // Waits for the last page, because the list of seen rows is incomplete until then: in
            // a pull of three pages, a row absent from the first two may still come in the third.
            if (position.fullPull && !answer.more) {
                // The rows the server does not hold go, unless they wait to be sent or a kept row needs them.
                const QByteArray owner = localUserId.toUtf8();
                // Backwards, so that records go before those they refer to; in the forward order
                // the foreign keys would keep rows that are about to lose their last user.
                for (auto kind = std::rbegin(loadOrder); kind != std::rend(loadOrder); ++kind) {
                    const BackupList& list = *findBackupList(*kind);
                    // The ids are read to the end and the query is closed by its own scope before
                    // rows of the same table are deleted.
                    std::vector<std::string> unseen;
                    {
                        Statement query(
                            m_database.connection(),
                            "SELECT \"id\" FROM " + quoteIdentifier(list.table) +
                                " AS t WHERE \"userId\" = ? AND NOT EXISTS (SELECT 1 FROM \"sync_seen\" s "
                                "WHERE s.\"kind\" = ? AND s.\"id\" = t.\"id\") AND NOT EXISTS (SELECT 1 "
                                "FROM \"sync_outbox\" o WHERE o.\"kind\" = ? AND o.\"id\" = t.\"id\")");
                        query.bind({SqlValue(owner), text(*kind), text(*kind)});
                        while (query.step())
                            unseen.emplace_back(columnText(query.handle(), 0));
                    }
                    if (unseen.empty())
                        continue;
                    Statement remove(m_database.connection(),
                                     "DELETE FROM " + quoteIdentifier(list.table) + " WHERE \"id\" = ?");
                    for (const std::string& id : unseen) {
                        remove.reset();
                        remove.bindText(1, id);
                        try {
                            remove.execute();
                            page.outcome.changed = true;
                        } catch (const SQLite::Exception& error) {
                            // A constraint means that a remaining row still refers to this one: it
                            // stays, and the loop goes on. Other errors pass up.
                            if ((error.getErrorCode() & 0xff) != SQLITE_CONSTRAINT)
                                throw;
                        }
                    }
                }
                // The list belongs to one full pull. Clearing the flag as well lets later answers
                // go in without noting seen rows; this overrides the value written to sync_state
                // above.
                sql.run("DELETE FROM \"sync_seen\"", {});
                sql.run("UPDATE \"sync_state\" SET \"fullPull\" = 0", {});
            }
            return page.outcome;
        });
    } catch (...) {
        rethrowAsBackupFailure();
    }
}

// Empties the outbox, refused entries included, but leaves the changed rows as they are. Without
// an entry, a row gives way to the server's version with no comparison of stamps, and the end of a
// full pull no longer spares it. The cursor is kept when a full pull is already under way.
void SyncJournal::dropLocalChanges() {
    m_database.quietly([this] {
        const bool fullPull = position().fullPull;
        m_database.connection().exec("DELETE FROM \"sync_outbox\"");
        if (!fullPull)
            forgetSyncCursor(m_database.connection());
    });
}

void SyncJournal::forgetAll() {
    m_database.quietly([this] { clearSyncJournal(m_database.connection()); });
}

} // namespace vovavev
