/*
 * Builds a repeatable made-up ledger in an application database, adds further rows to it on
 * request, and holds a plain in-memory summing pass over ledger entries. fillSyntheticLedger must
 * come first: it writes banks, accounts, categories, operations and counted balances, and the ids
 * it returns are what addLaggingRules and addFacts point their rows at. Those three draw from a
 * generator with a fixed seed of their own, so the order of the draws decides the data. Every
 * function that writes does so in one transaction, which rolls back if an exception leaves before
 * the commit. resetLaggingRules puts the rules back to their starting state, and linearPass
 * touches no database at all.
 */
#include "synthetic_ledger.h"

#include "core/calendar_date.h"
#include "data/database/app_database.h"

#include <QDate>
#include <QHash>
#include <SQLiteCpp/SQLiteCpp.h>
#include <array>
#include <vector>

namespace vovavev::bench {

namespace {

// splitmix64: tiny, and the same numbers on every platform (std distributions are not).
class Random {
public:
    // The whole sequence follows from the seed, so two generators with the same seed also hand out
    // the same uuids.
    explicit Random(quint64 seed) : m_state(seed) {}
    // The state moves by a fixed odd step, so it visits every 64-bit value before it repeats; the
    // shifts and multiplications scramble only a copy. Unsigned overflow wraps, and the algorithm
    // counts on that.
    quint64 next() {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Answers 0 to bound - 1. The bound must be positive: zero would divide by zero, and a
    // negative one would turn into a huge unsigned number. The modulo favours small results
    // slightly, which does not matter for bounds this far below 2^64.
    int below(int bound) { return int(next() % quint64(bound)); }
    // chance(30) is true for draws 0 to 29, so 0 is never true and 100 always is. It uses up one
    // draw whatever the answer.
    bool chance(int percent) { return below(100) < percent; }

    QString uuid() {
        // Two separate statements fix which draw comes first; as arguments of one call their order
        // could differ between compilers.
        const quint64 a = next();
        const quint64 b = next();
        QString hex =
            QStringLiteral("%1%2").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
        // Digit 12 is the version and digit 16 the variant of a random (version 4) UUID. The
        // variant must be 8, 9, a or b, so the low two bits of b choose it: b % 4 == 2 gives 'a'.
        hex[12] = u'4';
        hex[16] = QLatin1Char("89ab"[b % 4]);
        return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
               hex.mid(20, 12);
    }

private:
    quint64 m_state;
};

// What later steps need to know of an inserted account, kept in memory so that choosing accounts
// for an operation needs no query.
struct SyntheticAccount {
    QString id;
    QString type;
    QString currency;
    bool archived = false;
};

// Serves both category names and operation descriptions. The text is UTF-8, so it has to be read
// with QString::fromUtf8, not as Latin-1.
const std::array<const char*, 24> descriptionWords = {
    "Продукты", "Кафе",  "Такси",      "Аптека", "Бензин",      "Кино",      "Зарплата",   "Подарок",
    "Интернет", "Связь", "Коммуналка", "Ремонт", "Книги",       "Одежда",    "Обувь",      "Спорт",
    "Парковка", "Метро", "Ресторан",   "Кофе",   "Маркетплейс", "Лекарства", "Электрички", "Хозтовары"};

const std::array<const char*, 8> colors = {"green",  "teal", "blue",   "indigo",
                                           "purple", "red",  "orange", "gray"};
// With 8 colors and 10 icons taken by index, a color and icon pair comes back after 40 categories:
// number 40 looks like number 0.
const std::array<const char*, 10> icons = {"tag",  "cart", "home", "car",    "health",
                                           "gift", "food", "bus",  "wallet", "percent"};

// Makes a UTC stamp from a day, a minute of that day (0 to 1439) and a running number, which gives
// both the seconds and the milliseconds. Minute 605 and number 1234 give T10:05:34.234Z. Within
// one day and minute, two numbers share a stamp only if they differ by a multiple of 3000.
QString stampOf(const QString& day, int minute, int millis) {
    return QStringLiteral("%1T%2:%3:%4.%5Z")
        .arg(day)
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'))
        .arg(millis % 60, 2, 10, QLatin1Char('0'))
        .arg(millis % 1000, 3, 10, QLatin1Char('0'));
}

// The temporary string may die right after the call, because SQLiteCpp's bind copies a
// std::string.
void bindText(SQLite::Statement& statement, int index, const QString& text) {
    statement.bind(index, text.toStdString());
}

// Binding an index without a value stores NULL. It has to be done explicitly, since a reused
// statement keeps its earlier bindings through reset().
void bindOptional(SQLite::Statement& statement, int index, const std::optional<QString>& text) {
    if (text)
        bindText(statement, index, *text);
    else
        statement.bind(index);
}

} // namespace

// Writes the whole ledger and answers the ids and counts that the other functions and callers
// need. The order of the sections matters twice: accounts need the bank ids and operations need
// the accounts and categories, and every draw shifts all the draws after it. Adding, removing or
// moving a single random call therefore changes the rest of the data.
SyntheticLedger fillSyntheticLedger(AppDatabase& database, const SyntheticLedgerShape& shape) {
    database.ensureLocalContour();
    SQLite::Database& db = database.connection();
    Random random(20240630);
    SyntheticLedger ledger;
    const QString createdAt = QStringLiteral("2019-01-01T08:00:00.000Z");
    const std::string user = localUserId.toStdString();

    // One transaction for everything: a commit for each row would be far slower, and a failure
    // halfway leaves none of these rows behind.
    SQLite::Transaction transaction(db);

    std::vector<SyntheticAccount> accounts;
    {
        // The live account found here becomes the first entry of the list. Only its id is read;
        // its type and currency are taken to be cash and RUB. If there is none, the list simply
        // starts with the planned accounts.
        SQLite::Statement seeded(db,
                                 R"(SELECT "id" FROM "accounts" WHERE "userId" = ? AND "deletedAt" IS NULL)");
        seeded.bind(1, user);
        if (seeded.executeStep())
            accounts.push_back({QString::fromStdString(seeded.getColumn(0).getString()), "cash", "RUB"});
    }

    QStringList bankIds;
    {
        SQLite::Statement insert(db, R"(INSERT INTO "banks" ("id", "userId", "name", "createdAt", "updatedAt")
                                        VALUES (?, ?, ?, ?, ?))");
        for (const char* name : {"Сбербанк", "Т-Банк", "Альфа-Банк", "ВТБ", "Газпромбанк"}) {
            const QString id = random.uuid();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset comes before the first bind of each round.
            insert.reset();
            bindText(insert, 1, id);
            insert.bind(2, user);
            insert.bind(3, name);
            bindText(insert, 4, createdAt);
            bindText(insert, 5, createdAt);
            insert.exec();
            bankIds.append(id);
        }
    }

    {
        // 19 more besides the seeded cash: 10 RUB, 5 USD, 5 EUR in all; two archived.
        struct Plan {
            const char* type;
            const char* currency;
            bool archived;
        };
        // Each currency needs at least two accounts that are not deposits, so a transfer has
        // somewhere to go, and at least one deposit; otherwise a later draw would be made from an
        // empty list. The first two rows must stay cards, because addLaggingRules takes the first
        // three accounts for its expenses.
        const std::array<Plan, 19> plans = {{{"card", "RUB", false},
                                             {"card", "RUB", false},
                                             {"card", "RUB", false},
                                             {"card", "RUB", true},
                                             {"card", "RUB", false},
                                             {"other", "RUB", false},
                                             {"other", "RUB", false},
                                             {"deposit", "RUB", false},
                                             {"deposit", "RUB", false},
                                             {"cash", "USD", false},
                                             {"card", "USD", false},
                                             {"card", "USD", false},
                                             {"deposit", "USD", false},
                                             {"other", "USD", false},
                                             {"cash", "EUR", false},
                                             {"card", "EUR", false},
                                             {"card", "EUR", false},
                                             {"deposit", "EUR", false},
                                             {"other", "EUR", true}}};
        SQLite::Statement insert(
            db, R"(INSERT INTO "accounts" ("id", "userId", "name", "type", "currencyCode", "currencySign",
                   "bankId", "openingMinor", "annualRateBps", "openedOn", "maturityOn", "color", "archived",
                   "sortOrder", "createdAt", "updatedAt") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        // Starts at 1 and serves as the number in the name, the sort order and the index for bank
        // and color. Position 5 gets bank 5 % 5 = 0.
        int position = 1;
        for (const Plan& plan : plans) {
            const QString id = random.uuid();
            const QString type = QLatin1String(plan.type);
            const bool deposit = type == QLatin1String("deposit");
            const QString currency = QLatin1String(plan.currency);
            insert.reset();
            bindText(insert, 1, id);
            insert.bind(2, user);
            bindText(insert, 3, QStringLiteral("Счёт %1 %2").arg(position).arg(currency));
            bindText(insert, 4, type);
            bindText(insert, 5, currency);
            insert.bind(6, currency == QLatin1String("RUB") ? "₽"
                                                            : (currency == QLatin1String("USD") ? "$" : "€"));
            // Cash belongs to no bank, so its bankId is NULL.
            bindOptional(insert, 7,
                         type == QLatin1String("cash") ? std::nullopt : std::optional(bankIds[position % 5]));
            insert.bind(8, int64_t(random.below(10000000)));
            if (deposit) {
                // In basis points: 750 to 1749, which is 7.50 to 17.49 percent a year.
                insert.bind(9, int64_t(750 + random.below(1000)));
                insert.bind(10, "2019-07-01");
                insert.bind(11, "2026-07-01");
            } else {
                // These NULLs are needed even though nothing was set in this round: without them,
                // an account after a deposit would inherit its rate and dates.
                insert.bind(9);
                insert.bind(10);
                insert.bind(11);
            }
            insert.bind(12, colors[size_t(position) % colors.size()]);
            insert.bind(13, plan.archived ? 1 : 0);
            insert.bind(14, position);
            bindText(insert, 15, createdAt);
            bindText(insert, 16, createdAt);
            insert.exec();
            accounts.push_back({id, type, currency, plan.archived});
            ++position;
        }
    }
    // Keeps the insertion order, which addLaggingRules relies on when it picks accounts by index.
    for (const SyntheticAccount& account : accounts)
        ledger.accountIds.append(account.id);

    QStringList expenseCategories;
    QStringList incomeCategories;
    {
        SQLite::Statement insert(
            db, R"(INSERT INTO "categories" ("id", "userId", "name", "kind", "color", "iconKey",
                                        "archived", "sortOrder", "createdAt", "updatedAt")
                                        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        for (int i = 0; i < 60; ++i) {
            // Numbers 0 to 39 are expenses and 40 to 59 income, so the first 40 entries of
            // ledger.categoryIds are all expense categories.
            const bool expense = i < 40;
            const QString id = random.uuid();
            insert.reset();
            bindText(insert, 1, id);
            insert.bind(2, user);
            bindText(insert, 3,
                     QStringLiteral("%1 %2")
                         .arg(QString::fromUtf8(descriptionWords[size_t(i) % descriptionWords.size()]))
                         .arg(i));
            insert.bind(4, expense ? "expense" : "income");
            insert.bind(5, colors[size_t(i) % colors.size()]);
            insert.bind(6, icons[size_t(i) % icons.size()]);
            // Archives numbers 16, 33 and 50: two expenses and one income. The first 16 categories
            // stay active, and those are the ones addLaggingRules uses.
            insert.bind(7, i % 17 == 16 ? 1 : 0);
            // Each kind is numbered from 0, so the first income category, i = 40, gets 0 again.
            insert.bind(8, expense ? i : i - 40);
            bindText(insert, 9, createdAt);
            bindText(insert, 10, createdAt);
            insert.exec();
            (expense ? expenseCategories : incomeCategories).append(id);
            ledger.categoryIds.append(id);
        }
    }

    // Accounts by currency, split into ordinary ones and deposits.
    const auto pick = [&](auto predicate) {
        // The result points into accounts, so that vector must not grow or be reordered from here
        // on.
        std::vector<const SyntheticAccount*> found;
        for (const SyntheticAccount& account : accounts)
            if (predicate(account))
                found.push_back(&account);
        return found;
    };
    // Archived accounts are included, so operations also land on them.
    const auto ordinary = pick([](const SyntheticAccount& a) { return a.type != QLatin1String("deposit"); });
    const auto depositOf = [&](const QString& currency) {
        return pick([&](const SyntheticAccount& a) {
            return a.type == QLatin1String("deposit") && a.currency == currency;
        });
    };
    // Leaves out the source itself, so a transfer never goes back to the account it came from.
    const auto sameCurrency = [&](const SyntheticAccount& source) {
        return pick([&](const SyntheticAccount& a) {
            return a.type != QLatin1String("deposit") && a.currency == source.currency && a.id != source.id;
        });
    };

    // shape.today must be a date dateFromIso can read, because the result is dereferenced
    // directly.
    const QDate today = *dateFromIso(shape.today);
    // Counted in real days, leap days included: one year back from 2024-06-30 is 366 days. Drawing
    // below(span + 1) then makes both the first day and today possible.
    const int span = int(today.toJulianDay() - today.addYears(-shape.years).toJulianDay());
    {
        // recurringRuleId is NULL in every row, which is why resetLaggingRules leaves these
        // operations alone.
        SQLite::Statement insert(
            db,
            R"(INSERT INTO "transactions" ("id", "userId", "type", "accountId", "toAccountId", "depositId",
                   "categoryId", "amountMinor", "happenedOn", "happenedMinute", "description", "isCorrection",
                   "voidedAt", "recurringRuleId", "createdAt", "updatedAt", "deletedAt")
                   VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, NULL, ?, ?, ?))");
        for (int i = 0; i < shape.operations; ++i) {
            const QString day = isoDay(today.addDays(-random.below(span + 1)));
            const int minute = random.below(1440);
            // One draw from 0 to 99 splits the operations: 68% expenses, 20% income, 8% transfers
            // and 4% deposit movements. A roll of 90 is a transfer, 97 tops up a deposit and 98
            // takes money out of one.
            const int roll = random.below(100);
            const SyntheticAccount& account = *ordinary[size_t(random.below(int(ordinary.size())))];
            QString type = QStringLiteral("expense");
            std::optional<QString> toAccountId;
            std::optional<QString> depositId;
            std::optional<QString> categoryId;
            bool timed = true; // transfers carry no minute
            if (roll < 68) {
                categoryId = expenseCategories[random.below(int(expenseCategories.size()))];
            } else if (roll < 88) {
                type = QStringLiteral("income");
                categoryId = incomeCategories[random.below(int(incomeCategories.size()))];
            } else if (roll < 96) {
                type = QStringLiteral("transfer");
                // A row holds a single amount for both sides, so the target must share the
                // source's currency.
                const auto targets = sameCurrency(account);
                toAccountId = targets[size_t(random.below(int(targets.size())))]->id;
                timed = false;
            } else {
                // The deposit goes into depositId while accountId stays an ordinary account: a
                // top-up is an expense of that account and a withdrawal its income.
                const bool topUp = roll < 98;
                type = topUp ? QStringLiteral("expense") : QStringLiteral("income");
                const auto deposits = depositOf(account.currency);
                depositId = deposits[size_t(random.below(int(deposits.size())))]->id;
                categoryId = topUp ? expenseCategories[random.below(int(expenseCategories.size()))]
                                   : incomeCategories[random.below(int(incomeCategories.size()))];
            }
            // About three in ten amounts are whole hundreds of minor units, from 100 to 500000;
            // the others are anything from 1 to 500000. The + 1 keeps zero out.
            const qint64 amount =
                random.chance(30) ? qint64(random.below(5000) + 1) * 100 : qint64(random.below(500000) + 1);
            QString description;
            if (!random.chance(20))
                description = QStringLiteral("%1 %2")
                                  .arg(QString::fromUtf8(
                                      descriptionWords[size_t(random.below(int(descriptionWords.size())))]))
                                  .arg(random.below(1000));
            // The drawn minute goes into the stamp even for a transfer, whose happenedMinute is
            // NULL. The same stamp serves as the created, updated, voided and deleted time.
            const QString created = stampOf(day, minute, i);
            // Voided and deleted are drawn independently, so one row can be both and is then
            // counted in both totals.
            const bool voided = random.chance(2);
            const bool deleted = random.chance(1);
            ledger.voided += voided ? 1 : 0;
            ledger.deleted += deleted ? 1 : 0;

            insert.reset();
            bindText(insert, 1, random.uuid());
            insert.bind(2, user);
            bindText(insert, 3, type);
            bindText(insert, 4, account.id);
            bindOptional(insert, 5, toAccountId);
            bindOptional(insert, 6, depositId);
            bindOptional(insert, 7, categoryId);
            insert.bind(8, int64_t(amount));
            bindText(insert, 9, day);
            if (timed)
                insert.bind(10, minute);
            else
                insert.bind(10);
            bindText(insert, 11, description);
            bindOptional(insert, 12, voided ? std::optional(created) : std::nullopt);
            bindText(insert, 13, created);
            bindText(insert, 14, created);
            bindOptional(insert, 15, deleted ? std::optional(created) : std::nullopt);
            insert.exec();
        }
        ledger.operations = shape.operations;
    }

