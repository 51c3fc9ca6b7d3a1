/*
 * Exercises a typed SQL query builder and its date-stamp text format against a temporary database.
 * A shared fixture seeds two accounts, one category, three expenses and one transfer, and the
 * tests use table objects and their columns to build conditions, joins, aggregates, updates and
 * inserts, comparing the result with ids worked out by hand from that ledger. Because the expected
 * sets and counts depend on exactly those four transactions, a change to the seed rows ripples
 * through many tests. The last tests check how stamps are written and read, first as plain
 * functions and then through a stored row.
 */
#include "support/temp_database.h"

#include <SQLiteCpp/Statement.h>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace vovavev {
namespace {

using test::TempDatabase;

// A ledger of a few operations on two accounts, for the builder to select from.
class QueryBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        // This must come first: it creates the one account that the next line dereferences without
        // a check and takes as the cash account. Later counts also rely on it adding a single
        // account.
        db.ensureLocalContour();
        cash = db.select(db.accounts()).one()->id;
        card = addAccount(QStringLiteral("Карта"), 1);
        food = addCategory(QStringLiteral("Еда"));
        // Amounts and days both rise from e1 to e3, so an expected order or range can be read off
        // the ids.
        addExpense(QStringLiteral("e1"), cash, 100, QStringLiteral("2024-05-01"), QStringLiteral("Хлеб"));
        addExpense(QStringLiteral("e2"), cash, 250, QStringLiteral("2024-05-02"),
                   QStringLiteral("Молоко 100%"));
        addExpense(QStringLiteral("e3"), card, 400, QStringLiteral("2024-05-03"),
                   QStringLiteral("Сыр_и хлеб"));
        // The transfer is the one row with a target account, and it has no category, description
        // or minute. That makes it the single match for the IS NOT NULL case and the row that a
        // missing category or null column would affect.
        TransactionsCompanion move{.id = QStringLiteral("t1"),
                                   .type = QStringLiteral("transfer"),
                                   .accountId = cash,
                                   .toAccountId = card,
                                   .amountMinor = 50,
                                   .happenedOn = QStringLiteral("2024-05-04"),
                                   .createdAt = db.nowUtc(),
                                   .updatedAt = db.nowUtc()};
        db.insert(db.transactions(), move);
    }

    QString addAccount(const QString& name, qint64 sortOrder) {
        const QString id = db.newId();
        db.insert(db.accounts(), {.id = id,
                                  .name = name,
                                  .type = QStringLiteral("card"),
                                  .openingMinor = 0,
                                  .color = QStringLiteral("blue"),
                                  .sortOrder = sortOrder,
                                  .createdAt = db.nowUtc(),
                                  .updatedAt = db.nowUtc()});
        return id;
    }

    QString addCategory(const QString& name) {
        const QString id = db.newId();
        db.insert(db.categories(), {.id = id,
                                    .name = name,
                                    .kind = QStringLiteral("expense"),
                                    .color = QStringLiteral("red"),
                                    .iconKey = QStringLiteral("food"),
                                    .sortOrder = 0,
                                    .createdAt = db.nowUtc(),
                                    .updatedAt = db.nowUtc()});
        return id;
    }

    // Uses the category stored in the fixture, so it may be called only after SetUp has filled it.
    void addExpense(const QString& id, const QString& account, qint64 amount, const QString& day,
                    const QString& description) {
        db.insert(db.transactions(), {.id = id,
                                      .type = QStringLiteral("expense"),
                                      .accountId = account,
                                      .categoryId = food,
                                      .amountMinor = amount,
                                      .happenedOn = day,
                                      .happenedMinute = 600,
                                      .description = description,
                                      .createdAt = db.nowUtc(),
                                      .updatedAt = db.nowUtc()});
    }

    // Collects the matching ids into a set, so callers compare which rows were selected and don't
    // depend on the order SQLite returns them in.
    std::set<QString> ids(Expr condition) {
        std::set<QString> out;
        for (const auto& row : db.select(db.transactions()).where(std::move(condition)).all())
            out.insert(row.id);
        return out;
    }

    // Must stay declared before the reference below: members are initialised in declaration order,
    // and that reference is bound to the database this object owns.
    TempDatabase temp;
    AppDatabase& db = temp.db();
    QString cash, card, food;
};

