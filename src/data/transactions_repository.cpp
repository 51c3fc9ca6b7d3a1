/*
 * Stores operations in the transactions table and hands them back as Operation values, one at a
 * time or as a whole imported statement. Creating, updating and importing gather live accounts and
 * categories into an OperationDraft, let operationRefusal judge it, and write the row inside the
 * same database transaction. A LedgerStore is optional: find and importContext take its snapshot
 * when it is set and read the database otherwise. With a store, a write first reads the database's
 * change count and afterwards reports its ids or records together with that count. A refused write
 * throws OperationSaveException before the store hears of it.
 */
#include "data/transactions_repository.h"

#include "core/operation_messages.h"
#include "data/accounts_repository.h"
#include "data/database/app_database.h"
#include "data/database/sql.h"
#include "data/ledger_records.h"
#include "data/ledger_store.h"

#include <QHash>
#include <sqlite3.h>

namespace vovavev {

TransactionsRepository::TransactionsRepository(AppDatabase& database, std::shared_ptr<LedgerStore> ledger)
    : m_database(database), m_ledger(std::move(ledger)) {}

// Reads the database even when a ledger store is set, unlike find and importContext.
QList<Operation> TransactionsRepository::listLive() {
    m_database.ensureLocalContour();
    return readLedgerSnapshot(m_database)->operations();
}

// With a store the id is looked up in the shared snapshot; without one the read is narrowed to
// this single id. A negative index means the snapshot has no such operation, which gives nullopt.
std::optional<Operation> TransactionsRepository::find(const QString& id) {
    m_database.ensureLocalContour();
    const QStringList ids{id};
    const std::shared_ptr<const LedgerSnapshot> ledger =
        m_ledger ? m_ledger->snapshot() : readLedgerSnapshot(m_database, &ids);
    const qsizetype at = ledger->indexOfId(id);
    return at < 0 ? std::nullopt : std::optional(ledger->operation(at));
}

// The order matters: count first, then save, then the report. When save throws, written is
// skipped, so the store is not told of a write that did not happen.
Operation TransactionsRepository::create(const OperationValues& values) {
    const quint64 before = changesBefore();
    Operation stored = save(std::nullopt, values);
    written(stored.id, before);
    return stored;
}

Operation TransactionsRepository::update(const QString& id, const OperationValues& values) {
    const quint64 before = changesBefore();
    Operation stored = save(id, values);
    written(stored.id, before);
    return stored;
}

// Has to be called before the write it belongs to, because the store receives it as the count from
// before. Without a store the 0 is a filler that written ignores.
quint64 TransactionsRepository::changesBefore() {
    return m_ledger ? m_database.changeCount() : 0;
}

void TransactionsRepository::written(const QString& id, quint64 changesBefore) {
    if (m_ledger)
        m_ledger->written({id}, changesBefore);
}

// Shared body of create and update; an empty existingId means a new row. The returned Operation is
// put together from the values just written and the accounts read for the check, not read back
// from the table.
Operation TransactionsRepository::save(const std::optional<QString>& existingId,
                                       const OperationValues& values) {
    m_database.ensureLocalContour();
    return m_database.transaction([&] {
        const Transactions& t = m_database.transactions();
        std::optional<TransactionRow> existing;
        if (existingId) {
            // An update needs a row that is still live for the local user. An id that is unknown
            // or deleted throws here, before anything is written.
            existing = m_database.select(t).where(liveForLocalUser(t) && t.id == *existingId).one();
            if (!existing)
                throw OperationSaveException(QStringLiteral("Не удалось открыть список"));
        }

        const QString description = values.description.trimmed();
        // A deposit id makes the operation a funding one whatever its type says, and a transfer is
        // plain only without it. So a transfer with a deposit keeps its category and minute and
        // loses toAccountId, while a plain transfer keeps toAccountId and loses the other two.
        const bool funding = values.depositId.has_value();
        const bool plainTransfer = values.type == operation_type::transfer && !funding;

        // The check runs on rows read inside this transaction, so it sees what the write will see.
        const std::optional<Account> account = liveAccount(m_database, values.accountId);
        const std::optional<Account> destination =
            values.toAccountId ? liveAccount(m_database, *values.toAccountId) : std::nullopt;
        const std::optional<Account> deposit =
            values.depositId ? liveAccount(m_database, *values.depositId) : std::nullopt;
        const std::optional<Category> category =
            values.categoryId ? liveCategory(m_database, *values.categoryId) : std::nullopt;

        // The draft carries just the parts this kind of operation will store, so the check judges
        // the same shape as the row below. An account or category that is not live arrives here as
        // an empty optional.
        OperationDraft draft;
        draft.account = account;
        draft.amountMinor = values.amountMinor;
        if (!plainTransfer)
            draft.category = category;
        draft.deposit = deposit;
        draft.description = description;
        draft.funding = funding;
        if (!plainTransfer)
            draft.happenedMinute = values.happenedMinute;
        draft.happenedOn = values.happenedOn;
        if (plainTransfer)
            draft.toAccount = destination;
        draft.type = values.type;
        if (const auto code = operationRefusal(draft))
            throw OperationSaveException(operationSaveMessage(*code));

        const QDateTime now = m_database.nowUtc();
        const QString id = existing ? existing->id : m_database.newId();
        // Parts that do not fit the kind are dropped silently rather than refused. For example, a
        // toAccountId given with an ordinary expense is stored as null.
        const std::optional<QString> toAccountId = plainTransfer ? values.toAccountId : std::nullopt;
        const std::optional<QString> depositId = funding ? values.depositId : std::nullopt;
        const std::optional<QString> categoryId = plainTransfer ? std::nullopt : values.categoryId;
        std::optional<qint64> minute;
        if (!plainTransfer && values.happenedMinute)
            minute = *values.happenedMinute;

        // An edit also clears isCorrection, so a row that was marked as a correction becomes an
        // ordinary operation.
        if (existing) {
            // voidedAt, recurringRuleId and createdAt stay as they are.
            m_database.update(t)
                .set({.type = values.type,
                      .accountId = values.accountId,
                      .toAccountId = toAccountId,
                      .depositId = depositId,
                      .categoryId = categoryId,
                      .amountMinor = values.amountMinor,
                      .happenedOn = values.happenedOn,
                      .happenedMinute = minute,
                      .description = description,
                      .isCorrection = false,
                      .updatedAt = now})
                .where(t.id == id && t.userId == localUserId)
                .run();
        } else {
            m_database.insert(t, {.id = id,
                                  .type = values.type,
                                  .accountId = values.accountId,
                                  .toAccountId = toAccountId,
                                  .depositId = depositId,
                                  .categoryId = categoryId,
                                  .amountMinor = values.amountMinor,
                                  .happenedOn = values.happenedOn,
                                  .happenedMinute = minute,
                                  .description = description,
                                  .isCorrection = false,
                                  .createdAt = now,
                                  .updatedAt = now});
        }

        // Must mirror the columns written above: a column added to the update and the insert has
        // to be copied here too, or callers get a stale value until the next read.
        Operation stored;
        stored.id = id;
        stored.type = values.type;
        stored.accountId = values.accountId;
        stored.toAccountId = toAccountId;
        stored.depositId = depositId;
        stored.categoryId = categoryId;
        stored.amountMinor = values.amountMinor;
        stored.happenedOn = values.happenedOn;
        if (minute)
            stored.happenedMinute = int(*minute);
        stored.description = description;
        // A voided operation stays voided through an edit, and its creation time is kept; a new
        // one starts unvoided with the current moment.
        stored.voidedAt = existing ? existing->voidedAt : std::nullopt;
        stored.createdAt = existing ? existing->createdAt : now;
        // Account, destination and deposit are dereferenced without a check, which counts on
        // operationRefusal having turned down a draft that lacks one it needs. The category is
        // tested instead, so a missing one merely leaves the name unset.
        stored.accountName = account->name;
        if (toAccountId)
            stored.toAccountName = destination->name;
        if (depositId)
            stored.depositName = deposit->name;
        stored.currencyCode = account->currencyCode;
        if (categoryId && category)
            stored.categoryName = category->name;
        return stored;
    });
}

// Collects what an import into this account is compared with. The ledger keys and the stored
// fitids belong to the given account, while the categories by description come from the whole
// snapshot.
ImportContext TransactionsRepository::importContext(const QString& accountId) {
    m_database.ensureLocalContour();
    const std::shared_ptr<const LedgerSnapshot> ledger =
        m_ledger ? m_ledger->snapshot() : readLedgerSnapshot(m_database);
    ImportContext context{importLedgerKeys(*ledger, accountId), lastCategoryByDescription(*ledger)};
    // Keys whose operation was deleted since no longer count.
    Statement keys(
        m_database.connection(),
        "SELECT k.\"fitid\" FROM import_keys k JOIN transactions t ON t.\"id\" = k.\"transactionId\" "
        "WHERE k.\"accountId\" = ? AND t.\"deletedAt\" IS NULL");
    keys.bindText(1, accountId.toStdString());
    // Voided operations still count as imported, since the query tests deletedAt alone.
    while (keys.step())
        context.keys.fitids.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(keys.handle(), 0)),
                              sqlite3_column_bytes(keys.handle(), 0)));
    return context;
}

