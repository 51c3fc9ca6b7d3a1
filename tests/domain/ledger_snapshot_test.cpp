/*
 * A random but repeatable ledger is computed twice, by plain code over full records and through a
 * LedgerSnapshot, and the results must be equal. World draws the records, works out the expected
 * operations and feeds the same records to a builder. The tests then cover a fresh build, a long
 * chain of small changes, building from UTF-8 bytes, and the figures read from a snapshot. World's
 * generator advances with each draw, so the records depend on the order of calls.
 */
#include "domain/analytics.h"
#include "domain/balance.h"
#include "domain/budget.h"
#include "domain/description_hints.h"
#include "domain/ledger_snapshot_builder.h"
#include "domain/operation_query.h"
#include "domain/recent_categories.h"
#include "domain/reconciliation.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

using namespace vovavev;

namespace {

// A small world of names and a random ledger over it; the expected operations are worked out the plain
// way (names looked up per operation, sorted with compareOperations).
struct World {
    // Each foreign currency belongs to one account, so a USD or EUR result shows whose currency
    // was used. The ids "ghost" and "gone", used further down, are left out of these lists on
    // purpose.
    QList<LedgerName> accounts{{"cash", "Наличные", "RUB", true},
                               {"card", "Карта", "USD", true},
                               {"dep", "Вклад", "EUR", true},
                               {"old", "Старый", "RUB", true}};
    QList<LedgerName> categories{{"food", "Еда", {}, true}, {"pay", "Зарплата", {}, true}};
    QRandomGenerator random{20240309};

    // The list must not be empty. Repeating a value raises its share: "expense" appears twice
    // among four types, so about half the records are expenses.
    QString pick(const QStringList& from) { return from[random.bounded(int(from.size()))]; }

    // Only the id is fixed by n. The other fields take fresh random draws, so calling this twice
    // with the same n gives the same id with different contents.
    LedgerRecord record(int n) {
        LedgerRecord r;
        // Multiples of 7 get an id with a non-ASCII letter, such as "ё-7". The others wrap at
        // 1000: 2 and 1002 both give "id-0002", which is why uniqueRecords checks for repeats.
        r.id = n % 7 == 0 ? QStringLiteral("ё-%1").arg(n)
                          : QStringLiteral("id-%1").arg(n % 1000, 4, 10, QChar('0'));
        r.type = pick({"expense", "income", "transfer", "expense"});
        // "ghost" names an account no row has: it shows an empty name and the deposit's currency or RUB.
        r.accountId = pick({"cash", "card", "dep", "old", "ghost"});
        // Only a transfer has a receiving account, and only the other types may have a deposit,
        // about one in four.
        if (r.type == u"transfer")
            r.toAccountId = pick({"cash", "card", "ghost"});
        else if (random.bounded(4) == 0)
            r.depositId = pick({"dep", "ghost"});
        // About a fifth of the records that are not transfers stay without a category, and "gone"
        // gives some a category that has no name.
        if (r.type != u"transfer" && random.bounded(5) != 0)
            r.categoryId = pick({"food", "pay", "gone"});
        r.amountMinor = random.bounded(1, 50000);
        // The upper bound is exclusive, so only days 01 to 05 occur. Hundreds of records on five
        // days force the sort to settle many ties.
        r.happenedOn = QStringLiteral("2024-03-%1").arg(random.bounded(1, 6), 2, 10, QChar('0'));
        // A third of the minutes are exactly 600, and some records have none, so ties and absent
        // minutes both reach the sort within a day.
        if (r.type != u"transfer" && random.bounded(6) != 0)
            r.happenedMinute = random.bounded(3) == 0 ? 600 : random.bounded(1440);
        // Two of the texts differ only in the case of the first letter, which tests searching and
        // hints.
        r.description = pick({"", "Хлеб", "хлеб", "Обед в кафе", "Перевод"});
        // Now and then a text of its own, so that some kinds have few of the ledger's many texts.
        if (r.type != u"transfer" && random.bounded(2) == 0)
            r.description = QStringLiteral("Чек %1").arg(n);
        if (random.bounded(5) == 0)
            r.voidedAt = test::stamp("2024-03-06T10:00:00.123Z");
        // Adding n milliseconds keeps the stamps distinct for different n below 60000, while the
        // random 0 to 2 minutes stop creation order from simply following n.
        r.createdAt = QDateTime::fromMSecsSinceEpoch(1709251200000 + random.bounded(3) * 60000 + n, Qt::UTC);
        return r;
    }