TEST_F(QueryBuilder, ComparisonsSelectTheMatchingRows) {
    const auto& t = db.transactions();
    struct Case {
        const char* what;
        Expr condition;
        std::set<QString> expected;
    };
    // The expected sets come from the fixture: "< 250" keeps e1 (100) and t1 (50), while cash with
    // more than 100 keeps only e2, since e1 is exactly 100 and t1 is 50. Comparing the two account
    // columns selects nothing, because t1 has different accounts and the expenses have a null
    // target, for which SQL equality isn't true. Empty lists are listed separately since they have
    // to give a definite answer: none for IN, all rows for NOT IN.
    const std::vector<Case> cases = {
        {"=", t.amountMinor == 250, {"e2"}},
        {"<>", t.amountMinor != 250, {"e1", "e3", "t1"}},
        {"<", t.amountMinor < 250, {"e1", "t1"}},
        {"<=", t.amountMinor <= 250, {"e1", "e2", "t1"}},
        {">", t.happenedOn > QStringLiteral("2024-05-02"), {"e3", "t1"}},
        {">=", t.happenedOn >= QStringLiteral("2024-05-02"), {"e2", "e3", "t1"}},
        {"LIKE is ASCII case-insensitive with wildcards",
         t.type.like(QStringLiteral("EXP%")),
         {"e1", "e2", "e3"}},
        {"contains matches % and _ literally", t.description.contains(QStringLiteral("0%")), {"e2"}},
        {"contains with _", t.description.contains(QStringLiteral("р_и")), {"e3"}},
        {"IN", t.id.in({QStringLiteral("e1"), QStringLiteral("t1"), QStringLiteral("zz")}), {"e1", "t1"}},
        {"IN over a list", t.id.in(QStringList{QStringLiteral("e3")}), {"e3"}},
        {"empty IN selects nothing", t.id.in(QStringList{}), {}},
        {"NOT IN", t.id.notIn({QStringLiteral("e1")}), {"e2", "e3", "t1"}},
        {"empty NOT IN selects all", t.id.notIn(QStringList{}), {"e1", "e2", "e3", "t1"}},
        {"IS NULL", t.toAccountId.isNull(), {"e1", "e2", "e3"}},
        {"IS NOT NULL", t.toAccountId.isNotNull(), {"t1"}},
        {"nullable column against a value", t.toAccountId == card, {"t1"}},
        {"column against column", t.accountId == t.toAccountId, {}},
        {"AND", t.accountId == cash && t.amountMinor > 100, {"e2"}},
        {"OR binds after AND",
         t.id == QStringLiteral("e1") || (t.id == QStringLiteral("e3") && t.amountMinor == 400),
         {"e1", "e3"}},
        {"NOT", !(t.type == QStringLiteral("expense")), {"t1"}},
        {"always", always(), {"e1", "e2", "e3", "t1"}},
        {"flag", t.isCorrection == false, {"e1", "e2", "e3", "t1"}},
    };
    for (const auto& c : cases) {
        std::set<QString> expected(c.expected.begin(), c.expected.end());
        // The loop variable is const, so the condition is copied into the helper and its SQL is
        // still intact for the failure message.
        EXPECT_EQ(ids(c.condition), expected) << c.what << ": " << c.condition.sql;
    }
}

TEST_F(QueryBuilder, ValuesAreBoundNeverSpliced) {
    // Mixes single quotes, double quotes, a statement separator and a comment marker, so the value
    // would break the statement if it were pasted into the SQL text.
    const QString hostile = QStringLiteral("O'Brien \"x\"'; DROP TABLE accounts;--");
    const QString id = addAccount(hostile, 5);
    const auto& a = db.accounts();

    const auto found = db.select(a).where(a.name == hostile).all();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, id);
    EXPECT_EQ(found[0].name, hostile);
    EXPECT_EQ(db.select(a).where(a.name.contains(QStringLiteral("'; DROP"))).count(), 1);

    const QString renamed = QStringLiteral("x' OR '1'='1");
    // run() returns the number of rows changed; one here shows that the quoted OR in the new name
    // didn't widen the update to other accounts.
    EXPECT_EQ(db.update(a).set({.name = renamed}).where(a.id == id).run(), 1);
    EXPECT_EQ(db.select(a).where(a.id == id).one()->name, renamed);
    EXPECT_EQ(db.select(a).where(a.name == QStringLiteral("x' OR '1'='1' --")).count(), 0);
    EXPECT_EQ(db.select(a).count(), 3); // the table is still there, with every row

    // Looks at the generated text itself: a value that was bound leaves no trace of its characters
    // there.
    const std::string sql = db.select(a).where(a.name == hostile).sql();
    EXPECT_EQ(sql.find("Brien"), std::string::npos) << sql;
}

