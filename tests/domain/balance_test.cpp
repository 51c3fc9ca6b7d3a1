/*
 * Balance arithmetic is pinned down first with figures worked out by hand, then by making two ways
 * of computing it agree. balanceOn answers for one account on one day: it starts from the opening
 * amount, or from the latest live fact dated before that day, and adds the live entries after that
 * start up to and including the day. balancesFor answers for a whole list of accounts and is held
 * to balanceOn's figures and to the order of screenOrder. The tests share no state, only the small
 * helpers that make entries.
 */
#include "domain/balance.h"
#include "domain/ledger_snapshot_builder.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// One entry carries both sides: the amount leaves from and arrives at to, so no second entry is
// needed for the receiving account.
LedgerEntry transfer(const QString& from, const QString& to, qint64 amount, const QString& day) {
    auto e = ledgerEntry("transfer", from, amount, day);
    e.toAccountId = to;
    return e;
}

// The type is seen from the account's side. An expense of 1000 takes 1000 from the account and
// adds it to the deposit; an income of 400 does the reverse.
LedgerEntry funding(const QString& type, const QString& account, const QString& deposit, qint64 amount,
                    const QString& day) {
    auto e = ledgerEntry(type, account, amount, day);
    e.depositId = deposit;
    return e;
}

// One row of the table below. The name appears in the failure message, since every row is checked
// by the same line of code.
struct BalanceCase {
    const char* name;
    QList<LedgerEntry> entries;
    QList<BalanceFact> facts;
    const char* account;
    const char* day;
    qint64 opening;
    qint64 expected;
};