    // Names are found by a linear search for each record, so this shares no lookup with the
    // snapshot it is compared to.
    Operation expected(const LedgerRecord& r) const {
        const auto account = [&](const QString& id) -> const LedgerName* {
            for (const LedgerName& name : accounts)
                if (name.id == id)
                    return &name;
            return nullptr;
        };
        Operation op;
        // The cast assigns just the LedgerRecord part of the operation; the names and the currency
        // are filled in below.
        static_cast<LedgerRecord&>(op) = r; // the stored fields as they are
        const LedgerName* own = account(r.accountId);
        const LedgerName* deposit = r.depositId ? account(*r.depositId) : nullptr;
        op.accountName = own ? own->name : QString();
        // A record without a receiving account leaves this name unset, while an unknown id sets it
        // to an empty text. The deposit's name follows the same rule.
        if (r.toAccountId)
            op.toAccountName = account(*r.toAccountId) ? account(*r.toAccountId)->name : QString();
        if (r.depositId)
            op.depositName = deposit ? deposit->name : QString();
        // The account's own currency wins. "ghost" with deposit "dep" gives EUR; "ghost" with no
        // deposit, or with a deposit that is also "ghost", gives RUB.
        op.currencyCode = own ? own->currencyCode : (deposit ? deposit->currencyCode : QStringLiteral("RUB"));
        // An unknown category leaves the name as it was, unlike an unknown receiving account,
        // which gets an empty one.
        if (r.categoryId)
            for (const LedgerName& category : categories)
                if (category.id == *r.categoryId)
                    op.categoryName = category.name;
        return op;
    }

    // Sorting comes last, because it works on complete operations and the records arrive in the
    // order they were drawn.
    QList<Operation> expected(const QList<LedgerRecord>& records) const {
        QList<Operation> operations;
        for (const LedgerRecord& r : records)
            operations.append(expected(r));
        sortOperations(operations);
        return operations;
    }

    // Names go in before the operations that refer to them. The records are passed unsorted, so
    // display order has to come from the builder.
    std::shared_ptr<const LedgerSnapshot> build(const QList<LedgerRecord>& records) const {
        LedgerSnapshotBuilder builder;
        for (const LedgerName& a : accounts)
            builder.addAccount(a.id, a.name, a.currencyCode);
        for (const LedgerName& c : categories)
            builder.addCategory(c.id, c.name);
        for (const LedgerRecord& r : records)
            builder.addOperation(r);
        return builder.build();
    }
};

// n moves on even when an id repeats, so the loop gets past the repeat and ends. A rejected record
// has still used up random draws.
QList<LedgerRecord> uniqueRecords(World& world, int count, int firstId = 0) {
    QList<LedgerRecord> records;
    QSet<QString> ids;
    for (int n = firstId; records.size() < count; ++n) {
        LedgerRecord r = world.record(n);
        if (!ids.contains(r.id)) {
            ids.insert(r.id);
            records.append(r);
        }
    }
    return records;
}

} // namespace

TEST(LedgerSnapshot, GivesTheOperationsWithTheirNamesInDisplayOrder) {
    World world;
    const QList<LedgerRecord> records = uniqueRecords(world, 400);
    const auto snapshot = world.build(records);
    const QList<Operation> expected = world.expected(records);
    // Stops here on a mismatch, since the loop indexes expected by the snapshot's rows.
    ASSERT_EQ(snapshot->size(), expected.size());
    EXPECT_EQ(snapshot->operations(), expected);
    for (qsizetype i = 0; i < snapshot->size(); ++i) {
        const LedgerRow& row = snapshot->row(i);
        const Operation& op = expected[i];
        ASSERT_EQ(snapshot->id(i), op.id);
        EXPECT_EQ(snapshot->dayText(i), op.happenedOn);
        EXPECT_EQ(snapshot->date(i), QDate::fromString(op.happenedOn, Qt::ISODate));
        EXPECT_EQ(row.kind, operationKindOf(op.type));
        EXPECT_EQ(snapshot->currencyCode(i), op.currencyCode);
        EXPECT_EQ(snapshot->accountId(i), op.accountId);
        // The snapshot's answer is turned into an optional, so that "no category" compares equal
        // to an unset one. An id without a name, such as "gone", must still come back as stored.
        EXPECT_EQ(snapshot->categoryId(i) ? std::optional(*snapshot->categoryId(i)) : std::nullopt,
                  op.categoryId);
        EXPECT_EQ(snapshot->depositId(i) ? std::optional(*snapshot->depositId(i)) : std::nullopt,
                  op.depositId);
        EXPECT_EQ(row.isVoided(), op.isVoided());
        // This holds for "ghost" too: looking up an account that was never added must lead to the
        // index its rows carry.
        EXPECT_EQ(snapshot->accountIndex(op.accountId), row.account);
    }
}