TEST_F(QueryBuilder, OrdersLimitsAndCounts) {
    const auto& t = db.transactions();
    // The id is the tie-breaker for equal days. The seeded days are all different, so here the day
    // alone settles the order.
    auto newestFirst = db.select(t).orderBy(t.happenedOn.desc(), t.id.asc());
    QStringList order;
    for (const auto& row : newestFirst.all())
        order << row.id;
    EXPECT_EQ(order, (QStringList{"t1", "e3", "e2", "e1"}));

    QStringList page;
    // The full order is t1, e3, e2, e1; skipping one and taking two leaves e3 and e2.
    for (const auto& row : db.select(t).orderBy(t.happenedOn.desc()).limit(2).offset(1).all())
        page << row.id;
    EXPECT_EQ(page, (QStringList{"e3", "e2"}));

    QStringList skipped;
    // An offset with no limit needs care in the builder, because SQLite's grammar accepts OFFSET
    // only as part of a LIMIT clause.
    for (const auto& row : db.select(t).orderBy(t.happenedOn.asc()).offset(3).all())
        skipped << row.id;
    EXPECT_EQ(skipped, (QStringList{"t1"}));

    EXPECT_EQ(db.select(t).count(), 4);
    EXPECT_EQ(db.select(t).where(t.accountId == cash).count(), 3);
    // count() respects the paging: a limit of 2 over four rows counts 2, and an offset of 3 counts
    // 1. A bare COUNT(*) with the same LIMIT would still report 4, since the limit would apply to
    // the single result row.
    EXPECT_EQ(db.select(t).limit(2).count(), 2);
    EXPECT_EQ(db.select(t).offset(3).count(), 1);
    // one() reports no match as an empty optional, and with several matches it takes the first in
    // the requested order, as the next check shows with the largest amount.
    EXPECT_EQ(db.select(t).where(t.id == QStringLiteral("none")).one(), std::nullopt);
    EXPECT_EQ(db.select(t).orderBy(t.amountMinor.desc()).one()->id, QStringLiteral("e3"));
}

TEST_F(QueryBuilder, JoinsReadRowsAndColumnsOfSeveralTables) {
    const auto& t = db.transactions();
    // Two table objects with different aliases let the accounts table be joined twice in one
    // query, and columns taken from them stay tied to their own alias.
    const Accounts from("fromAccount");
    const Accounts to("toAccount");
    const auto& c = db.categories();
    struct Line {
        QString id, from;
        std::optional<QString> to, category;
        qint64 fromSort;
    };
    std::vector<Line> lines;
    // Keeps e2 (250) and e3 (400). Both are expenses, so the inner join finds their source account
    // while the left join to the target account finds nothing. The added columns come on top of
    // those of the base table, which is why the callback can still read a whole transaction row.
    db.select(t)
        .join(from, from.id == t.accountId)
        .leftJoin(to, to.id == t.toAccountId)
        .leftJoin(c, c.id == t.categoryId)
        .addColumns(from.name, to.name, c.name, from)
        .where(t.amountMinor >= 250)
        .orderBy(t.id.asc())
        .forEach([&](const ResultRow& r) {
            EXPECT_EQ(r.row(t).amountMinor >= 250, true);
            // Left-joined columns are read with getOrNull because they may have no partner row;
            // the inner-joined name can be read directly.
            lines.push_back({r.get(t.id), r.get(from.name), r.getOrNull(to.name), r.getOrNull(c.name),
                             r.row(from).sortOrder});
        });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].id, QStringLiteral("e2"));
    EXPECT_EQ(lines[0].from, QStringLiteral("Наличные"));
    EXPECT_EQ(lines[0].to, std::nullopt);
    EXPECT_EQ(lines[0].category, QStringLiteral("Еда"));
    EXPECT_EQ(lines[1].id, QStringLiteral("e3"));
    EXPECT_EQ(lines[1].from, QStringLiteral("Карта"));
    EXPECT_EQ(lines[1].fromSort, 1);

    // A whole outer-joined row reads as none where nothing joined.
    std::vector<std::optional<AccountRow>> targets;
    // Sorted by id the rows are e1, e2, e3, t1, so index 0 is an expense without a target and
    // index 3 is the transfer to the card.
    db.select(t)
        .leftJoin(to, to.id == t.toAccountId)
        .addColumns(to)
        .orderBy(t.id.asc())
        .forEach([&](const ResultRow& r) { targets.push_back(r.rowOrNull(to)); });
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_FALSE(targets[0]);
    ASSERT_TRUE(targets[3]);
    EXPECT_EQ(targets[3]->id, card);
}