    {
        // A few counted balances: three days on each of eight accounts, one of them soft-deleted.
        SQLite::Statement insert(db, R"(INSERT INTO "actual_balances" ("id", "userId", "accountId", "day",
                                        "actualMinor", "comment", "createdAt", "updatedAt", "deletedAt")
                                        VALUES (?, ?, ?, ?, ?, '', ?, ?, ?))");
        for (int a = 0; a < 8; ++a) {
            for (int k = 0; k < 3; ++k) {
                insert.reset();
                bindText(insert, 1, random.uuid());
                insert.bind(2, user);
                // Takes every second account, indexes 0 to 14, so the list needs at least 15
                // entries.
                bindText(insert, 3, accounts[size_t(a * 2)].id);
                bindText(insert, 4, isoDay(today.addDays(-random.below(span + 1))));
                insert.bind(5, int64_t(random.below(20000000)));
                bindText(insert, 6, createdAt);
                bindText(insert, 7, createdAt);
                bindOptional(insert, 8, a == 3 && k == 1 ? std::optional(createdAt) : std::nullopt);
                try {
                    insert.exec();
                    ++ledger.facts;
                } catch (const SQLite::Exception&) {
                    // Two draws of one day for one account: the unique live index keeps the first.
                }
            }
        }
    }

    // Nothing above is kept until this line; an exception before it makes the transaction's
    // destructor roll everything back.
    transaction.commit();
    return ledger;
}