TEST(LedgerSnapshot, ChangesMatchAFreshBuildAndLeaveTheOldSnapshotAlone) {
    World world;
    QList<LedgerRecord> records = uniqueRecords(world, 200);
    // This snapshot is the start of a chain: each round changes the result of the round before, so
    // a mistake made early stays visible later.
    auto snapshot = world.build(records);
    // The form's description hints and recent categories follow the same changes without a rebuild.
    DescriptionHints hints = descriptionHintsOf(*snapshot);
    RecentCategories recent = recentCategoriesOf(*snapshot);
    // And balances, moved by each change's rows alone.
    QList<Account> accounts;
    for (const QString id : {"cash", "card", "dep", "old"})
        accounts.append(test::makeAccount(id));
    accounts[1].openingMinor = 5000;
    // For "card" the 777 of the 2nd replaces the opening 5000 on the day asked for. Changes to its
    // records of the 1st and 2nd must then leave its balance alone.
    const QList<BalanceFact> facts{{"card", "2024-03-02", 777, std::nullopt}};
    // Records also fall on the 5th, after this day, so some changes must not move any balance.
    const QString day = "2024-03-04";
    QList<AccountBalance> balances = balancesFor(accounts, day, *snapshot, facts);
    // Well above the numbers 0 to 199 of the starting records.
    int nextId = 5000;
    for (int round = 0; round < 200; ++round) {
        // Copying the shared pointer keeps the old snapshot alive, and its operations are saved
        // now so that they can be compared after the change.
        const auto before = snapshot;
        const QList<Operation> beforeOperations = before->operations();
        QList<LedgerRecord> upserts;
        QStringList removed;
        // 0 adds, 1 replaces, 2 switches the voided state and 3 removes. With no records left, a
        // record is added whatever was drawn.
        const int what = int(world.random.bounded(4));
        if (what == 0 || records.isEmpty()) { // a new operation
            LedgerRecord r = world.record(nextId);
            r.id = QStringLiteral("new-%1").arg(nextId++);
            upserts.append(r);
            records.append(r);
        } else {
            const qsizetype at = world.random.bounded(int(records.size()));
            if (what == 1) { // changed in place (another day, amount or voided state)
                // The id and creation stamp stay, but everything else is drawn anew, including the
                // type and the accounts. One change can therefore take a record out of one
                // account's balance and put it into another's.
                LedgerRecord r = world.record(nextId++);
                r.id = records[at].id;
                r.createdAt = records[at].createdAt;
                records[at] = r;
                upserts.append(r);
            } else if (what == 2) { // voided, or counted again
                LedgerRecord r = records[at];
                // Both directions matter: a voided record leaves the figures, and switching it
                // back must bring it in again.
                r.voidedAt = r.voidedAt ? std::nullopt : std::optional(test::stamp("2024-03-07T08:00:00Z"));
                records[at] = r;
                upserts.append(r);
            } else {
                removed.append(records[at].id);
                records.removeAt(at);
            }
        }
        // A null result would mean that a full read is needed. That must not happen here, even
        // though records keep naming "ghost" and "gone", which have no row of their own.
        snapshot = snapshot->withChanges(upserts, removed);
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(snapshot->operations(), world.expected(records)) << "round " << round;
        // Removed and changed ids go into one list. The updates below also get both snapshots, so
        // they can take out what a record gave before and add what it gives now.
        QStringList changed = removed;
        for (const LedgerRecord& r : upserts)
            changed.append(r.id);
        // Hints, recent categories and balances are each carried from the previous round's result
        // and compared with a full recomputation.
        hints = descriptionHintsAfter(hints, *before, *snapshot, changed);
        ASSERT_EQ(hints, descriptionHintsOf(*snapshot)) << "round " << round;
        recent = recentCategoriesAfter(recent, *before, *snapshot, changed);
        ASSERT_EQ(recent, recentCategoriesOf(*snapshot)) << "round " << round;
        // The result is optional and has to be present before it is dereferenced below.
        const auto moved = balancesAfter(balances, day, facts, *before, *snapshot, changed);
        ASSERT_TRUE(moved) << "round " << round;
        balances = *moved;
        ASSERT_EQ(balances, balancesFor(accounts, day, *snapshot, facts)) << "round " << round;
        EXPECT_EQ(before->operations(), beforeOperations) << "the snapshot read before stays as it was";
    }
}