TEST_F(QueryBuilder, AggregatesWithGrouping) {
    const auto& t = db.transactions();
    std::map<QString, qint64> spent;
    // Kept in a variable because the same expression is used twice: to select the column and to
    // find it again in the result row.
    const auto total = sum(t.amountMinor);
    db.select(t)
        .columns(t.accountId, total, countAll())
        .where(t.type == QStringLiteral("expense"))
        .groupBy(t.accountId)
        .forEach([&](const ResultRow& r) { spent[r.get(t.accountId)] = r.get(total); });
    // Cash adds up to 100 + 250 = 350. The 50 transfer also leaves the cash account but is
    // filtered out by type.
    EXPECT_EQ(spent, (std::map<QString, qint64>{{cash, 350}, {card, 400}}));
    // With grouping, count() gives the number of groups, here the two source accounts, not the
    // four underlying rows.
    EXPECT_EQ(db.select(t).columns(t.id).groupBy(t.accountId).count(), 2);

    // An aggregate without GROUP BY returns one row even when nothing matches, and its max is
    // NULL. Reading it must therefore give an empty optional, not an empty string.
    const auto latest = max(t.happenedOn);
    std::optional<QString> day;
    db.select(t).columns(latest).where(t.id == QStringLiteral("none")).forEach([&](const ResultRow& r) {
        day = r.get(latest);
    });
    EXPECT_EQ(day, std::nullopt);
    // all() builds complete table rows, which isn't possible once columns() has replaced the
    // selection, so the call is refused with a logic error.
    EXPECT_THROW(db.select(t).columns(t.id).all(), std::logic_error);
}

TEST_F(QueryBuilder, UpdateWritesOnlyPresentSlots) {
    const auto& t = db.transactions();
    const auto before = *db.select(t).where(t.id == QStringLiteral("e1")).one();
    // Derived from the stored value so that it is sure to differ from what the row already holds.
    const QDateTime later = before.updatedAt.addSecs(60);

    EXPECT_EQ(
        db.update(t).set({.voidedAt = later, .updatedAt = later}).where(t.id == QStringLiteral("e1")).run(),
        1);
    auto after = *db.select(t).where(t.id == QStringLiteral("e1")).one();
    EXPECT_EQ(after.voidedAt, later);
    EXPECT_EQ(after.updatedAt, later);
    // Putting the two written stamps back lets the next line compare whole rows, so a change to
    // some other column would show up without naming it.
    after.voidedAt = before.voidedAt;
    after.updatedAt = before.updatedAt;
    EXPECT_EQ(after, before); // nothing else changed

    // A present null clears the column; absent slots keep theirs.
    EXPECT_EQ(db.update(t).set({.voidedAt = std::nullopt}).where(t.id == QStringLiteral("e1")).run(), 1);
    EXPECT_EQ(db.select(t).where(t.id == QStringLiteral("e1")).one()->voidedAt, std::nullopt);
    EXPECT_EQ(db.select(t).where(t.id == QStringLiteral("e1")).one()->updatedAt, later);

    // An empty set of changes returns 0 although the condition matches e1: there is nothing to
    // assign, and SQL has no UPDATE without an assignment.
    EXPECT_EQ(db.update(t).set({}).where(t.id == QStringLiteral("e1")).run(), 0);
    EXPECT_EQ(
        db.update(t).set({.description = QStringLiteral("x")}).where(t.id == QStringLiteral("none")).run(),
        0);
    // The zero amount is turned down by the database when the statement runs, hence the SQLite
    // exception; values the builder itself refuses raise std::invalid_argument instead.
    EXPECT_THROW(db.update(t).set({.amountMinor = 0}).where(t.id == QStringLiteral("e1")).run(),
                 SQLite::Exception);
}

