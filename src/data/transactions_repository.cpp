#include "data/transactions_repository.h"

#include "core/operation_messages.h"
#include "data/database/app_database.h"
#include "data/ledger_records.h"
#include "data/ledger_store.h"

#include <QHash>

namespace vovavev {

TransactionsRepository::TransactionsRepository(AppDatabase& database, std::shared_ptr<LedgerStore> ledger)
    : m_database(database), m_ledger(std::move(ledger)) {}

QList<Operation> TransactionsRepository::listLive() {
    m_database.ensureLocalContour();
    return readLedgerSnapshot(m_database)->operations();
}

std::optional<Operation> TransactionsRepository::find(const QString& id) {
    m_database.ensureLocalContour();
    const QStringList ids{id};
    const std::shared_ptr<const LedgerSnapshot> ledger =
        m_ledger ? m_ledger->snapshot() : readLedgerSnapshot(m_database, &ids);
    const qsizetype at = ledger->indexOfId(id);
    return at < 0 ? std::nullopt : std::optional(ledger->operation(at));
}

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

quint64 TransactionsRepository::changesBefore() {
    return m_ledger ? m_database.changeCount() : 0;
}

void TransactionsRepository::written(const QString& id, quint64 changesBefore) {
    if (m_ledger)
        m_ledger->written({id}, changesBefore);
}

Operation TransactionsRepository::save(const std::optional<QString>& existingId,
                                       const OperationValues& values) {
    m_database.ensureLocalContour();
    return m_database.transaction([&] {
        const Transactions& t = m_database.transactions();
        std::optional<TransactionRow> existing;
        if (existingId) {
            existing = m_database.select(t).where(liveForLocalUser(t) && t.id == *existingId).one();
            if (!existing)
                throw OperationSaveException(QStringLiteral("Не удалось открыть список"));
        }

        const QString description = values.description.trimmed();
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
        const std::optional<QString> toAccountId = plainTransfer ? values.toAccountId : std::nullopt;
        const std::optional<QString> depositId = funding ? values.depositId : std::nullopt;
        const std::optional<QString> categoryId = plainTransfer ? std::nullopt : values.categoryId;
        std::optional<qint64> minute;
        if (!plainTransfer && values.happenedMinute)
            minute = *values.happenedMinute;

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
        stored.voidedAt = existing ? existing->voidedAt : std::nullopt;
        stored.createdAt = existing ? existing->createdAt : now;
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