TEST(LedgerSnapshot, ChangeNamingAnUnknownAccountOrCategoryAsksForAFullRead) {
    World world;
    const auto snapshot = world.build(uniqueRecords(world, 10));
    LedgerRecord r = world.record(1);
    r.id = "fresh";
    r.type = "expense";
    // This id was neither added to the builder nor used by a record, so the snapshot has nothing
    // to tie it to and must answer null instead of guessing.
    r.accountId = "made-after-the-read";
    EXPECT_FALSE(snapshot->withChanges({r}, {}));
    // The account is a listed one again; now the unknown category must lead to null as well.
    r.accountId = "cash";
    r.categoryId = "new-category";
    EXPECT_FALSE(snapshot->withChanges({r}, {}));
}

namespace {

// A record as the database stores it: UTF-8 bytes, stamps as milliseconds.
struct StoredRecord {
    QByteArray id, type, accountId;
    // Unset means no value was stored, which differs from a stored empty text. The conversions
    // below have to keep the two apart.
    std::optional<QByteArray> toAccountId, depositId, categoryId;
    qint64 amountMinor = 0;
    QByteArray happenedOn;
    std::optional<int> happenedMinute;
    QByteArray description;
    // noStamp takes the place of an optional: it marks a record that was not voided.
    qint64 voidedMs = LedgerRow::noStamp;
    qint64 createdMs = LedgerRow::noStamp;
};

// Goes from texts to bytes, and decodedOf goes back. The values are given by position, so they
// must follow the order of StoredRecord's fields.
StoredRecord storedOf(const LedgerRecord& r) {
    const auto bytes = [](const std::optional<QString>& text) {
        return text ? std::optional(text->toUtf8()) : std::nullopt;
    };
    return {r.id.toUtf8(),
            r.type.toUtf8(),
            r.accountId.toUtf8(),
            bytes(r.toAccountId),
            bytes(r.depositId),
            bytes(r.categoryId),
            r.amountMinor,
            r.happenedOn.toUtf8(),
            r.happenedMinute,
            r.description.toUtf8(),
            r.voidedAt ? r.voidedAt->toMSecsSinceEpoch() : LedgerRow::noStamp,
            r.createdAt.toMSecsSinceEpoch()};
}

// What reading the stored record as texts gives.
LedgerRecord decodedOf(const StoredRecord& s) {
    const auto text = [](const std::optional<QByteArray>& bytes) {
        return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
    };
    LedgerRecord r{QString::fromUtf8(s.id),
                   QString::fromUtf8(s.type),
                   QString::fromUtf8(s.accountId),
                   text(s.toAccountId),
                   text(s.depositId),
                   text(s.categoryId),
                   s.amountMinor,
                   QString::fromUtf8(s.happenedOn),
                   s.happenedMinute,
                   QString::fromUtf8(s.description),
                   std::nullopt,
                   QDateTime::fromMSecsSinceEpoch(s.createdMs, Qt::UTC)};
    // The voided stamp is set afterwards, because noStamp has to become an unset value and not a
    // date.
    if (s.voidedMs != LedgerRow::noStamp)
        r.voidedAt = QDateTime::fromMSecsSinceEpoch(s.voidedMs, Qt::UTC);
    return r;
}

// The record holds views into the bytes of s and owns none of them, so s must stay alive and
// unchanged during the call.
void addStored(LedgerSnapshotBuilder& builder, const StoredRecord& s) {
    // An unset value becomes a null view and a stored empty text a non-null view of length 0. The
    // optional is taken by reference because a view into a copy would dangle on return.
    const auto view = [](const std::optional<QByteArray>& bytes) {
        return bytes ? QByteArrayView(*bytes) : QByteArrayView();
    };
    LedgerRecordBytes record;
    record.id = s.id;
    record.type = s.type;
    record.accountId = s.accountId;
    record.toAccountId = view(s.toAccountId);
    record.depositId = view(s.depositId);
    record.categoryId = view(s.categoryId);
    record.amountMinor = s.amountMinor;
    record.happenedOn = s.happenedOn;
    record.happenedMinute = s.happenedMinute;
    record.description = s.description;
    record.voidedMs = s.voidedMs;
    record.createdMs = s.createdMs;
    builder.addOperation(record);
}

} // namespace