TEST_F(QueryBuilder, LiveRowsExcludeSoftDeletedAndForeignRows) {
    const auto& t = db.transactions();
    // A soft delete is an ordinary update that sets deletedAt, so e2 stays in the table.
    db.update(t)
        .set({.updatedAt = db.nowUtc(), .deletedAt = db.nowUtc()})
        .where(t.id == QStringLiteral("e2"))
        .run();
    db.insert(t, {.id = QStringLiteral("foreign"),
                  .userId = QStringLiteral("someone-else"),
                  .type = QStringLiteral("expense"),
                  .accountId = cash,
                  .categoryId = food,
                  .amountMinor = 1,
                  .happenedOn = QStringLiteral("2024-05-01"),
                  .happenedMinute = 1,
                  .createdAt = db.nowUtc(),
                  .updatedAt = db.nowUtc()});
    // The live condition drops both e2 (soft-deleted) and the row of another user, while the
    // ownership condition drops only the latter.
    EXPECT_EQ(ids(liveForLocalUser(t)), (std::set<QString>{"e1", "e3", "t1"}));
    EXPECT_EQ(ids(ownedByLocalUser(t)), (std::set<QString>{"e1", "e2", "e3", "t1"}));

    // deleteFrom removes the row for real. The four left include the soft-deleted e2, since a
    // select without a condition doesn't hide it.
    EXPECT_EQ(db.deleteFrom(t).where(t.id == QStringLiteral("foreign")).run(), 1);
    EXPECT_EQ(db.select(t).count(), 4);
}

TEST_F(QueryBuilder, InsertFormFillsTheOwnerAndRefusesMissingOrUnusableValues) {
    const auto& b = db.banks();
    const QString id = db.newId();
    db.insert(b,
              {.id = id, .name = QStringLiteral("Банк"), .createdAt = db.nowUtc(), .updatedAt = db.nowUtc()});
    // No userId was given in the insert, so the value read back was filled in by the insert form.
    EXPECT_EQ(db.select(b).where(b.id == id).one()->userId, localUserId);

    // Written as try and catch rather than EXPECT_THROW so that the message can be checked too: it
    // has to name the table and the column.
    try {
        db.insert(b, {.id = db.newId(), .createdAt = db.nowUtc(), .updatedAt = db.nowUtc()});
        ADD_FAILURE() << "a bank without a name was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "banks.name: a value is required");
    }
    // Calling the form directly shows that missing values are found before any statement reaches
    // the database.
    EXPECT_THROW(insertForm(TransactionsCompanion{.id = QStringLiteral("x")}), std::invalid_argument);
    // A default-constructed QDateTime is present but invalid, a different case from a slot left
    // out; it is refused as well.
    EXPECT_THROW(db.insert(b, {.id = db.newId(),
                               .name = QStringLiteral("Б"),
                               .createdAt = QDateTime(),
                               .updatedAt = db.nowUtc()}),
                 std::invalid_argument);
    // There is no run() here: set() itself throws on the invalid stamp.
    EXPECT_THROW(db.update(b).set({.deletedAt = QDateTime()}), std::invalid_argument);
    // Only the first bank is there, so none of the refused inserts left a row behind.
    EXPECT_EQ(db.select(b).count(), 1);

    const auto settings = settingsInsertForm();
    EXPECT_EQ(settings.userId.value(), localUserId);
    EXPECT_EQ(settings.theme.value(), QStringLiteral("system"));
    EXPECT_TRUE(settings.showKopecks.value());
}