// Adds weekly expense rules that are seven years behind, none of them applied yet. The ledger must
// come from fillSyntheticLedger on the same database, with at least 3 accounts and 16 categories.
// The random numbers go only into ids, and a second call would draw the same ids again.
void addLaggingRules(AppDatabase& database, const SyntheticLedger& ledger, const QString& today, int count) {
    SQLite::Database& db = database.connection();
    Random random(366);
    const std::string user = localUserId.toStdString();
    // 365 * 7 is 2555 days, exactly 365 weeks, so today falls on the rules' weekday too: counting
    // both ends, each rule has 366 dates from its start to today.
    const QDate start = dateFromIso(today)->addDays(-365 * 7);
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(
        db, R"(INSERT INTO "recurring_rules" ("id", "userId", "title", "type", "accountId", "toAccountId",
               "categoryId", "amountMinor", "description", "frequency", "dayOfMonth", "lastDayOfMonth", "weekday",
               "startOn", "active", "nextOn", "createdAt", "updatedAt")
               VALUES (?, ?, ?, 'expense', ?, NULL, ?, ?, ?, 'weekly', NULL, 0, ?, ?, 1, ?, ?, ?))");
    for (int i = 0; i < count; ++i) {
        insert.tryReset(); // the last step may have met the unique index
        bindText(insert, 1, random.uuid());
        insert.bind(2, user);
        bindText(insert, 3, QStringLiteral("Правило %1").arg(i, 2, 10, QLatin1Char('0')));
        // The first three accounts are ordinary (cash and cards); the first categories are expenses.
        bindText(insert, 4, ledger.accountIds[i % 3]);
        bindText(insert, 5, ledger.categoryIds[i % 16]);
        insert.bind(6, int64_t(1000 + i));
        insert.bind(7, "Подписка");
        // Qt counts Monday as 1 and Sunday as 7. Taking the weekday from the start date makes that
        // date itself the first one due.
        insert.bind(8, start.dayOfWeek());
        bindText(insert, 9, isoDay(start));
        // nextOn equal to startOn means that nothing has been applied; resetLaggingRules restores
        // this same state.
        bindText(insert, 10, isoDay(start));
        insert.bind(11, "2019-01-01T08:00:00.000Z");
        insert.bind(12, "2019-01-01T08:00:00.000Z");
        insert.exec();
    }
    transaction.commit();
}