// The full read hands the builder stored bytes; the snapshot must be the one the decoded texts make, for
// odd stored values too.
TEST(LedgerSnapshot, BuildingFromStoredBytesEqualsBuildingFromTheirTexts) {
    World world;
    QList<StoredRecord> stored;
    for (const LedgerRecord& r : uniqueRecords(world, 300))
        stored.append(storedOf(r));
    const auto odd = [&](int n, const std::function<void(StoredRecord&)>& change) {
        StoredRecord s = storedOf(world.record(n));
        // The id is set before the change runs, so that a case can replace it, as the first one
        // does.
        s.id = "odd-" + QByteArray::number(n);
        change(s);
        stored.append(s);
    };
    // This id contains bytes that UTF-8 never has. The snapshot must report it, and find it, by
    // its decoded text.
    odd(1, [](StoredRecord& s) { s.id = QByteArray("bad-\xff\xfe-utf8"); });
    // The month lacks its leading zero, so the text has nine characters where a full date has ten.
    odd(2, [](StoredRecord& s) { s.happenedOn = "2024-3-05"; });
    // The right length, but the last character is no digit.
    odd(3, [](StoredRecord& s) { s.happenedOn = "2024-03-0x"; });
    // The year is in full-width digits of three bytes each: ten characters but eighteen bytes, so
    // a length check on bytes and one on characters would disagree.
    odd(4, [](StoredRecord& s) { s.happenedOn = "２０２４-03-05"; });
    odd(5, [](StoredRecord& s) { s.type = "refund"; });
    // Unlike withChanges, the builder has to take ids it was never given names for.
    odd(6, [](StoredRecord& s) {
        s.accountId = "made-later";
        s.categoryId = "also-later";
    });
    // This text and the next decode to the same string, so both ways of building must store it
    // alike even though the bytes differ.
    odd(7, [](StoredRecord& s) { s.description = "Кофе \xff"; });         // a byte UTF-8 never has
    odd(8, [](StoredRecord& s) { s.description = "Кофе \xef\xbf\xbd"; }); // ...and what decoding it gives
    // A receiving account that is present but empty, which must not be mistaken for an absent one.
    odd(9, [](StoredRecord& s) { s.toAccountId = QByteArray(""); });

    LedgerSnapshotBuilder fromBytes;
    LedgerSnapshotBuilder fromTexts;
    // Both builders get the same names in the same order, because the lists of names are compared
    // as a whole later.
    for (LedgerSnapshotBuilder* builder : {&fromBytes, &fromTexts}) {
        for (const LedgerName& a : world.accounts)
            builder->addAccount(a.id, a.name, a.currencyCode);
        for (const LedgerName& c : world.categories)
            builder->addCategory(c.id, c.name);
    }
    for (const StoredRecord& s : stored) {
        addStored(fromBytes, s);
        fromTexts.addOperation(decodedOf(s));
    }
    const auto bytes = fromBytes.build();
    const auto texts = fromTexts.build();
    ASSERT_EQ(bytes->size(), texts->size());
    EXPECT_EQ(bytes->operations(), texts->operations());
    EXPECT_EQ(bytes->accounts(), texts->accounts());
    EXPECT_EQ(bytes->categories(), texts->categories());
    // The lists of texts must match in order as well as content, since the rows compared below
    // carry their descriptions as values tied to them.
    EXPECT_EQ(bytes->texts(), texts->texts());
    EXPECT_EQ(bytes->types(), texts->types());
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        const LedgerRow& a = bytes->row(i);
        const LedgerRow& b = texts->row(i);
        ASSERT_EQ(bytes->id(i), texts->id(i));
        // Comparing the stored fields catches differences that equal operations could hide, such
        // as another hash for the same id.
        EXPECT_EQ(std::tuple(a.day, a.kind, a.description, a.idHash, a.createdMs, a.voidedMs),
                  std::tuple(b.day, b.kind, b.description, b.idHash, b.createdMs, b.voidedMs))
            << bytes->id(i).toStdString();
        // The lookup uses the id from the other snapshot, so hashing an id text must lead to the
        // row that was built from bytes.
        EXPECT_EQ(bytes->indexOfId(texts->id(i)), i);
    }
}