TEST_F(QueryBuilder, RowsCopiedThroughTheirChangeRecordsReadBackEqual) {
    // Every column of a few tables, nulls and values, into a second file and back.
    TempDatabase copy;
    auto& other = copy.db();
    auto copyAll = [&](const auto& table) {
        // Both sides are sorted by id because the vectors are compared position by position.
        const auto rows = db.select(table).orderBy(table.id.asc()).all();
        // An ASSERT inside a lambda returns from the lambda only; the test itself carries on with
        // the next table.
        ASSERT_FALSE(rows.empty()) << table.tableName();
        for (const auto& row : rows)
            other.insert(table, std::remove_cvref_t<decltype(table)>::Companion::fromRow(row));
        EXPECT_EQ(other.select(table).orderBy(table.id.asc()).all(), rows) << table.tableName();
    };
    // Gives one transaction a voidedAt value while the others keep null, so the copy covers both
    // states of that column.
    const QDateTime voided(QDate(2024, 5, 2), QTime(8, 0), Qt::UTC);
    db.update(db.transactions())
        .set({.voidedAt = voided})
        .where(db.transactions().id == QStringLiteral("e1"))
        .run();
    // Accounts and categories go first, so the rows that transactions refer to are already in the
    // second file.
    copyAll(db.accounts());
    copyAll(db.categories());
    copyAll(db.transactions());
    // Uses values other than the form's defaults ("system" and true), so a default slipping in
    // place of the row's own value would be noticed.
    other.insert(other.settings(), SettingsCompanion::fromRow({localUserId, QStringLiteral("dark"), false}));
    EXPECT_EQ(*other.select(other.settings()).one(),
              (SettingsRow{localUserId, QStringLiteral("dark"), false}));
}

TEST_F(QueryBuilder, OrdersByExpressions) {
    const auto& t = db.transactions();
    QStringList order;
    // The comparison evaluates to 1 for the transfer and 0 for the expenses, so descending order
    // puts t1 first despite its smallest amount; the rest follow as 400, 250, 100.
    for (const auto& row :
         db.select(t).orderBy(descending(t.type == QStringLiteral("transfer")), t.amountMinor.desc()).all())
        order << row.id;
    EXPECT_EQ(order, (QStringList{"t1", "e3", "e2", "e1"}));
}

TEST(Stamps, WriteUtcWithMillisecondsAndOtherZonesWithTheirOffset) {
    // UTC stamps end in Z and carry three digits of milliseconds even when these are zero.
    EXPECT_EQ(formatStamp(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 481), Qt::UTC)),
              QStringLiteral("2024-05-01T10:20:30.481Z"));
    EXPECT_EQ(formatStamp(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC)),
              QStringLiteral("2024-05-01T10:20:30.000Z"));
    // Other zones keep their own clock time, followed by a space and the offset. Milliseconds are
    // padded, so 5 becomes .005.
    EXPECT_EQ(formatStamp(QDateTime(QDate(2024, 5, 1), QTime(13, 20, 30, 5), Qt::OffsetFromUTC, 3 * 3600)),
              QStringLiteral("2024-05-01T13:20:30.005 +03:00"));
    // A negative offset with minutes: -(5 h 30 min) must give -05:30, with the sign applied to the
    // whole offset.
    EXPECT_EQ(
        formatStamp(QDateTime(QDate(2024, 1, 2), QTime(1, 2, 3), Qt::OffsetFromUTC, -(5 * 3600 + 30 * 60))),
        QStringLiteral("2024-01-02T01:02:03.000 -05:30"));
    // An invalid time has no text form, so formatting it throws rather than returning something
    // that could be stored.
    EXPECT_THROW(formatStamp(QDateTime()), std::invalid_argument);
}

