#include "data/transactions_repository.h"

#include "core/operation_messages.h"
#include "data/database/app_database.h"
#include "data/ledger_records.h"

#include <QHash>

namespace vovavev {

namespace {

struct AccountNames {
    QString name;
    QString currencyCode;
};

// Names are looked up among every row of the local user, soft-deleted ones included, so an operation
// whose account or category went away still shows what it was.
struct NameBook {
    QHash<QString, AccountNames> accounts;
    QHash<QString, QString> categories;

    explicit NameBook(AppDatabase& database) {
        const Accounts& a = database.accounts();
        database.select(a)
            .columns(a.id, a.name, a.currencyCode)
            .where(ownedByLocalUser(a))
            .forEach([&](const ResultRow& row) {
                accounts.insert(row.get(a.id), {row.get(a.name), row.get(a.currencyCode)});
            });
        const Categories& c = database.categories();
        database.select(c)
            .columns(c.id, c.name)
            .where(ownedByLocalUser(c))
            .forEach([&](const ResultRow& row) { categories.insert(row.get(c.id), row.get(c.name)); });
    }

    const AccountNames* account(const std::optional<QString>& id) const {
        if (!id)
            return nullptr;
        const auto found = accounts.constFind(*id);
        return found == accounts.constEnd() ? nullptr : &*found;
    }
};

// Reads the live operations that `condition` picks, with their names.
QList<Operation> readOperations(AppDatabase& database, Expr condition) {
    const NameBook names(database);
    const Transactions& t = database.transactions();
    QList<Operation> operations;
    database.select(t)
        .columns(t.id, t.type, t.accountId, t.toAccountId, t.depositId, t.categoryId, t.amountMinor,
                 t.happenedOn, t.happenedMinute, t.description, t.voidedAt, t.createdAt)
        .where(liveForLocalUser(t) && std::move(condition))
        .forEach([&](const ResultRow& row) {
            Operation op;
            op.id = row.get(t.id);
            op.type = row.get(t.type);
            op.accountId = row.get(t.accountId);
            op.toAccountId = row.get(t.toAccountId);
            op.depositId = row.get(t.depositId);
            op.categoryId = row.get(t.categoryId);
            op.amountMinor = row.get(t.amountMinor);
            op.happenedOn = row.get(t.happenedOn);
            if (const auto minute = row.get(t.happenedMinute))
                op.happenedMinute = int(*minute);
            op.description = row.get(t.description);
            op.voidedAt = row.get(t.voidedAt);
            op.createdAt = row.get(t.createdAt);

            const AccountNames* account = names.account(op.accountId);
            const AccountNames* destination = names.account(op.toAccountId);
            const AccountNames* deposit = names.account(op.depositId);
            if (account)
                op.accountName = account->name;
            if (op.toAccountId)
                op.toAccountName = destination ? destination->name : QString();
            if (op.depositId)
                op.depositName = deposit ? deposit->name : QString();
            op.currencyCode =
                account ? account->currencyCode : (deposit ? deposit->currencyCode : QStringLiteral("RUB"));
            if (op.categoryId)
                op.categoryName = names.categories.value(*op.categoryId);
            operations.append(std::move(op));
        });
    return operations;
}

} // namespace

TransactionsRepository::TransactionsRepository(AppDatabase& database) : m_database(database) {}

QList<Operation> TransactionsRepository::listLive() {
    m_database.ensureLocalContour();
    QList<Operation> operations = readOperations(m_database, always());
    sortOperations(operations);
    return operations;
}

std::optional<Operation> TransactionsRepository::find(const QString& id) {
    m_database.ensureLocalContour();
    const QList<Operation> found = readOperations(m_database, m_database.transactions().id == id);
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

Operation TransactionsRepository::create(const OperationValues& values) {
    return save(std::nullopt, values);
}

Operation TransactionsRepository::update(const QString& id, const OperationValues& values) {
    return save(id, values);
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
    const Transactions& t = m_database.transactions();
    const QDateTime now = m_database.nowUtc();
    m_database.update(t)
        .set({.voidedAt = voided ? std::optional(now) : std::nullopt, .updatedAt = now})
        .where(t.id == id && t.userId == localUserId)
        .run();
}

void TransactionsRepository::softDelete(const QString& id) {
    const Transactions& t = m_database.transactions();
    const QDateTime now = m_database.nowUtc();
    m_database.update(t)
        .set({.updatedAt = now, .deletedAt = now})
        .where(t.id == id && t.userId == localUserId)
        .run();
}

} // namespace vovavev