TEST(BalanceOn, MovesByKindOfEntry) {
    // Both stamps are later than the entry's own day but earlier than the day asked for. The entry
    // must drop out altogether, not count until it was voided or deleted.
    auto voided = ledgerEntry("expense", "A", 700, "2024-03-01");
    voided.voidedAt = stamp("2024-03-02T00:00:00.000Z");
    auto deleted = ledgerEntry("income", "A", 900, "2024-03-01");
    deleted.deletedAt = stamp("2024-03-02T00:00:00.000Z");
    // If this fact were used, the balance on 2024-03-07 would be 1 + 5 = 6; ignoring it gives
    // opening 10 + 5 = 15.
    auto deletedFact = balanceFact("A", "2024-03-05", 1);
    deletedFact.deletedAt = stamp("2024-03-06T00:00:00.000Z");

    // With an opening of 1000, the 8th still shows 1000, the 9th 1000 + 500 = 1500, and the 10th
    // 1500 - 200 = 1300. Entries of the asked day itself count.
    const QList<LedgerEntry> plain{ledgerEntry("income", "A", 500, "2024-03-09"),
                                   ledgerEntry("expense", "A", 200, "2024-03-10")};
    // The 5000 fact of the 10th already includes that day's expense of 100, so the 11th is 5000 -
    // 200 = 4800. Asked for the 10th itself, the fact of the 1st is the start: 2000 + 50 - 100 =
    // 1950.
    const QList<LedgerEntry> factDays{ledgerEntry("expense", "A", 100, "2024-03-10"),
                                      ledgerEntry("expense", "A", 200, "2024-03-11"),
                                      ledgerEntry("income", "A", 50, "2024-03-09")};
    // The newer fact comes first, so the choice has to go by date and not by position in the list.
    // The fact of B shares the day of the 5000 one and must not be taken for A.
    const QList<BalanceFact> facts{balanceFact("A", "2024-03-10", 5000), balanceFact("A", "2024-03-01", 2000),
                                   balanceFact("B", "2024-03-10", 1)};

    const BalanceCase cases[] = {
        {"today", plain, {}, "A", "2024-03-10", 1000, 1300},
        {"yesterday", plain, {}, "A", "2024-03-09", 1000, 1500},
        {"before everything", plain, {}, "A", "2024-03-08", 1000, 1000},
        {"voided, deleted and zero entries",
         {voided, deleted, ledgerEntry("income", "A", 0, "2024-03-01"),
          ledgerEntry("income", "A", -4, "2024-03-01")},
         {},
         "A",
         "2024-03-10",
         10,
         10},
        {"other accounts' entries",
         {ledgerEntry("income", "B", 500, "2024-03-01")},
         {},
         "A",
         "2024-03-10",
         0,
         0},
        {"transfer out", {transfer("A", "B", 300, "2024-03-01")}, {}, "A", "2024-03-10", 1000, 700},
        {"transfer in", {transfer("A", "B", 300, "2024-03-01")}, {}, "B", "2024-03-10", 0, 300},
        {"transfer to itself", {transfer("A", "A", 300, "2024-03-01")}, {}, "A", "2024-03-10", 0, 0},
        {"top-up pays from the card",
         {funding("expense", "C", "D", 1000, "2024-03-01")},
         {},
         "C",
         "2024-03-10",
         0,
         -1000},
        {"top-up fills the deposit",
         {funding("expense", "C", "D", 1000, "2024-03-01")},
         {},
         "D",
         "2024-03-10",
         0,
         1000},
        {"withdrawal fills the card",
         {funding("income", "C", "D", 400, "2024-03-01")},
         {},
         "C",
         "2024-03-10",
         0,
         400},
        {"withdrawal empties the deposit",
         {funding("income", "C", "D", 400, "2024-03-01")},
         {},
         "D",
         "2024-03-10",
         0,
         -400},
        {"expense booked on a deposit",
         {ledgerEntry("expense", "D", 50, "2024-03-01")},
         {},
         "D",
         "2024-03-10",
         100,
         50},
        {"fact anchors the next day", factDays, facts, "A", "2024-03-11", 0, 4800},
        {"fact of the day itself unused", factDays, facts, "A", "2024-03-10", 0, 2000 + 50 - 100},
        {"fact anchors later days", factDays, facts, "A", "2024-03-12", 0, 4800},
        {"before any fact: opening", factDays, facts, "A", "2024-03-01", 7, 7},
        {"deleted fact ignored",
         {ledgerEntry("income", "A", 5, "2024-03-06")},
         {deletedFact},
         "A",
         "2024-03-07",
         10,
         15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(balanceOn(c.account, c.day, c.entries, c.facts, c.opening), c.expected) << c.name;
}

TEST(Balances, HoldAtTheEndOfTheRangeInsteadOfWrapping) {
    // An income stored before amounts had a cap, on an account that already holds 584,50.
    const qint64 huge = 9'223'372'036'854'775'758;
    // The largest qint64 is only 49 above huge, so adding it to 58450 passes the end of the range.
    // The second expense of "neg" lands on a balance already at the minimum and must leave it
    // there.
    const QList<LedgerEntry> entries{ledgerEntry("income", "usd", huge, "2024-03-01"),
                                     ledgerEntry("expense", "neg", huge, "2024-03-01"),
                                     ledgerEntry("expense", "neg", huge, "2024-03-02")};
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    EXPECT_EQ(balanceOn("usd", "2024-03-09", entries, {}, 58450), max);
    EXPECT_EQ(balanceOn("neg", "2024-03-09", entries, {}, -58450), min);

    // The opening amounts repeat those passed to balanceOn above, so the same two limits are
    // expected from balancesFor.
    auto usd = makeAccount("usd", "card", "USD");
    usd.openingMinor = 58450;
    auto neg = makeAccount("neg", "card", "USD");
    neg.openingMinor = -58450;
    // The same over a snapshot of those operations.
    LedgerSnapshotBuilder builder;
    builder.addAccount("usd", "Доллары", "USD");
    builder.addAccount("neg", "Долг", "USD");
    // The counter gives each record its own id: op-0, op-1, op-2.
    int n = 0;
    for (const LedgerEntry& entry : entries) {
        LedgerRecord record;
        record.id = QStringLiteral("op-%1").arg(n++);
        record.type = entry.type;
        record.accountId = entry.accountId;
        record.amountMinor = entry.amountMinor;
        record.happenedOn = entry.happenedOn;
        record.createdAt = stamp("2024-03-01T00:00:00.000Z");
        builder.addOperation(record);
    }
    const auto snapshot = builder.build();
    // Both overloads of balancesFor, over plain entries and over the snapshot, go through the same
    // checks.
    for (const auto& balances : {balancesFor({usd, neg}, "2024-03-09", entries, {}),
                                 balancesFor({usd, neg}, "2024-03-09", *snapshot, {})}) {
        // Without this size check an empty result would pass, because the loop below would have
        // nothing to compare.
        ASSERT_EQ(balances.size(), 2);
        for (const AccountBalance& balance : balances)
            EXPECT_EQ(balance.balanceMinor, balance.account.id == "usd" ? max : min)
                << balance.account.id.toStdString();
    }
}

TEST(ScreenOrder, LiveFirstThenSortOrderNameId) {
    // The lowest sort order of all, -5, still puts this account last, because being archived is
    // compared first.
    auto archived = makeAccount("archived");
    archived.archived = true;
    archived.sortOrder = -5;
    auto second = makeAccount("b");
    second.sortOrder = 1;
    // This account ties with "b" on sort order and name, so only the id puts it ahead. "z"
    // precedes both, as its name "a" is compared before its id.
    auto sameNameLowerId = makeAccount("a");
    sameNameLowerId.sortOrder = 1;
    sameNameLowerId.name = "b";
    auto byName = makeAccount("z");
    byName.sortOrder = 1;
    byName.name = "a";
    auto first = makeAccount("y");
    first.sortOrder = 0;
    QStringList ids;
    for (const auto& account : screenOrder({archived, second, sameNameLowerId, byName, first}))
        ids << account.id;
    EXPECT_EQ(ids, QStringList({"y", "z", "a", "b", "archived"}));
}

// balancesFor works in one pass; it must agree with balanceOn account by account on a mixed ledger.
TEST(BalancesFor, AgreesWithBalanceOnForEveryAccount) {
    QList<Account> accounts;
    for (const char* id : {"cash", "card1", "card2", "dep1", "dep2", "usd"}) {
        auto account = makeAccount(id, QString(id).startsWith("dep") ? "deposit" : "card");
        // Opening amounts and sort orders come from the id's length: "usd" gets 3000 and 7,
        // "card1" gets 5000 and 5. Ids of equal length tie on sort order, and the resulting screen
        // order differs from the order of this list.
        account.openingMinor = qint64(account.id.size()) * 1000;
        account.sortOrder = 10 - account.id.size();
        accounts << account;
    }
    // An archived account still gets a balance; it only moves to the end.
    accounts[2].archived = true;

    // The fixed seed makes a failure repeatable. C++ leaves the order of evaluating function
    // arguments open, so another compiler may draw a different ledger; the checks must not rely on
    // particular entries.
    QRandomGenerator random(42);
    const auto pick = [&] { return accounts[random.bounded(int(accounts.size()))].id; };
    // Days run from 01 to 28 and are padded to two digits, so 5 becomes "2024-03-05".
    const auto day = [&] { return QString("2024-03-%1").arg(1 + random.bounded(28), 2, 10, QChar('0')); };
    QList<LedgerEntry> entries;
    for (int i = 0; i < 600; ++i) {
        // Kinds 3 and 4 both make an income. Transfers and deposit movements may pick the same
        // account twice, and plain entries may have an amount of 0.
        const int kind = random.bounded(5);
        LedgerEntry e =
            kind == 0   ? transfer(pick(), pick(), 1 + random.bounded(1000), day())
            : kind == 1 ? funding(random.bounded(2) ? "expense" : "income", pick(), pick(),
                                  1 + random.bounded(1000), day())
                        : ledgerEntry(kind == 2 ? "expense" : "income", pick(), random.bounded(1000), day());
        if (random.bounded(10) == 0)
            e.voidedAt = stamp("2024-04-01T00:00:00.000Z");
        if (random.bounded(10) == 0)
            e.deletedAt = stamp("2024-04-01T00:00:00.000Z");
        // "gone" is not among the accounts. Its own side is lost, but a transfer or deposit
        // movement from it must still move the listed account on the other side.
        if (random.bounded(50) == 0)
            e.accountId = "gone";
        entries << e;
    }
    QList<BalanceFact> facts;
    // Facts 0, 5 and 10 are deleted, which leaves nine live ones.
    for (int i = 0; i < 12; ++i) {
        auto f = balanceFact(pick(), day(), random.bounded(100000));
        if (i % 5 == 0)
            f.deletedAt = stamp("2024-04-01T00:00:00.000Z");
        facts << f;
    }
    // A fact for an unlisted account must neither add a balance nor disturb the others.
    facts << balanceFact("gone", "2024-03-01", 5);

    // The days cover one before all entries, the first and last possible entry days, one between,
    // and one long after.
    for (const QString today : {"2024-02-29", "2024-03-01", "2024-03-14", "2024-03-28", "2024-12-31"}) {
        const auto balances = balancesFor(accounts, today, entries, facts);
        // The loop indexes balances and ordered together, so the sizes must agree before it runs.
        ASSERT_EQ(balances.size(), accounts.size());
        const auto ordered = screenOrder(accounts);
        for (qsizetype i = 0; i < balances.size(); ++i) {
            EXPECT_EQ(balances[i].account, ordered[i]);
            EXPECT_EQ(balances[i].balanceMinor,
                      balanceOn(ordered[i].id, today, entries, facts, ordered[i].openingMinor))
                << ordered[i].id.toStdString() << " " << today.toStdString();
        }
    }
    EXPECT_TRUE(balancesFor({}, "2024-03-01", entries, facts).isEmpty());
}

} // namespace