TEST(Stamps, ReadOffsetsAsLocalTimeAndEverythingElseAsUtc) {
    const QDateTime instant(QDate(2024, 5, 1), QTime(10, 20, 30, 481), Qt::UTC);
    struct Case {
        const char* text;
        QDateTime expected;
        bool local;
    };
    // All but one of these texts name the same instant: 13:20:30.481 at +03:00 and 04:50:30.481 at
    // -05:30 are both 10:20:30.481 UTC. Digits past the milliseconds are cut off, so .481499 reads
    // as .481. The text without a fraction is 481 ms earlier, and a text with no zone at all
    // counts as UTC.
    const std::vector<Case> cases = {
        {"2024-05-01T10:20:30.481Z", instant, false},
        {"2024-05-01T10:20:30.481", instant, false},
        {"2024-05-01T10:20:30.481000Z", instant, false},
        {"2024-05-01T10:20:30.481499", instant, false},
        {"2024-05-01T10:20:30Z", instant.addMSecs(-481), false},
        {"2024-05-01T13:20:30.481 +03:00", instant, true},
        {"2024-05-01T13:20:30.481+03:00", instant, true},
        {"2024-05-01T13:20:30.481+0300", instant, true},
        {"2024-05-01T13:20:30.481 +03", instant, true},
        {"2024-05-01T04:50:30.481 -05:30", instant, true},
    };
    for (const auto& c : cases) {
        const QDateTime read = parseStamp(QString::fromLatin1(c.text));
        EXPECT_EQ(read, c.expected) << c.text;
        // Checked separately because QDateTime equality compares instants and would not notice a
        // wrong time spec.
        EXPECT_EQ(read.timeSpec(), c.local ? Qt::LocalTime : Qt::UTC) << c.text;
        EXPECT_EQ(parseStampMs(c.text, int(std::strlen(c.text))), c.expected.toMSecsSinceEpoch()) << c.text;
    }
    // The grammar is the program's one: an hour needs its minutes, and no basic form.
    for (const char* text : {"вчера", "2024-05-07T10Z", "20240501T102030Z", " 2024-05-01T10:20:30.481Z"})
        EXPECT_FALSE(parseStamp(QString::fromUtf8(text)).isValid()) << text;
    // The millisecond reading skips QDateTime for the usual form; before 1970, on leap days and on
    // impossible dates it must agree with the full one.
    for (const char* text :
         {"1969-12-31T23:59:59.999Z", "1900-03-01T00:00:00.000Z", "2024-02-29T23:59:59.999Z",
          "2023-02-29T10:00:00.000Z", "2024-05-01T24:00:00.000Z", "вчера", ""}) {
        const QDateTime read = parseStamp(text, int(std::strlen(text)));
        // The expected value comes from the full parser instead of a constant, so this checks that
        // the two readers agree, including on what they reject. The first text is -1 ms from the
        // epoch, so a negative number is a valid reading and failure has to be an empty optional.
        EXPECT_EQ(parseStampMs(text, int(std::strlen(text))),
                  read.isValid() ? std::optional(read.toMSecsSinceEpoch()) : std::nullopt)
            << text;
    }
}

TEST_F(QueryBuilder, StampsRoundTripThroughTheStore) {
    const auto& b = db.banks();
    // Carries an offset on purpose, to follow a non-UTC stamp through writing and reading.
    const QDateTime offset(QDate(2024, 5, 1), QTime(13, 20, 30, 7), Qt::OffsetFromUTC, 3 * 3600);
    db.insert(b, {.id = QStringLiteral("b"),
                  .name = QStringLiteral("Банк"),
                  .createdAt = db.nowUtc(),
                  .updatedAt = offset});
    // Reads the raw column text past the builder, so a writer and a reader that were wrong in the
    // same way could not hide it. The expected createdAt relies on the temporary database's clock
    // standing at a fixed moment.
    const auto stored =
        db.connection().execAndGet("SELECT createdAt || '|' || updatedAt FROM banks").getString();
    EXPECT_EQ(stored, "2024-05-01T10:20:30.481Z|2024-05-01T13:20:30.007 +03:00");
    const auto row = *db.select(b).one();
    EXPECT_EQ(row.createdAt, db.nowUtc());
    EXPECT_EQ(row.createdAt.timeSpec(), Qt::UTC);
    // The instant survives, but the offset form comes back as local time, not as the original
    // +03:00 spec.
    EXPECT_EQ(row.updatedAt, offset);
    EXPECT_EQ(row.updatedAt.timeSpec(), Qt::LocalTime);
}

} // namespace
} // namespace vovavev
