/*
 * Stores planned payments and the marks that say on which day a payment was completed and by which
 * operation. Reading loads payments, marks and account labels together and leaves the choice of
 * lines for a day or month to the domain functions. Completing a payment creates a real operation
 * and a mark pointing to it, and undoing that deletes both softly. Steps that belong together
 * share one database transaction, inside which the methods call each other and the transactions
 * repository. Rows are never removed here, only stamped with deletedAt, so the queries filter for
 * live ones.
 */
#include "data/plan_payments_repository.h"

#include "data/database/app_database.h"
#include "data/ledger_records.h"
#include "data/plan_schedule_columns.h"
#include "data/transactions_repository.h"
#include "domain/operation.h"
#include "domain/reference_refusal.h"

#include <stdexcept>

namespace vovavev {

namespace {

// Both limits count UTF-16 units, as QString does, and apply to the trimmed text.
constexpr qsizetype kMaxTitle = 80;
constexpr qsizetype kMaxComment = 200;

// The exception's message is the bare name of the refused field, not a sentence for the user.
[[noreturn]] void refuse(const QString& field) {
    throw std::invalid_argument(field.toStdString());
}

bool isDay(const QString& text) {
    return planDayNumber(text).has_value();
}

PlanPayment paymentOf(const PlanPaymentRow& row) {
    return {row.id,        row.title,      row.comment,     row.type,
            row.accountId, row.categoryId, row.amountMinor, scheduleOfRow(row)};
}

// The change record of every payment field but the account and category checks, in the order the
// fields are refused.
PlanPaymentsCompanion checkedFields(const PlanPaymentValues& values) {
    // Trimming comes before the checks, so a title of nothing but spaces is refused as empty, and
    // the trimmed text is what gets stored.
    const QString title = values.title.trimmed();
    const QString comment = values.comment.trimmed();
    if (title.isEmpty() || title.size() > kMaxTitle)
        refuse(QStringLiteral("title"));
    if (comment.size() > kMaxComment)
        refuse(QStringLiteral("comment"));
    if (values.type != operation_type::expense && values.type != operation_type::income)
        refuse(QStringLiteral("type"));
    // The amount may be left out of a plan; when given it is at least one minor unit.
    if (values.amountMinor && *values.amountMinor < 1)
        refuse(QStringLiteral("amountMinor"));
    const PlanSchedule schedule = scheduleOfValues(values);
    if (const auto field = planScheduleRefusal(schedule, true))
        refuse(*field);

    // The id and the time stamps are left unset here; write() fills them in, because they differ
    // between a new payment and a changed one.
    PlanPaymentsCompanion fields;
    fields.title = title;
    fields.comment = comment;
    fields.type = values.type;
    fields.accountId = values.accountId;
    fields.categoryId = values.categoryId;
    fields.amountMinor = values.amountMinor;
    setScheduleColumns(fields, schedule);
    return fields;
}

} // namespace

PlanPaymentsRepository::PlanPaymentsRepository(AppDatabase& database) : m_database(database) {}

PlanPaymentsRepository::Loaded PlanPaymentsRepository::load() {
    m_database.ensureLocalContour();
    // One transaction for all the reads, so payments, marks and accounts describe the same state.
    // It can write as well: stale marks are deleted before the marks are collected, which keeps
    // them out of the result.
    return m_database.transaction([&] {
        Loaded loaded;
        const PlanPayments& p = m_database.planPayments();
        for (const PlanPaymentRow& row : m_database.select(p).where(liveForLocalUser(p)).all())
            loaded.payments.append(paymentOf(row));

        // Marks of operations deleted since (in the operation list, say) are dropped: the payment is open
        // again. A voided operation, or one that cannot be found, keeps its mark.
        const PlanPaymentMarks& m = m_database.planPaymentMarks();
        const Transactions& t = m_database.transactions();
        QStringList stale;
        // The operation is matched by owner and not by liveness, since the deleted ones are what
        // is looked for. A mark without an operation id joins to nothing and is left alone.
        m_database.select(m)
            .columns(m.id)
            .join(t, t.id == m.transactionId)
            .where(liveForLocalUser(m) && ownedByLocalUser(t) && t.deletedAt.isNotNull())
            .forEach([&](const ResultRow& row) { stale.append(row.get(m.id)); });
        // The ids are gathered first and updated after the select has finished, so the marks are
        // not changed while they are being read.
        if (!stale.isEmpty()) {
            const QDateTime now = m_database.nowUtc();
            m_database.update(m).set({.updatedAt = now, .deletedAt = now}).where(m.id.in(stale)).run();
        }
        m_database.select(m)
            .columns(m.paymentId, m.day, m.transactionId)
            .where(liveForLocalUser(m))
            .forEach([&](const ResultRow& row) {
                loaded.marks.append({row.get(m.paymentId), row.get(m.day), row.get(m.transactionId)});
            });

        // Only live banks count here, unlike in bankNamesById(), so an account of a deleted bank
        // is labelled without a bank name.
        const QHash<QString, QString> banks = [&] {
            QHash<QString, QString> names;
            const Banks& b = m_database.banks();
            m_database.select(b)
                .columns(b.id, b.name)
                .where(liveForLocalUser(b))
                .forEach([&](const ResultRow& row) { names.insert(row.get(b.id), row.get(b.name)); });
            return names;
        }();
        const Accounts& a = m_database.accounts();
        m_database.select(a)
            .columns(a.id, a.type, a.bankId, a.currencyCode)
            .where(liveForLocalUser(a))
            .forEach([&](const ResultRow& row) {
                const std::optional<QString> bankId = row.get(a.bankId);
                const std::optional<QString> bankName =
                    bankId && banks.contains(*bankId) ? std::optional(banks.value(*bankId)) : std::nullopt;
                loaded.accounts.insert(
                    row.get(a.id), {paymentAccountLabel(row.get(a.type), bankName), row.get(a.currencyCode)});
            });
        return loaded;
    });
}

// Loads everything afresh on each call, so marks gone stale since the last call are dropped before
// the day is worked out. pageForMonth() does the same and builds the whole month before cutting
// out its page.
QList<PlanPaymentLine> PlanPaymentsRepository::linesFor(const QString& day) {
    const Loaded loaded = load();
    return paymentsForDay(loaded.accounts, loaded.marks, day, loaded.payments);
}

UpcomingPage PlanPaymentsRepository::pageForMonth(const QString& month, int page) {
    const Loaded loaded = load();
    return pageUpcomingPayments(paymentsForMonth(loaded.accounts, loaded.marks, month, loaded.payments),
                                page);
}

// Opens no transaction of its own; complete() calls it inside one, so the payment it finds is the
// one the rest of that work relies on.
std::optional<PlanPayment> PlanPaymentsRepository::find(const QString& id) {
    const PlanPayments& p = m_database.planPayments();
    const auto row = m_database.select(p).where(liveForLocalUser(p) && p.id == id).one();
    if (!row)
        return std::nullopt;
    return paymentOf(*row);
}

QString PlanPaymentsRepository::insert(const PlanPaymentValues& values) {
    return write(std::nullopt, values);
}

void PlanPaymentsRepository::update(const QString& id, const PlanPaymentValues& values) {
    write(id, values);
}

// Without an id this inserts a payment and returns its new id; with one it updates the live row
// and returns the same id.
QString PlanPaymentsRepository::write(const std::optional<QString>& id, const PlanPaymentValues& values) {
    // The plain field checks need no database, so bad input is refused before a transaction is
    // opened.
    PlanPaymentsCompanion fields = checkedFields(values);
    m_database.ensureLocalContour();
    // The account and category are read in the same transaction as the write, so a change made meanwhile
    // (archived, deleted) is refused rather than stored.
    return m_database.transaction([&] {
        using Reference = ReferenceRefusedException::Reference;
        const std::optional<Account> account = liveAccount(m_database, values.accountId);
        if (!account || !paymentAccountAllowed(account->archived, account->type))
            throw ReferenceRefusedException(Reference::account);
        const std::optional<Category> category = liveCategory(m_database, values.categoryId);
        // The category's kind has to equal the payment's type, so an expense cannot be filed under
        // an income category.
        if (!category || category->archived || category->kind != values.type)
            throw ReferenceRefusedException(Reference::category);

        const QDateTime now = m_database.nowUtc();
        // An update changes this stamp but leaves id and createdAt out of its columns. An insert
        // takes createdAt from the same now, so both stamps of a new payment are equal.
        fields.updatedAt = now;
        const PlanPayments& p = m_database.planPayments();
        if (id) {
            m_database.update(p).set(fields).where(liveForLocalUser(p) && p.id == *id).run();
            return *id;
        }
        const QString newId = m_database.newId();
        fields.id = newId;
        fields.createdAt = now;
        m_database.insert(p, std::move(fields));
        return newId;
    });
}

// Creates the operation for one day of a payment and returns its id, or none when the payment is
// not live. A repeated call for a completed day returns the id already on the mark.
std::optional<QString> PlanPaymentsRepository::complete(const QString& paymentId, const QString& day,
                                                        qint64 amountMinor) {
    if (amountMinor < 1)
        refuse(QStringLiteral("amountMinor"));
    if (!isDay(day))
        refuse(QStringLiteral("day"));
    m_database.ensureLocalContour();
    return m_database.transaction([&]() -> std::optional<QString> {
        const std::optional<PlanPayment> payment = find(paymentId);
        if (!payment)
            return std::nullopt;
        const PlanPaymentMarks& m = m_database.planPaymentMarks();
        const auto mark =
            m_database.select(m).where(liveForLocalUser(m) && m.paymentId == paymentId && m.day == day).one();
        // A live mark without an operation id does not count as completed here: an operation is
        // created, and saveMark() then updates that same mark.
        if (mark && mark->transactionId) {
            const Transactions& t = m_database.transactions();
            const auto operation =
                m_database.select(t).where(ownedByLocalUser(t) && t.id == *mark->transactionId).one();
            // The same rule as in load(): only an operation known to be deleted opens the day
            // again. A voided one has no deletedAt, so its id is returned, as is the id of one
            // that cannot be found.
            if (!operation || !operation->deletedAt)
                return mark->transactionId; // done already: no second operation
            const QDateTime now = m_database.nowUtc();
            // With the old mark deleted, saveMark() below finds no live one and inserts a fresh
            // mark for the new operation.
            m_database.update(m).set({.updatedAt = now, .deletedAt = now}).where(m.id == mark->id).run();
        }
        // The day comes from the caller but the minute from the local clock: completing at 14:35
        // gives 14 * 60 + 35 = 875, whichever day is being completed.
        const QTime time = m_database.clock().now().toLocalTime().time();
        // Refused by the operation rules: OperationSaveException, and the savepoint takes nothing along.
        const Operation operation = TransactionsRepository(m_database)
                                        .create({
                                            .accountId = payment->accountId,
                                            .amountMinor = amountMinor,
                                            .categoryId = payment->categoryId,
                                            .description = payment->comment,
                                            .happenedMinute = time.hour() * 60 + time.minute(),
                                            .happenedOn = day,
                                            .type = payment->type,
                                        });
        // Still inside the transaction, so a failure here takes the new operation back as well,
        // and no operation is left without its mark.
        saveMark(paymentId, day, amountMinor, operation.id);
        return operation.id;
    });
}

void PlanPaymentsRepository::uncomplete(const QString& paymentId, const QString& day) {
    m_database.transaction([&] {
        const PlanPaymentMarks& m = m_database.planPaymentMarks();
        // The same condition finds the mark and then deletes it.
        const auto where = liveForLocalUser(m) && m.paymentId == paymentId && m.day == day;
        // Read before the update below, because the mark is what names the operation to delete. A
        // mark without an operation is simply removed, and a day without a mark changes nothing.
        const auto mark = m_database.select(m).where(where).one();
        if (mark && mark->transactionId)
            TransactionsRepository(m_database).softDelete(*mark->transactionId);
        const QDateTime now = m_database.nowUtc();
        m_database.update(m).set({.updatedAt = now, .deletedAt = now}).where(where).run();
    });
}

// Keeps one live mark per payment and day: an existing one is updated in place, otherwise a new
// one is inserted. The checks repeat those of complete() because this method can also be reached
// without it.
void PlanPaymentsRepository::saveMark(const QString& paymentId, const QString& day, qint64 amountMinor,
                                      const std::optional<QString>& transactionId) {
    if (!isDay(day))
        refuse(QStringLiteral("day"));
    if (amountMinor < 1)
        refuse(QStringLiteral("amountMinor"));
    // An empty or blank id is stored as no operation, so that it is not later looked up as if it
    // named one.
    const std::optional<QString> operationId =
        transactionId && !transactionId->trimmed().isEmpty() ? transactionId : std::nullopt;
    m_database.transaction([&] {
        const PlanPaymentMarks& m = m_database.planPaymentMarks();
        const QDateTime now = m_database.nowUtc();
        const auto mark =
            m_database.select(m).where(liveForLocalUser(m) && m.paymentId == paymentId && m.day == day).one();
        if (mark) {
            m_database.update(m)
                .set({.transactionId = operationId, .amountMinor = amountMinor, .updatedAt = now})
                .where(m.id == mark->id)
                .run();
            return;
        }
        m_database.insert(m, {.id = m_database.newId(),
                              .paymentId = paymentId,
                              .day = day,
                              .transactionId = operationId,
                              .amountMinor = amountMinor,
                              .createdAt = now,
                              .updatedAt = now});
    });
}

// Deletes the payment and its live marks with the same stamp in one transaction, so no live mark
// outlasts its payment. The operations those marks point to are not touched: they stay in the
// ledger.
void PlanPaymentsRepository::softDelete(const QString& id) {
    m_database.transaction([&] {
        const QDateTime now = m_database.nowUtc();
        const PlanPayments& p = m_database.planPayments();
        m_database.update(p)
            .set({.updatedAt = now, .deletedAt = now})
            .where(liveForLocalUser(p) && p.id == id)
            .run();
        // Marks are matched by payment alone, so those of every day go, past and future.
        const PlanPaymentMarks& m = m_database.planPaymentMarks();
        m_database.update(m)
            .set({.updatedAt = now, .deletedAt = now})
            .where(liveForLocalUser(m) && m.paymentId == id)
            .run();
    });
}

} // namespace vovavev
