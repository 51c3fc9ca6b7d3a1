/*
 * Checks counted balances, called facts, against the balances computed from operations. A fact
 * saved for an account and day is compared with that day's computed amount and becomes the base
 * for the days after it. Saving again replaces it, and clearing it brings the purely computed
 * figures back. A fact on a Sunday also opens the summary of the week that ends there, which the
 * last case fills with operations on and around its edges.
 */
#include "ledger_fixture.h"

#include <stdexcept>

namespace vovavev {
namespace {

using test::LedgerTest;

// 2024-03-04 is a Monday, 2024-03-10 a Sunday.
class FactsTest : public LedgerTest {
protected:
    void SetUp() override {
        // The card opens with 120000 minor units, the figure the expected sums start from.
        card = addAccount("Карта", "card", "RUB", 120000);
        food = addCategory("Еда").id;
    }

    // The line (or balance) of the account.
    template <typename Line> static Line lineOf(const QList<Line>& lines, const QString& accountId) {
        for (const Line& line : lines)
            if (line.account.id == accountId)
                return line;
        // A missing account throws, so it cannot pass for a line full of default values.
        throw std::logic_error("no line");
    }

    Account card;
    QString food;
};

TEST_F(FactsTest, FactAnchorsTheNextDayButNotItsOwn) {
    transactions.create(expense(card.id, food, 5000, "2024-03-04"));
    transactions.create(expense(card.id, food, 300, "2024-03-05"));
    accounts.saveFact(card.id, 100000, "  кошелёк  ", "2024-03-04");

    const auto monday = accounts.listReconciliation("2024-03-04", "2024-03-04");
    const ReconciliationLine line = lineOf(monday, card.id);
    // Monday's own line ignores the fact: 120000 - 5000 = 115000. The counted 100000 is 15000
    // less, hence a shortage of 150,00.
    EXPECT_EQ(line.computedMinor, 115000);
    EXPECT_EQ(line.actualMinor, 100000);
    EXPECT_EQ(line.comment, "кошелёк");
    EXPECT_EQ(reconciliationStatus(line.actualMinor, line.computedMinor, "RUB"),
              "Недостача 150,00 ₽");

    // Tuesday starts from the fact and not from Monday's computed amount: 100000 - 300 = 99700.
    EXPECT_EQ(lineOf(accounts.listReconciliation("2024-03-05", "2024-03-05"), card.id).computedMinor, 99700);
    EXPECT_EQ(lineOf(accounts.listBalances("2024-03-05"), card.id).balanceMinor, 99700);
    // Over Monday..Tuesday the base is Monday's fact.
    const ReconciliationLine span = lineOf(accounts.listReconciliation("2024-03-04", "2024-03-05"), card.id);
    EXPECT_EQ(span.computedMinor, 99700);
    // Monday's fact serves as the base here and is not shown as the counted amount of the whole
    // span.
    EXPECT_FALSE(span.actualMinor);
}

TEST_F(FactsTest, SavingAgainReplacesAndClearingRestoresTheStatus) {
    accounts.saveFact(card.id, 100000, "", "2024-03-04");
    accounts.saveFact(card.id, 130000, "пересчитал", "2024-03-04");
    const ActualBalances& f = db.actualBalances();
    // Counted without a deletedAt filter, so one row means the second save reused the first.
    EXPECT_EQ(db.select(f).count(), 1);
    const ReconciliationLine line = lineOf(accounts.listReconciliation("2024-03-04", "2024-03-04"), card.id);
    // 130000 counted against 120000 computed leaves a surplus of 10000, or 100,00.
    EXPECT_EQ(reconciliationStatus(line.actualMinor, line.computedMinor, "RUB"), "Избыток 100,00 ₽");

    accounts.clearFact(card.id, "2024-03-04");
    const ReconciliationLine cleared =
        lineOf(accounts.listReconciliation("2024-03-04", "2024-03-04"), card.id);
    EXPECT_FALSE(cleared.actualMinor);
    EXPECT_EQ(reconciliationStatus(cleared.actualMinor, cleared.computedMinor, "RUB"), "факт не внесён");
    // With the fact gone, the next day is computed from the opening balance again.
    EXPECT_EQ(lineOf(accounts.listBalances("2024-03-05"), card.id).balanceMinor, 120000);
    // Clearing keeps the row and sets deletedAt, which is why the next save brings the total to
    // two.
    EXPECT_EQ(db.select(f).where(f.deletedAt.isNull()).count(), 0);

    // A fact after the clearing is a new row; zero and negative amounts are stored as typed.
    accounts.saveFact(card.id, -1, "", "2024-03-04");
    EXPECT_EQ(db.select(f).count(), 2);
    EXPECT_EQ(lineOf(accounts.listReconciliation("2024-03-04", "2024-03-04"), card.id).actualMinor, -1);
    EXPECT_THROW(accounts.saveFact(card.id, 1, "", "2024-02-30"), std::invalid_argument);
}

TEST_F(FactsTest, ArchivedAccountsAreLeftOutButStillCount) {
    const Account old = addAccount("Старая", "card", "RUB", 500);
    transactions.create(transfer(old.id, card.id, 500, "2024-03-04"));
    accounts.setArchived(old.id, true);
    const auto lines = accounts.listReconciliation("2024-03-04", "2024-03-04");
    QStringList names;
    for (const ReconciliationLine& line : lines)
        names << line.account.name;
    // The archived account has no line, yet its transfer of 500 still reaches the card: 120000 +
    // 500 = 120500.
    EXPECT_EQ(names, QStringList({"Наличные", "Карта"}));
    EXPECT_EQ(lineOf(lines, card.id).computedMinor, 120500);
}

TEST_F(FactsTest, WeekOfASundayWithAFact) {
    const Account dollars = addAccount("Доллары", "card", "USD");
    const auto add = [&](const QString& account, qint64 amount, const QString& day,
                         const QString& description = {}) {
        auto values = expense(account, food, amount, day);
        values.description = description;
        return transactions.create(values);
    };
    // The operations just outside the week, on the 3rd and the 11th, check that both Monday and
    // Sunday belong to it and their neighbours do not.
    add(card.id, 100, "2024-03-03"); // Sunday before
    const Operation big = add(card.id, 300, "2024-03-04", "обед");
    add(card.id, 200, "2024-03-10");
    const Operation voided = add(card.id, 900, "2024-03-06");
    transactions.setVoided(voided.id, true);
    const Operation deleted = add(card.id, 800, "2024-03-06");
    transactions.softDelete(deleted.id);
    add(dollars.id, 7, "2024-03-09");
    add(card.id, 50, "2024-03-11"); // Monday after

    EXPECT_FALSE(accounts.weekFor("2024-03-10")) << "no fact yet";
    // The amount of the fact does not matter here; its presence on the Sunday is what makes the
    // week available.
    accounts.saveFact(card.id, 1, "", "2024-03-10");
    EXPECT_FALSE(accounts.weekFor("2024-03-09")) << "not a Sunday";
    EXPECT_FALSE(accounts.weekFor("2024-03-17")) << "a Sunday without a fact";

    const auto week = accounts.weekFor("2024-03-10");
    ASSERT_TRUE(week);
    EXPECT_EQ(week->monday, "2024-03-04");
    EXPECT_EQ(week->sunday, "2024-03-10");
    // Spending is split by currency. Roubles come to 300 + 200 = 500, because the voided 900 and
    // the deleted 800 do not count, and the largest expense comes first.
    ASSERT_EQ(week->spends.size(), 2);
    EXPECT_EQ(week->spends[0].currencyCode, "RUB");
    EXPECT_EQ(week->spends[0].totalMinor, 500);
    ASSERT_EQ(week->spends[0].largest.size(), 2);
    EXPECT_EQ(week->spends[0].largest[0].id, big.id);
    EXPECT_EQ(week->spends[0].largest[0].categoryName, "Еда");
    EXPECT_EQ(week->spends[0].largest[0].description, "обед");
    EXPECT_EQ(week->spends[1].currencyCode, "USD");
    EXPECT_EQ(week->spends[1].totalMinor, 7);

    // The week depends on a live fact, so clearing the fact closes it again.
    accounts.clearFact(card.id, "2024-03-10");
    EXPECT_FALSE(accounts.weekFor("2024-03-10"));
}

} // namespace
} // namespace vovavev