// Adds up to count counted balances on random days of the last years, both ends included, and
// answers how many went in. Accounts take turns, so 100 rows over 20 accounts try five days on
// each. The ledger must hold at least one account id.
int addFacts(AppDatabase& database, const SyntheticLedger& ledger, const QString& today, int years,
             int count) {
    SQLite::Database& db = database.connection();
    Random random(2000);
    const std::string user = localUserId.toStdString();
    const QDate last = *dateFromIso(today);
    const int span = int(last.addYears(-years).daysTo(last));
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, R"(INSERT INTO "actual_balances" ("id", "userId", "accountId", "day",
                                    "actualMinor", "comment", "createdAt", "updatedAt")
                                    VALUES (?, ?, ?, ?, ?, 'Пересчитал', ?, ?))");
    int added = 0;
    for (int i = 0; i < count; ++i) {
        // After a failed step SQLite reports the same error again on reset, and reset() would
        // throw it outside the try below; tryReset() only returns the code.
        insert.tryReset(); // the last step may have met the unique index
        bindText(insert, 1, random.uuid());
        insert.bind(2, user);
        bindText(insert, 3, ledger.accountIds[i % ledger.accountIds.size()]);
        bindText(insert, 4, isoDay(last.addDays(-random.below(span + 1))));
        insert.bind(5, int64_t(random.below(20000000)));
        insert.bind(6, "2024-01-01T08:00:00.000Z");
        insert.bind(7, "2024-01-01T08:00:00.000Z");
        try {
            // A refused row undoes only its own insert. The transaction stays open, so the rows
            // before it are kept and the loop goes on.
            insert.exec();
            ++added;
        } catch (const SQLite::Exception&) {
            // One account and day drawn twice: the unique live index keeps the first.
        }
    }
    transaction.commit();
    return added;
}

