/*
 * Exercises the accounts repository on a ledger fixture: creating, updating, archiving and
 * deleting accounts, reusing banks by name, and working out balances for a day. A fresh ledger
 * holds one cash account and no banks, and the row counts and sort orders expected below build on
 * that. Some tests write rows straight to the database to reach states such as a soft-deleted
 * account or a deleted rule. Deletion is tested in two modes, one that removes rows and one that
 * keeps them with a deletion time.
 */
#include "ledger_fixture.h"

namespace vovavev {
namespace {

using test::LedgerTest;

class AccountsRepositoryTest : public LedgerTest {
protected:
    // A card is refused without a bank, so the helper asks for one. Tests that need another type
    // change the returned values.
    static AccountValues card(const QString& name, const QString& bank) {
        return test::accountValues(name, QStringLiteral("card"), bank);
    }

    // A live rule naming the account and category; soft-deleted when asked.
    void addRule(const QString& account, const QString& category, bool deleted = false) {
        const QDateTime now = db.nowUtc();
        db.insert(db.recurringRules(), {.id = db.newId(),
                                        .title = QStringLiteral("Аренда"),
                                        .type = QStringLiteral("expense"),
                                        .accountId = account,
                                        .categoryId = category,
                                        .amountMinor = 100,
                                        .frequency = QStringLiteral("monthly"),
                                        .dayOfMonth = qint64(5),
                                        .lastDayOfMonth = false,
                                        .startOn = QStringLiteral("2024-01-05"),
                                        .active = true,
                                        .nextOn = QStringLiteral("2024-01-05"),
                                        .createdAt = now,
                                        .updatedAt = now,
                                        .deletedAt = deleted ? std::optional(now) : std::nullopt});
    }
};

TEST_F(AccountsRepositoryTest, FreshStoreHasOnlyTheCashAccount) {
    const QList<AccountBalance> balances = accounts.listBalances(QStringLiteral("2024-05-01"));
    ASSERT_EQ(balances.size(), 1);
    EXPECT_EQ(balances[0].account.name, QStringLiteral("Наличные"));
    EXPECT_EQ(balances[0].account.type, QStringLiteral("cash"));
    EXPECT_EQ(balances[0].account.currencyCode, QStringLiteral("RUB"));
    EXPECT_EQ(balances[0].balanceMinor, 0);
    EXPECT_TRUE(accounts.listBanks().isEmpty());
}

TEST_F(AccountsRepositoryTest, BanksAreReusedByNameWhateverTheCaseAndSpaces) {
    const Account first = accounts.create(card(QStringLiteral("Зарплатная"), QStringLiteral("Сбербанк")));
    // Spaces and case are ignored when looking for the bank, but the stored spelling stays that of
    // the first account.
    const Account second = accounts.create(card(QStringLiteral("Кредитка"), QStringLiteral("  сБЕРБАНК ")));
    const Account third = accounts.create(card(QStringLiteral("Другая"), QStringLiteral(" Альфа ")));

    EXPECT_EQ(second.bankId, first.bankId);
    EXPECT_EQ(second.bankName, QStringLiteral("Сбербанк"));
    EXPECT_NE(third.bankId, first.bankId);
    const QList<BankName> banks = accounts.listBanks();
    ASSERT_EQ(banks.size(), 2);
    // The list is sorted by name, since Альфа was added after Сбербанк.
    EXPECT_EQ(banks[0].name, QStringLiteral("Альфа"));
    EXPECT_EQ(banks[1].name, QStringLiteral("Сбербанк"));

    // Adding a known name returns the existing bank and leaves the list as it was.
    EXPECT_EQ(accounts.addBank(QStringLiteral("альфа")).id, third.bankId);
    EXPECT_EQ(accounts.listBanks().size(), 2);
    EXPECT_THROW(accounts.addBank(QStringLiteral("   ")), std::invalid_argument);
}

TEST_F(AccountsRepositoryTest, RefusedAccountsLeaveNoBankOrAccountBehind) {
    AccountValues noBank = card(QStringLiteral("Карта"), QStringLiteral("  "));
    AccountValues blankName = card(QStringLiteral("   "), QStringLiteral("Новый банк"));
    AccountValues longName = card(QString(41, QLatin1Char('x')), QStringLiteral("Новый банк"));
    // Maturity falls one day before opening, which a deposit may not have.
    AccountValues inverted = card(QStringLiteral("Вклад"), QStringLiteral("Новый банк"));
    inverted.type = QStringLiteral("deposit");
    inverted.openedOn = QStringLiteral("2024-05-02");
    inverted.maturityOn = QStringLiteral("2024-05-01");
    AccountValues badRate = inverted;
    // The copied maturity day would be refused by itself, so it is cleared to leave the rate as
    // the one reason.
    badRate.maturityOn = std::nullopt;
    badRate.annualRateBps = 10001;
    AccountValues hugeOpening = card(QStringLiteral("Карта"), QStringLiteral("Новый банк"));
    // One more than the largest opening accepted, 1'000'000'000'000'000, which the end of this
    // test stores. The same bound holds for a debt, as hugeDebt shows.
    hugeOpening.openingMinor = 1'000'000'000'000'001;
    AccountValues hugeDebt = hugeOpening;
    hugeDebt.openingMinor = -hugeOpening.openingMinor;

    for (const AccountValues& values :
         {noBank, blankName, longName, inverted, badRate, hugeOpening, hugeDebt}) {
        SCOPED_TRACE(values.name.toStdString());
        EXPECT_THROW(accounts.create(values), AccountSaveException);
        // The one row is the cash account of a fresh ledger. The bank is named together with the
        // account, so a refusal must not leave "Новый банк" behind without an account.
        EXPECT_EQ(rowCount(db.accounts()), 1);
        EXPECT_EQ(rowCount(db.banks()), 0);
    }
    const QString cashId = accounts.listBalances(QStringLiteral("2024-03-09")).at(0).account.id;
    // updateOpening() keeps the same bound as create(): one unit over is refused, the bound itself
    // is stored.
    EXPECT_THROW(accounts.updateOpening(cashId, 1'000'000'000'000'001), AccountSaveException);
    accounts.updateOpening(cashId, 1'000'000'000'000'000);
    EXPECT_EQ(accounts.find(cashId)->openingMinor, 1'000'000'000'000'000);
}

TEST_F(AccountsRepositoryTest, CreateAndUpdateStoreOnlyWhatTheTypeAllows) {
    AccountValues values = card(QStringLiteral("  Вклад  "), QStringLiteral("Банк"));
    values.type = QStringLiteral("deposit");
    values.annualRateBps = 1250;
    values.openedOn = QStringLiteral("2024-01-01");
    // The same day for opening and maturity is accepted; an earlier maturity is what gets refused.
    values.maturityOn = QStringLiteral("2024-01-01");
    values.currencyCode = QStringLiteral("XYZ");
    const Account deposit = accounts.create(values);
    EXPECT_EQ(deposit.name, QStringLiteral("Вклад"));
    EXPECT_EQ(deposit.annualRateBps, 1250);
    EXPECT_EQ(deposit.currencyCode, QStringLiteral("RUB")); // unknown codes become roubles
    EXPECT_EQ(deposit.currencySign, QStringLiteral("₽"));

    AccountValues cashValues = card(QStringLiteral("Копилка"), QStringLiteral("Банк"));
    cashValues.type = QStringLiteral("cash");
    cashValues.annualRateBps = 500;
    const Account piggy = accounts.create(cashValues);
    // For cash, a given bank and rate are dropped without an error, so values left over from
    // another type do no harm.
    EXPECT_EQ(piggy.bankId, std::nullopt);
    EXPECT_EQ(piggy.annualRateBps, std::nullopt);

    // Archived before the update, to show below that update() leaves this flag and the sort order
    // alone.
    accounts.setArchived(deposit.id, true);
    AccountValues asCash = values;
    asCash.type = QStringLiteral("cash");
    asCash.currencyCode = QStringLiteral("USD");
    // The deposit becomes cash, so the bank, rate and opening day it had must be cleared as well,
    // not just left out of the new values.
    accounts.update(deposit, asCash);
    const Account changed = *accounts.find(deposit.id);
    EXPECT_EQ(changed.type, QStringLiteral("cash"));
    EXPECT_EQ(changed.bankId, std::nullopt);
    EXPECT_EQ(changed.annualRateBps, std::nullopt);
    EXPECT_EQ(changed.openedOn, std::nullopt);
    EXPECT_EQ(changed.currencySign, QStringLiteral("$"));
    EXPECT_TRUE(changed.archived);
    EXPECT_EQ(changed.sortOrder, deposit.sortOrder);
}

TEST_F(AccountsRepositoryTest, SortOrderFollowsTheLargestLiveOne) {
    const QString cash = cashId();
    // The next order is the largest live one plus one: 7 gives 8, then 9. Numbering by the count
    // of accounts would give 1 here.
    db.update(db.accounts()).set({.sortOrder = qint64(7)}).where(db.accounts().id == cash).run();
    const Account eighth = addAccount(QStringLiteral("Восьмой"));
    const Account ninth = addAccount(QStringLiteral("Девятый"));
    EXPECT_EQ(eighth.sortOrder, 8);
    EXPECT_EQ(ninth.sortOrder, 9);

    // With all three accounts gone there is no largest order to follow, so the next account starts
    // at 0 again.
    for (const QString& id : {cash, eighth.id, ninth.id})
        ASSERT_EQ(accounts.deleteForever(id), AccountDeleteResult::deleted);
    EXPECT_EQ(addAccount(QStringLiteral("Первый")).sortOrder, 0);
}

TEST_F(AccountsRepositoryTest, DeletionResults) {
    const QString cash = cashId();
    const QString food = addCategory(QStringLiteral("Еда")).id;

    const QString target = addAccount(QStringLiteral("Получатель")).id;
    const auto move = transactions.create(transfer(cash, target, 100));
    // Voiding takes the transfer out of the balances, but it still names both accounts, so it
    // still prevents deletion.
    transactions.setVoided(move.id, true);

    const QString ruled = addAccount(QStringLiteral("С правилом")).id;
    addRule(ruled, food);
    const QString formerlyRuled = addAccount(QStringLiteral("С удалённым правилом")).id;
    // A soft-deleted rule holds its account just as a live one does.
    addRule(formerlyRuled, food, true);

    const QString counted = addAccount(QStringLiteral("С фактом")).id;
    // A counted balance does not hold the account; it goes away together with it, which the row
    // count at the end confirms.
    db.insert(db.actualBalances(), {.id = db.newId(),
                                    .accountId = counted,
                                    .day = QStringLiteral("2024-04-30"),
                                    .actualMinor = 500,
                                    .createdAt = db.nowUtc(),
                                    .updatedAt = db.nowUtc()});

    struct Case {
        QString id;
        AccountDeleteResult result;
        // Whether find() still returns the account afterwards; this is false for an id that never
        // existed, too.
        bool stays;
    };
    const std::vector<Case> cases = {
        {target, AccountDeleteResult::hasOperations, true}, // only a voided transfer names it
        {ruled, AccountDeleteResult::usedByRecurringRule, true},
        {formerlyRuled, AccountDeleteResult::usedByRecurringRule, true},
        {counted, AccountDeleteResult::deleted, false},
        {QStringLiteral("nope"), AccountDeleteResult::missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(accounts.deleteForever(c.id), c.result);
        EXPECT_EQ(accounts.find(c.id).has_value(), c.stays);
    }
    EXPECT_EQ(rowCount(db.actualBalances()), 0);
}

// In the account database a deletion must reach the server like an edit: the rows stay, marked, and the
// same protections hold.
TEST_F(AccountsRepositoryTest, TheAccountDatabaseKeepsDeletionsAsMarkedRows) {
    // Set before the deletions, since from here on deleting an account, bank or category marks its
    // row instead of removing it.
    db.setKeepsDeletions(true);
    const Account temporary =
        accounts.create(card(QStringLiteral("Временный"), QStringLiteral("Временный банк")));
    // Gives the account a counted balance, so that the checks below can see it marked along with
    // the account.
    accounts.saveFact(temporary.id, 500, QString(), QStringLiteral("2024-04-30"));
    const QString food = addCategory(QStringLiteral("Еда")).id;
    const QString ruled = addAccount(QStringLiteral("С правилом")).id;
    addRule(ruled, food);

    EXPECT_FALSE(accounts.deleteBank(*temporary.bankId)) << "a live account names it";
    EXPECT_EQ(accounts.deleteForever(ruled), AccountDeleteResult::usedByRecurringRule);
    EXPECT_EQ(categories.deleteForever(food), CategoryDeleteResult::usedByRecurringRule);
    EXPECT_EQ(accounts.deleteForever(temporary.id), AccountDeleteResult::deleted);
    // A marked account counts as gone, so deleting it a second time reports missing.
    EXPECT_EQ(accounts.deleteForever(temporary.id), AccountDeleteResult::missing);
    EXPECT_FALSE(accounts.find(temporary.id).has_value());
    // Only a deleted account names the bank now, and the marked bank keeps its row for it.
    EXPECT_TRUE(accounts.deleteBank(*temporary.bankId));
    for (const BankName& bank : accounts.listBanks())
        EXPECT_NE(bank.id, *temporary.bankId);
    const QString unused = addCategory(QStringLiteral("Разное")).id;
    EXPECT_EQ(categories.deleteForever(unused), CategoryDeleteResult::deleted);
    EXPECT_EQ(categories.deleteForever(unused), CategoryDeleteResult::missing);

    // The time is read after the deletions and must still equal their marks, so these checks rely
    // on the ledger's clock standing still.
    const QDateTime now = db.nowUtc();
    for (const auto& row : db.select(db.accounts()).where(db.accounts().id == temporary.id).all())
        EXPECT_EQ(row.deletedAt, now);
    for (const auto& row : db.select(db.actualBalances()).all())
        EXPECT_EQ(row.deletedAt, now);
    EXPECT_EQ(db.select(db.banks()).where(db.banks().id == *temporary.bankId).one()->deletedAt, now);
    EXPECT_EQ(db.select(db.categories()).where(db.categories().id == unused).one()->deletedAt, now);
    // rowCount() includes marked rows: the counted balance is still there, whereas in the other
    // mode it is removed and the count drops to 0.
    EXPECT_EQ(rowCount(db.actualBalances()), 1);
}

TEST_F(AccountsRepositoryTest, BankInUseStays) {
    const Account live = accounts.create(card(QStringLiteral("Живая"), QStringLiteral("Первый")));
    const Account gone = accounts.create(card(QStringLiteral("Ушедшая"), QStringLiteral("Второй")));
    const BankName unused = accounts.addBank(QStringLiteral("Третий"));
    // Marks the account directly in the table. deleteForever() would not leave a marked row here,
    // and it is such a row, still naming its bank, that this test needs.
    db.update(db.accounts()).set({.deletedAt = db.nowUtc()}).where(db.accounts().id == gone.id).run();

    EXPECT_FALSE(accounts.deleteBank(*live.bankId));
    // The soft-deleted account still points at its bank; removing the bank must not fail.
    EXPECT_FALSE(accounts.deleteBank(*gone.bankId));
    EXPECT_TRUE(accounts.deleteBank(unused.id));
    QStringList names;
    for (const BankName& bank : accounts.listBanks())
        names.append(bank.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Второй"), QStringLiteral("Первый")}));
}

TEST_F(AccountsRepositoryTest, BalancesReadEveryEntryAndCountedBalance) {
    const QString cash = cashId();
    accounts.updateOpening(cash, 1000);
    const QString food = addCategory(QStringLiteral("Еда")).id;
    const QString salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income")).id;
    const QString deposit = addAccount(QStringLiteral("Вклад"), QStringLiteral("deposit")).id;

    // Starts from the expense helper and switches the type; the category is an income one to
    // match.
    OperationValues income = expense(cash, salary, 500, QStringLiteral("2024-04-30"));
    income.type = QStringLiteral("income");
    transactions.create(income);
    transactions.create(expense(cash, food, 200, QStringLiteral("2024-05-01")));
    OperationValues topUp = expense(cash, food, 300, QStringLiteral("2024-05-01"));
    // An expense that names a deposit counts twice: it lowers the cash account by 300 and raises
    // the deposit by 300.
    topUp.depositId = deposit;
    transactions.create(topUp);
    // The voided 7000 and the soft-deleted 9000 must not count. They are far larger than the other
    // amounts, so either one would stand out in a balance.
    transactions.setVoided(transactions.create(expense(cash, food, 7000)).id, true);
    transactions.softDelete(transactions.create(expense(cash, food, 9000)).id);

    const auto balanceOf = [&](const QString& id, const QString& day) {
        for (const AccountBalance& balance : accounts.listBalances(day))
            if (balance.account.id == id)
                return balance.balanceMinor;
        // An account missing from the list gives -1, which none of the expected balances equals.
        return qint64(-1);
    };
    // The opening 1000 plus the income of 500 on that day; the entries of 1 May are not in it yet.
    EXPECT_EQ(balanceOf(cash, QStringLiteral("2024-04-30")), 1500);
    // 1500 less the expense of 200 and the top-up of 300.
    EXPECT_EQ(balanceOf(cash, QStringLiteral("2024-05-01")), 1000);
    EXPECT_EQ(balanceOf(deposit, QStringLiteral("2024-05-01")), 300);

    // A counted balance anchors the days after it.
    db.insert(db.actualBalances(), {.id = db.newId(),
                                    .accountId = cash,
                                    .day = QStringLiteral("2024-04-30"),
                                    .actualMinor = 5000,
                                    .createdAt = db.nowUtc(),
                                    .updatedAt = db.nowUtc()});
    // The balance counted on 30 April does not change the result for that day itself, which still
    // comes from the entries.
    EXPECT_EQ(balanceOf(cash, QStringLiteral("2024-04-30")), 1500);
    // The next day starts from the counted 5000 and takes off 200 and 300; the opening and the
    // April income no longer matter.
    EXPECT_EQ(balanceOf(cash, QStringLiteral("2024-05-01")), 4500);
}

TEST_F(AccountsRepositoryTest, BalancesAreInScreenOrder) {
    const Account b = addAccount(QStringLiteral("Б"));
    const Account a = addAccount(QStringLiteral("А"));
    // Both accounts now share one order, so the name decides between them and А comes before Б.
    db.update(db.accounts()).set({.sortOrder = b.sortOrder}).where(db.accounts().id == a.id).run();
    // New accounts get the largest order plus one, so cash has a lower one than both. Being
    // archived is what puts it last.
    accounts.setArchived(cashId(), true);
    QStringList names;
    for (const AccountBalance& balance : accounts.listBalances(QStringLiteral("2024-05-01")))
        names.append(balance.account.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("Наличные")}));
}

} // namespace
} // namespace vovavev
