/*
 * Reads and writes the local user's accounts, banks and stated balances, and gathers the rows from
 * which balances, reconciliation lines and the week's spending are computed. Queries use
 * liveForLocalUser where deleted rows must not count and ownedByLocalUser where they still matter.
 * Creating or updating an account checks the values first, then writes the account and any new
 * bank in one transaction. Deleting an account or a bank first looks for rows that still point at
 * it, then marks or removes it depending on keepsDeletions.
 */
#include "data/accounts_repository.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "data/database/app_database.h"
#include "data/ledger_records.h"
#include "data/ledger_store.h"
#include "domain/operation.h"

#include <stdexcept>

namespace vovavev {

namespace {

// A closed list: any other type text makes the save fail in checkValues.
bool isAccountType(const QString& type) {
    return type == account_type::cash || type == account_type::card || type == account_type::deposit ||
           type == account_type::other;
}

// The rules a save must meet before anything is written; the store would refuse most of them anyway,
// but with an error the form could not explain.
void checkValues(const AccountValues& values) {
    // Measured after trimming because the trimmed name is what gets stored: a name of blanks only
    // counts as empty, and 40 letters with a trailing space still fit.
    const qsizetype nameLength = values.name.trimmed().size();
    if (nameLength < 1 || nameLength > 40 || !isAccountType(values.type) ||
        amountTooLarge(values.openingMinor))
        throw AccountSaveException();
    // Deposit fields of other account types are not checked, since depositOnly keeps them out of
    // the row.
    if (values.type != account_type::deposit)
        return;
    // Both ends, 0 and 10000, are accepted, and so is a deposit without a rate.
    if (values.annualRateBps && (*values.annualRateBps < 0 || *values.annualRateBps > 10000))
        throw AccountSaveException();
    if ((values.openedOn && !calendarDayExists(*values.openedOn)) ||
        (values.maturityOn && !calendarDayExists(*values.maturityOn)))
        throw AccountSaveException();
    // The days are compared as text, so they need a form whose text order is the date order.
    // Opening and maturing on the same day is allowed.
    if (values.openedOn && values.maturityOn && *values.maturityOn < *values.openedOn)
        throw AccountSaveException();
}

// Gives none for other types, so values left over in a form from an earlier choice of deposit do
// not get into a card's row.
template <typename T>
std::optional<T> depositOnly(const AccountValues& values, const std::optional<T>& value) {
    return values.type == account_type::deposit ? value : std::nullopt;
}

} // namespace

AccountsRepository::AccountsRepository(AppDatabase& database) : m_database(database) {}

// The bank names are fetched once and looked up per row, instead of one query for each account.
QList<Account> AccountsRepository::liveAccounts() {
    const QHash<QString, QString> banks = bankNamesById(m_database);
    const Accounts& a = m_database.accounts();
    QList<Account> accounts;
    for (const AccountRow& row : m_database.select(a).where(liveForLocalUser(a)).all()) {
        // An account whose bank is not among the names is still listed, just without a bank name.
        const std::optional<QString> bankName = row.bankId && banks.contains(*row.bankId)
                                                    ? std::optional(banks.value(*row.bankId))
                                                    : std::nullopt;
        accounts.append(accountOf(row, bankName));
    }
    return accounts;
}

// Reads the ledger itself. A caller that needs several lists can read one snapshot and use the
// other overload, so that they all rest on the same rows.
QList<AccountBalance> AccountsRepository::listBalances(const QString& day) {
    m_database.ensureLocalContour();
    return listBalances(day, *readLedgerSnapshot(m_database));
}

QList<AccountBalance> AccountsRepository::listBalances(const QString& day, const LedgerSnapshot& ledger) {
    m_database.ensureLocalContour();
    return balancesFor(liveAccounts(), day, ledger, balanceFacts());
}

QList<ReconciliationLine> AccountsRepository::listReconciliation(const QString& start, const QString& end) {
    m_database.ensureLocalContour();
    return listReconciliation(start, end, *readLedgerSnapshot(m_database));
}

// Uses the facts twice: the full history goes in for the computation, and the live ones of the end
// day go in separately with their comments.
QList<ReconciliationLine> AccountsRepository::listReconciliation(const QString& start, const QString& end,
                                                                 const LedgerSnapshot& ledger) {
    m_database.ensureLocalContour();
    const QList<Account> accounts = liveAccounts();
    DayFacts endFacts;
    const ActualBalances& f = m_database.actualBalances();
    // Oldest update first, so if an account has two facts on that day, the most recently updated
    // one is inserted last; the id settles equal stamps.
    m_database.select(f)
        .columns(f.accountId, f.actualMinor, f.comment)
        .where(liveForLocalUser(f) && f.day == end)
        .orderBy(f.updatedAt.asc(), f.id.asc())
        .forEach([&](const ResultRow& row) {
            endFacts.insert(row.get(f.accountId), {row.get(f.actualMinor), row.get(f.comment)});
        });
    return reconciliationLines(accounts, {start, end}, ledger, balanceFacts(), endFacts);
}

// Updates the live fact of that account and day, or inserts one if there is none, so repeated
// saves change one row. A cleared fact does not match the update, so saving after clearFact makes
// a new row. A day that does not exist throws before anything is written.
void AccountsRepository::saveFact(const QString& accountId, qint64 actualMinor, const QString& comment,
                                  const QString& day) {
    if (!calendarDayExists(day))
        throw std::invalid_argument("day");
    m_database.ensureLocalContour();
    const QString trimmed = comment.trimmed();
    m_database.transaction([&] {
        const QDateTime now = m_database.nowUtc();
        const ActualBalances& f = m_database.actualBalances();
        // The number of updated rows decides about the insert; both steps share a transaction, so
        // they take effect together.
        const int updated = m_database.update(f)
                                .set({.actualMinor = actualMinor, .comment = trimmed, .updatedAt = now})
                                .where(liveForLocalUser(f) && f.accountId == accountId && f.day == day)
                                .run();
        if (updated == 0)
            m_database.insert(f, {.id = m_database.newId(),
                                  .accountId = accountId,
                                  .day = day,
                                  .actualMinor = actualMinor,
                                  .comment = trimmed,
                                  .createdAt = now,
                                  .updatedAt = now});
    });
}

// Marks the fact as deleted and keeps the row, whatever keepsDeletions says. balanceFacts goes on
// returning it with its deletion stamp. When nothing matches, nothing changes.
void AccountsRepository::clearFact(const QString& accountId, const QString& day) {
    m_database.ensureLocalContour();
    const QDateTime now = m_database.nowUtc();
    const ActualBalances& f = m_database.actualBalances();
    m_database.update(f)
        .set({.updatedAt = now, .deletedAt = now})
        .where(liveForLocalUser(f) && f.accountId == accountId && f.day == day)
        .run();
}

// Gives a view only for a Sunday that has at least one live fact; any other day, even a valid
// weekday with facts, gives none.
std::optional<SundayWeekView> AccountsRepository::weekFor(const QString& day) {
    if (!calendarDayExists(day) || !isCalendarSunday(day))
        return std::nullopt;
    const ActualBalances& f = m_database.actualBalances();
    if (m_database.select(f).where(liveForLocalUser(f) && f.day == day).limit(1).count() == 0)
        return std::nullopt;

    // Deleted accounts and categories are read as well, because operations of the week may still
    // name them and need their currency or name.
    QHash<QString, QString> currencies;
    const Accounts& a = m_database.accounts();
    m_database.select(a)
        .columns(a.id, a.currencyCode)
        .where(ownedByLocalUser(a))
        .forEach([&](const ResultRow& row) { currencies.insert(row.get(a.id), row.get(a.currencyCode)); });
    QHash<QString, QString> categories;
    const Categories& c = m_database.categories();
    m_database.select(c).columns(c.id, c.name).where(ownedByLocalUser(c)).forEach([&](const ResultRow& row) {
        categories.insert(row.get(c.id), row.get(c.name));
    });

    // Six days back from a Sunday is the Monday of the same week: Sunday the 14th gives Monday the
    // 8th. Both ends belong to the range queried below.
    const QString monday = shiftCalendarDay(day, -6);
    QList<WeekExpense> expenses;
    const Transactions& t = m_database.transactions();
    // Operations of every type are read, voided and deleted ones included; the type and the two
    // flags go along so that weekSpendOf can tell them apart.
    m_database.select(t)
        .columns(t.id, t.type, t.accountId, t.categoryId, t.description, t.amountMinor, t.happenedOn,
                 t.happenedMinute, t.voidedAt, t.deletedAt)
        .where(ownedByLocalUser(t) && t.happenedOn >= monday && t.happenedOn <= day)
        .forEach([&](const ResultRow& row) {
            const std::optional<QString> categoryId = row.get(t.categoryId);
            const std::optional<qint64> minute = row.get(t.happenedMinute);
            expenses.append({row.get(t.id), row.get(t.type),
                             categoryId ? categories.value(*categoryId) : QString(), row.get(t.description),
                             row.get(t.amountMinor),
                             currencies.value(row.get(t.accountId), QStringLiteral("RUB")),
                             row.get(t.happenedOn), minute ? int(*minute) : 0,
                             row.get(t.voidedAt).has_value(), row.get(t.deletedAt).has_value()});
        });
    return SundayWeekView{monday, day, weekSpendOf(expenses)};
}

std::optional<Account> AccountsRepository::find(const QString& id) {
    return liveAccount(m_database, id);
}

// The values are checked before the transaction opens, so most refusals cost no write; a bad bank
// name is found inside it, by bankFor, and rolls it back.
Account AccountsRepository::create(const AccountValues& values) {
    m_database.ensureLocalContour();
    checkValues(values);
    // The bank and the account go in together, so a refused account leaves no stray bank behind.
    const QString id = m_database.transaction([&] {
        const QDateTime now = m_database.nowUtc();
        const std::optional<QString> bankId = bankFor(values, now);
        // Code and sign are both taken from the currency found, so the two stored columns belong
        // together.
        const AppCurrency& currency = currencyByCode(values.currencyCode);

        const Accounts& a = m_database.accounts();
        // New accounts go to the end: with a largest position of 4 the new one gets 5. With no
        // live account the maximum is null and the first position is 0.
        std::optional<qint64> largest;
        m_database.select(a)
            .columns(max(a.sortOrder))
            .where(liveForLocalUser(a))
            .forEach([&](const ResultRow& row) { largest = row.get(max(a.sortOrder)); });

        const QString newId = m_database.newId();
        m_database.insert(a, {.id = newId,
                              .name = values.name.trimmed(),
                              .type = values.type,
                              .currencyCode = currency.code,
                              .currencySign = currency.sign,
                              .bankId = bankId,
                              .openingMinor = values.openingMinor,
                              .annualRateBps = depositOnly(values, values.annualRateBps),
                              .openedOn = depositOnly(values, values.openedOn),
                              .maturityOn = depositOnly(values, values.maturityOn),
                              .color = values.color,
                              .archived = false,
                              .sortOrder = largest ? *largest + 1 : 0,
                              .createdAt = now,
                              .updatedAt = now});
        return newId;
    });
    // The row was inserted just above without a deletion stamp, so the lookup is expected to find
    // it; reading it back also fills in the bank's name.
    return *find(id);
}

// Only the id is taken from the account passed in; what gets written comes from the values. An id
// that matches no row of the local user changes no account and raises no error.
void AccountsRepository::update(const Account& account, const AccountValues& values) {
    checkValues(values);
    m_database.transaction([&] {
        const QDateTime now = m_database.nowUtc();
        // Cash gives none here, so turning a card into cash also drops its bank.
        const std::optional<QString> bankId = bankFor(values, now);
        const AppCurrency& currency = currencyByCode(values.currencyCode);
        const Accounts& a = m_database.accounts();
        // Archived state, position and creation stamp stay as they are.
        m_database.update(a)
            .set({.name = values.name.trimmed(),
                  .type = values.type,
                  .currencyCode = currency.code,
                  .currencySign = currency.sign,
                  .bankId = bankId,
                  .openingMinor = values.openingMinor,
                  .annualRateBps = depositOnly(values, values.annualRateBps),
                  .openedOn = depositOnly(values, values.openedOn),
                  .maturityOn = depositOnly(values, values.maturityOn),
                  .color = values.color,
                  .updatedAt = now})
            .where(a.id == account.id && a.userId == localUserId)
            .run();
    });
}

// Touches the flag and the update stamp only; the position in the list stays. An unknown id is
// passed over silently.
void AccountsRepository::setArchived(const QString& id, bool archived) {
    const Accounts& a = m_database.accounts();
    m_database.update(a)
        .set({.archived = archived, .updatedAt = m_database.nowUtc()})
        .where(a.id == id && a.userId == localUserId)
        .run();
}

void AccountsRepository::updateOpening(const QString& id, qint64 openingMinor) {
    // This path does not go through checkValues, so the limit on the amount is applied here again.
    if (amountTooLarge(openingMinor))
        throw AccountSaveException();
    const Accounts& a = m_database.accounts();
    m_database.update(a)
        .set({.openingMinor = openingMinor, .updatedAt = m_database.nowUtc()})
        .where(a.id == id && a.userId == localUserId)
        .run();
}

// The checks and the removal share one transaction, so the answer still holds when the rows go.
// Operations are looked at first: an account used by both an operation and a rule reports
// hasOperations.
AccountDeleteResult AccountsRepository::deleteForever(const QString& id) {
    return m_database.transaction([&] {
        const Transactions& t = m_database.transactions();
        // Voided and soft-deleted operations count: their rows still point at the account.
        if (m_database.select(t)
                .where(ownedByLocalUser(t) && (t.accountId == id || t.toAccountId == id || t.depositId == id))
                .limit(1)
                .count() > 0)
            return AccountDeleteResult::hasOperations;
        // A rule's reference would make the store refuse the removal; say so instead of failing.
        const RecurringRules& r = m_database.recurringRules();
        // Deleted rules count here too, as the filter asks only for the owner.
        if (m_database.select(r)
                .where(ownedByLocalUser(r) && (r.accountId == id || r.toAccountId == id))
                .limit(1)
                .count() > 0)
            return AccountDeleteResult::usedByRecurringRule;
        const ActualBalances& f = m_database.actualBalances();
        const Accounts& a = m_database.accounts();
        if (m_database.keepsDeletions()) {
            const QDateTime now = m_database.nowUtc();
            // The facts go with their account and get the same stamp. Facts cleared earlier are
            // left out, so they keep their first deletion stamp.
            m_database.update(f)
                .set({.updatedAt = now, .deletedAt = now})
                .where(f.accountId == id && liveForLocalUser(f))
                .run();
            // An account that is already marked matches no row here, so deleting it a second time
            // reports missing.
            const int marked = m_database.update(a)
                                   .set({.updatedAt = now, .deletedAt = now})
                                   .where(a.id == id && liveForLocalUser(a))
                                   .run();
            return marked > 0 ? AccountDeleteResult::deleted : AccountDeleteResult::missing;
        }
        // Facts go before the account they refer to. There is no filter on deletion, so cleared
        // facts are removed as well.
        m_database.deleteFrom(f).where(f.accountId == id && f.userId == localUserId).run();
        const int removed = m_database.deleteFrom(a).where(a.id == id && a.userId == localUserId).run();
        return removed > 0 ? AccountDeleteResult::deleted : AccountDeleteResult::missing;
    });
}

QList<BankName> AccountsRepository::listBanks() {
    m_database.ensureLocalContour();
    const Banks& b = m_database.banks();
    QList<BankName> banks;
    for (const BankRow& row :
         m_database.select(b).where(liveForLocalUser(b)).orderBy(b.name.asc(), b.id.asc()).all())
        banks.append({row.id, row.name});
    return banks;
}

// Gives back the existing bank when the name matches one, so adding a bank twice does not make a
// second row. The length is checked on the trimmed name, as for accounts.
BankName AccountsRepository::addBank(const QString& name) {
    const qsizetype length = name.trimmed().size();
    if (length < 1 || length > 40)
        throw std::invalid_argument("name");
    return m_database.transaction([&] { return findOrCreateBank(name, m_database.nowUtc()); });
}

// False means that an account still uses the bank. True means that nothing stood in the way, and
// it comes back even when no bank has that id.
bool AccountsRepository::deleteBank(const QString& id) {
    return m_database.transaction([&] {
        const Accounts& a = m_database.accounts();
        const Banks& b = m_database.banks();
        if (m_database.keepsDeletions()) {
            // A marked bank keeps its row, so a deleted account may go on naming it.
            if (m_database.select(a).where(liveForLocalUser(a) && a.bankId == id).limit(1).count() > 0)
                return false;
            const QDateTime now = m_database.nowUtc();
            m_database.update(b)
                .set({.updatedAt = now, .deletedAt = now})
                .where(b.id == id && liveForLocalUser(b))
                .run();
            return true;
        }
        // A soft-deleted account still holds its bank id, and the store would refuse to drop a bank it
        // names; such a bank stays like one in use.
        if (m_database.select(a).where(ownedByLocalUser(a) && a.bankId == id).limit(1).count() > 0)
            return false;
        m_database.deleteFrom(b).where(b.id == id && b.userId == localUserId).run();
        return true;
    });
}

// Deleted facts are included with their deletion stamp, so the functions that receive the list
// have to take that stamp into account.
QList<BalanceFact> AccountsRepository::balanceFacts() {
    const ActualBalances& f = m_database.actualBalances();
    QList<BalanceFact> facts;
    m_database.select(f)
        .columns(f.accountId, f.day, f.actualMinor, f.deletedAt)
        .where(ownedByLocalUser(f))
        .forEach([&](const ResultRow& row) {
            facts.append(
                {row.get(f.accountId), row.get(f.day), row.get(f.actualMinor), row.get(f.deletedAt)});
        });
    return facts;
}

// Cash has no bank, whatever name was typed; every other type must name one of 1 to 40 characters.
// It may insert a bank, so it has to run inside the transaction that saves the account.
std::optional<QString> AccountsRepository::bankFor(const AccountValues& values, const QDateTime& now) {
    if (values.type == account_type::cash)
        return std::nullopt;
    const qsizetype length = values.bankName.trimmed().size();
    if (length < 1 || length > 40)
        throw AccountSaveException();
    return findOrCreateBank(values.bankName, now).id;
}

// Names are compared in code by bankNamesMatch, so the live banks are read and tried one by one. A
// match returns the stored spelling, not the typed one. Callers wrap this in a transaction, which
// keeps the search and the insert together.
BankName AccountsRepository::findOrCreateBank(const QString& name, const QDateTime& now) {
    const Banks& b = m_database.banks();
    // The oldest bank of that name wins, should two ever exist.
    for (const BankRow& row :
         m_database.select(b).where(liveForLocalUser(b)).orderBy(b.createdAt.asc(), b.id.asc()).all()) {
        if (bankNamesMatch(row.name, name))
            return {row.id, row.name};
    }
    const BankName bank{m_database.newId(), name.trimmed()};
    m_database.insert(b, {.id = bank.id, .name = bank.name, .createdAt = now, .updatedAt = now});
    return bank;
}

} // namespace vovavev