// Answers one sum per account, in the order of accounts, from a single walk over the entries up to
// and including day. Income adds and every other type subtracts, so income 500, expense 200 and a
// transfer of 100 leave 200. A transfer is not credited to its target, and opening balances are
// not included.
std::vector<qint64> linearPass(const QList<Account>& accounts, const QList<LedgerEntry>& entries,
                               const QString& day) {
    // The keys are views into the accounts' own id strings, which saves copies but requires the
    // list to stay unchanged while the map is in use. If an id occurs twice, the later position
    // wins.
    QHash<QStringView, qsizetype> positions;
    positions.reserve(accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i)
        positions.insert(accounts[i].id, i);
    std::vector<qint64> sums(size_t(accounts.size()), 0);
    for (const LedgerEntry& entry : entries) {
        // Days are compared as text, which matches date order only because ISO days have fixed
        // widths with the year first.
        if (entry.deletedAt || entry.voidedAt || entry.amountMinor <= 0 || entry.happenedOn > day)
            continue;
        // An entry whose account is not in the list is passed over.
        const auto position = positions.constFind(QStringView(entry.accountId));
        if (position != positions.constEnd())
            sums[size_t(*position)] +=
                entry.type == QLatin1String("income") ? entry.amountMinor : -entry.amountMinor;
    }
    return sums;
}

// Undoes what applying the rules has written, so that the same backlog can be worked through
// again. It affects every rule in the database, not just those from addLaggingRules, and the
// transaction keeps the three steps together: a rule set back while its operations remained would
// produce them twice.
void resetLaggingRules(AppDatabase& database) {
    SQLite::Database& db = database.connection();
    SQLite::Transaction transaction(db);
    db.exec(R"(DELETE FROM "recurring_applications")");
    db.exec(R"(DELETE FROM "transactions" WHERE "recurringRuleId" IS NOT NULL)");
    db.exec(R"(UPDATE "recurring_rules" SET "nextOn" = "startOn")");
    transaction.commit();
}

} // namespace vovavev::bench