qsizetype TransactionsRepository::importOperations(const QList<ImportedOperation>& rows,
                                                   const ImportProgress& progress) {
    return importOperations(rows, {}, progress);
}

// All rows and openings go through one transaction, and the first refusal throws out of it, naming
// the row's line. Each accepted row adds one record, so the returned size equals the number of
// rows given.
qsizetype TransactionsRepository::importOperations(const QList<ImportedOperation>& rows,
                                                   const QList<ImportedOpening>& openings,
                                                   const ImportProgress& progress) {
    m_database.ensureLocalContour();
    const quint64 before = changesBefore();
    // The rows as stored, for the ledger to take in without reading them back.
    QList<LedgerRecord> records;
    records.reserve(rows.size());
    m_database.transaction([&] {
        // Accounts and categories are read once per import, inside the transaction like create() reads them.
        QHash<QString, std::optional<Account>> accounts;
        QHash<QString, std::optional<Category>> categories;
        // An account that is not live is cached as an empty optional, so it is not queried again
        // for every row. The reference points into the hash and a later insert may invalidate it,
        // so callers copy or test it at once.
        const auto accountOf = [&](const QString& id) -> const std::optional<Account>& {
            auto it = accounts.find(id);
            if (it == accounts.end())
                it = accounts.insert(id, liveAccount(m_database, id));
            return *it;
        };
        const auto categoryOf = [&](const std::optional<QString>& id) -> std::optional<Category> {
            if (!id)
                return std::nullopt;
            auto it = categories.find(*id);
            if (it == categories.end())
                it = categories.insert(*id, liveCategory(m_database, *id));
            return *it;
        };

        Statement insert(
            m_database.connection(),
            "INSERT INTO transactions (\"id\", \"userId\", \"type\", \"accountId\", \"categoryId\", "
            "\"amountMinor\", \"happenedOn\", \"happenedMinute\", \"description\", \"isCorrection\", "
            "\"createdAt\", \"updatedAt\", \"toAccountId\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)");
        // REPLACE lets a conflicting old key give way. That matters for a statement imported again
        // after its operation was deleted: importContext no longer counts the key, yet its row is
        // still in the table.
        Statement key(m_database.connection(), "INSERT OR REPLACE INTO import_keys (\"accountId\", "
                                               "\"fitid\", \"transactionId\") VALUES (?, ?, ?)");
        const std::string userId = localUserId.toStdString();
        // The kinds, accounts and categories of a statement are a few values over many rows: each is
        // converted once and bound without a copy.
        QHash<QString, QByteArray> utf8;
        // The view stays valid while the hash grows, because the bytes live in the QByteArray's
        // own buffer and not in the hash node.
        const auto few = [&](const QString& text) -> std::string_view {
            auto it = utf8.constFind(text);
            if (it == utf8.constEnd())
                it = utf8.insert(text, text.toUtf8());
            return {it->constData(), size_t(it->size())};
        };
        // One moment serves the whole import, as text for the table and as QDateTime for the
        // records, so both sides carry the same creation time.
        const QDateTime moment = m_database.nowUtc();
        const std::string now = formatStamp(moment).toStdString();
        const qsizetype total = rows.size();
        for (qsizetype i = 0; i < total; ++i) {
            const ImportedOperation& row = rows[i];
            const OperationValues& values = row.values;
            const QString description = values.description.trimmed();
            OperationDraft draft;
            // A transfer between two accounts of the file keeps no category and no minute, as the form
            // saves one.
            const bool transfer = values.type == operation_type::transfer;
            draft.account = accountOf(values.accountId);
            draft.amountMinor = values.amountMinor;
            if (!transfer) {
                draft.category = categoryOf(values.categoryId);
                draft.happenedMinute = values.happenedMinute;
            } else if (values.toAccountId) {
                draft.toAccount = accountOf(*values.toAccountId);
            }
            draft.description = description;
            draft.happenedOn = values.happenedOn;
            draft.type = values.type;
            // Deposit operations, and a transfer without its other account or with a category, have
            // other parts than a statement row gives.
            if ((transfer && (!values.toAccountId || values.categoryId)) ||
                (!transfer && values.toAccountId) || values.depositId)
                draft.type.clear();
            if (const auto code = operationRefusal(draft))
                throw OperationSaveException(
                    QStringLiteral("Строка %1: %2").arg(row.line).arg(operationSaveMessage(*code)));

            // Reached only by accepted rows, so the record and the table row are made in step. The
            // record leaves out the same parts the insert binds as null.
            const QString id = m_database.newId();
            LedgerRecord& record = records.emplace_back();
            record.id = id;
            record.type = values.type;
            record.accountId = values.accountId;
            if (!transfer) {
                record.categoryId = values.categoryId;
                record.happenedMinute = values.happenedMinute;
            } else {
                record.toAccountId = values.toAccountId;
            }
            record.amountMinor = values.amountMinor;
            record.happenedOn = values.happenedOn;
            record.description = description;
            record.createdAt = moment;
            const QByteArray idText = id.toUtf8();
            const QByteArray day = values.happenedOn.toUtf8();
            const QByteArray descriptionText = description.toUtf8();
            const auto view = [](const QByteArray& bytes) {
                return std::string_view(bytes.constData(), size_t(bytes.size()));
            };
            // The views are bound without a copy and this row's buffers end with the loop pass.
            // All twelve parameters are therefore bound again for every row, nulls included,
            // before the statement runs.
            insert.bindText(1, view(idText), false);
            insert.bindText(2, userId, false);
            insert.bindText(3, few(values.type), false);
            insert.bindText(4, few(values.accountId), false);
            if (values.categoryId && !transfer)
                insert.bindText(5, few(*values.categoryId), false);
            else
                insert.bindNull(5);
            insert.bindInteger(6, values.amountMinor);
            insert.bindText(7, view(day), false);
            if (transfer)
                insert.bindNull(8);
            else
                insert.bindInteger(8, *values.happenedMinute);
            insert.bindText(9, view(descriptionText), false);
            insert.bindText(10, now, false);
            insert.bindText(11, now, false);
            if (transfer)
                insert.bindText(12, few(*values.toAccountId), false);
            else
                insert.bindNull(12);
            insert.execute();
            insert.reset();
            // A row without a fitid leaves no key. The temporary strings here are gone before
            // execute, so these binds must not pass the false used for the insert.
            if (!row.fitid.isEmpty()) {
                key.bindText(1, values.accountId.toStdString());
                key.bindText(2, row.fitid.toStdString());
                key.bindText(3, view(idText));
                key.execute();
                key.reset();
            }
            // Reports every 5000 rows and at the last one: 12000 rows give 5000, 10000 and 12000,
            // and 10000 rows give 5000 and 10000 with no repeat. The last report comes before the
            // openings are stored and the transaction ends; an empty list reports nothing.
            if (progress && ((i + 1) % 5000 == 0 || i + 1 == total))
                progress(i + 1, total);
        }
        AccountsRepository accountsRepository(m_database);
        // Openings are handled even when there are no rows. An AccountSaveException is turned into
        // OperationSaveException, so the caller meets the same type as for a refused row.
        for (const ImportedOpening& opening : openings) {
            if (!accountOf(opening.accountId))
                throw OperationSaveException(QStringLiteral("Счёт начального остатка не найден"));
            try {
                accountsRepository.updateOpening(opening.accountId, opening.openingMinor);
            } catch (const AccountSaveException&) {
                throw OperationSaveException(QStringLiteral("Начальный остаток слишком велик"));
            }
        }
    });
    // Told after the transaction has returned, with the count from before it, so a failed import
    // leaves the store without these records.
    if (m_ledger)
        m_ledger->added(records, before);
    return records.size();
}

// Voiding stamps the current moment, and lifting it passes an empty voidedAt. An id that matches
// no row changes nothing and raises no error.
void TransactionsRepository::setVoided(const QString& id, bool voided) {
    const quint64 before = changesBefore();
    const Transactions& t = m_database.transactions();
    const QDateTime now = m_database.nowUtc();
    m_database.update(t)
        .set({.voidedAt = voided ? std::optional(now) : std::nullopt, .updatedAt = now})
        .where(t.id == id && t.userId == localUserId)
        .run();
    written(id, before);
}

// The row stays in the table with deletedAt set, and its import key stays too. importContext then
// skips that key, so the same statement row can be imported again.
void TransactionsRepository::softDelete(const QString& id) {
    const quint64 before = changesBefore();
    const Transactions& t = m_database.transactions();
    const QDateTime now = m_database.nowUtc();
    m_database.update(t)
        .set({.updatedAt = now, .deletedAt = now})
        .where(t.id == id && t.userId == localUserId)
        .run();
    written(id, before);
}

} // namespace vovavev