// Everything computed from a snapshot gives what the plain definitions give on the full records.
TEST(LedgerSnapshotReads, PagesSearchesBalancesAndHintsEqualThePlainDefinitions) {
    World world;
    const QList<LedgerRecord> records = uniqueRecords(world, 700);
    const auto snapshot = world.build(records);
    const QList<Operation> all = world.expected(records);

    std::vector<OperationSelection> selections;
    // Six queries, four types and four accounts make 96 selections. They mix upper case, a piece
    // from inside a word, the start of a category name and a text that matches nothing.
    for (const QString query : {"", "хлеб", "ОБЕД", "ед", "зарп", "нет такого"})
        for (const std::optional<QString>& type :
             {std::optional<QString>(), std::optional<QString>("transfer"), std::optional<QString>("expense"),
              std::optional<QString>("other")})
            for (const std::optional<QString>& account :
                 {std::optional<QString>(), std::optional<QString>("dep"), std::optional<QString>("ghost"),
                  std::optional<QString>("nobody")}) {
                OperationSelection s;
                s.query = query;
                s.type = type;
                s.accountId = account;
                s.today = "2024-03-04";
                selections.push_back(s);
            }
    // With today in March, the current month covers every record and the last month none. Only the
    // custom period also asks for a category, so the two conditions are tested together.
    for (const OperationPeriod period :
         {OperationPeriod::thisMonth, OperationPeriod::lastMonth, OperationPeriod::custom}) {
        OperationSelection s;
        s.period = period;
        s.today = "2024-03-04";
        s.from = "2024-03-02";
        s.to = "2024-03-03";
        s.categoryId = period == OperationPeriod::custom ? std::optional<QString>("food") : std::nullopt;
        selections.push_back(s);
    }
    OperationSelection byAmount;
    byAmount.query = "123";
    // Taking the amount from an existing record ensures that at least one operation has it.
    byAmount.amountMinor = records[3].amountMinor;
    selections.push_back(byAmount);
    OperationSelection goneCategory;
    goneCategory.categoryId = "gone";
    selections.push_back(goneCategory);
    // A currency: the account's, the deposit's for an unknown account, roubles failing both.
    for (const QString currency : {"RUB", "USD", "EUR", "JPY"}) {
        OperationSelection s;
        s.currencyCode = currency;
        s.categoryId = currency == u"USD" ? std::optional<QString>("food") : std::nullopt;
        selections.push_back(s);
    }

    for (const OperationSelection& s : selections) {
        const QList<Operation> selected = selectOperations(all, s);
        // The first pages, a later one and a far one are compared, and selections without any rows
        // go through the same calls.
        for (const int page : {0, 1, 3, 99})
            ASSERT_EQ(selectPage(*snapshot, {page, s}), slicePage(selected, page))
                << s.query.toStdString() << " page " << page;
        // No record falls on 2024-02-01, so the search for a day without operations must agree
        // too.
        for (const QString day : {"2024-03-01", "2024-03-04", "2024-02-01"})
            EXPECT_EQ(pageIndexForDay(*snapshot, s, day), pageIndexForDay(selected, day));
    }

    QList<Account> accounts;
    // "elsewhere" has no operations and must still get a balance, while "old" has operations but
    // is not asked for.
    for (const QString id : {"cash", "card", "dep", "elsewhere"})
        accounts.append(test::makeAccount(id));
    accounts[1].openingMinor = 5000;
    accounts[2].archived = true;
    // The second fact is deleted. If it counted, "card" on the 5th would start from 1 instead of
    // 777. The fact of "dep" applies only after the 5th, so of these days only the last one uses
    // it.
    const QList<BalanceFact> facts{{"card", "2024-03-02", 777, std::nullopt},
                                   {"card", "2024-03-04", 1, QDateTime::currentDateTimeUtc()},
                                   {"dep", "2024-03-05", -5, std::nullopt}};
    for (const QString day : {"2024-02-28", "2024-03-01", "2024-03-03", "2024-03-05", "2024-12-31"})
        EXPECT_EQ(balancesFor(accounts, day, *snapshot, facts),
                  balancesFor(accounts, day, ledgerEntriesOf(*snapshot), facts))
            << day.toStdString();

    const DescriptionHints hints = descriptionHintsOf(*snapshot);
    const QList<DescriptionSource> sources = descriptionSourcesOf(all);
    for (const QString type : {"expense", "income", "transfer"})
        for (const std::optional<QString>& category :
             {std::optional<QString>(), std::optional<QString>("food"), std::optional<QString>("pay"),
              std::optional<QString>("gone")})
            for (const QString typed : {"", "х", "Х", "о", "обед в", "п", "z"})
                EXPECT_EQ(descriptionSuggestions(category, hints, type, typed),
                          descriptionSuggestions(category, sources, type, typed))
                    << type.toStdString() << " " << typed.toStdString();

    // Several days, a single day, and a span reaching past the ledger at both ends.
    for (const ReconciliationSpan& span :
         {ReconciliationSpan{"2024-03-02", "2024-03-04"}, ReconciliationSpan{"2024-03-03", "2024-03-03"},
          ReconciliationSpan{"2024-02-01", "2024-03-31"}})
        EXPECT_EQ(reconciliationLines(accounts, span, *snapshot, facts, {}),
                  reconciliationLines(accounts, span, ledgerEntriesOf(*snapshot), facts, {}))
            << span.start.toStdString() << ".." << span.end.toStdString();

    // Analytics: the snapshot's rows of the period asked for give the figures of every operation.
    QList<Account> withDeposit = accounts;
    withDeposit[2].type = "deposit";
    const QList<AccountBalance> todays = balancesFor(withDeposit, "2024-03-04", *snapshot, facts);
    const AnalyticsLedger fromSnapshot = analyticsLedgerOf(snapshot, todays);
    const AnalyticsLedger fromOperations = analyticsLedgerOf(all, todays);
    // Each grouping is tried on part of the ledger, on a whole year and on a single day, both for
    // all currencies together and for USD alone.
    for (const AnalyticsMode mode : {AnalyticsMode::days, AnalyticsMode::weeks, AnalyticsMode::months})
        for (const auto& [from, to] : {std::pair<QString, QString>{"2024-03-02", "2024-03-04"},
                                       std::pair<QString, QString>{"2024-01-01", "2024-12-31"},
                                       std::pair<QString, QString>{"2024-03-05", "2024-03-05"}})
            for (const std::optional<QString>& currency :
                 {std::optional<QString>(), std::optional<QString>("USD")}) {
                const AnalyticsChoice choice{mode, from, to, currency, std::nullopt, "2024-03-04"};
                EXPECT_EQ(analyticsView(fromSnapshot, choice), analyticsView(fromOperations, choice))
                    << from.toStdString() << ".." << to.toStdString();
            }

    // RUB has a limit and is asked for, USD is asked for without a limit, and EUR has a limit
    // without being asked for.
    QList<BudgetLimit> limits{{"RUB", 100000}, {"EUR", 5}};
    // The days include the last of a month, a month without operations and a text that is no date.
    for (const QString today : {"2024-03-04", "2024-03-31", "2024-02-10", "не день"})
        EXPECT_EQ(budgetSheetOf(today, {"RUB", "USD"}, *snapshot, limits),
                  budgetSheetOf(today, {"RUB", "USD"}, all, limits))
            << today.toStdString();

    const RecentCategories recent = recentCategoriesOf(*snapshot);
    // "spare" is used by no record, so its place cannot come from recent use.
    QList<Category> offered{test::makeCategory("food"), test::makeCategory("pay"),
                            test::makeCategory("spare", "expense", 3)};
    for (const QString type : {"expense", "income", "transfer"}) {
        EXPECT_EQ(arrangeCategories(offered, type, recent), arrangeCategories(offered, type, all));
        // Dropping the first category leaves "food" among the recent ones without being offered,
        // and it must not reappear.
        EXPECT_EQ(arrangeCategories(offered.mid(1), type, recent),
                  arrangeCategories(offered.mid(1), type, all));
    }
}
