/*
 * Drives OperationFormModel directly, without widgets or a database: a test builds the model over
 * an in-memory ledger, makes choices in the order a user would, and reads back menus, error texts
 * and the refusal code. The order of calls matters, because choosing a type, a bank, a source or a
 * deposit can clear the choices that depend on it. Error texts are for the user, while refusal()
 * returns a short code for what still blocks the save, or nullopt when nothing does. Expected
 * lists are compared in order, so they pin down sorting as well as membership.
 */
#include "features/transactions/operation_form_model.h"

#include <gtest/gtest.h>

namespace vovavev {
namespace {

// Fills just the fields the tests look at. Without a bank the account has no bankName, and the
// menus are expected to list such cash accounts under "Наличные". The balance is in minor units,
// so 50000 stands for 500,00.
AccountBalance account(const QString& id, const QString& name, const QString& type, const QString& currency,
                       const std::optional<QString>& bank = std::nullopt, qint64 balance = 0) {
    AccountBalance result;
    result.account.id = id;
    result.account.name = name;
    result.account.type = type;
    result.account.currencyCode = currency;
    result.account.bankName = bank;
    result.balanceMinor = balance;
    return result;
}

// The id doubles as the name, so tests can pick a category by a readable id.
Category category(const QString& id, const QString& kind) {
    Category result;
    result.id = id;
    result.name = id;
    result.kind = kind;
    return result;
}

// The fixed clock passed to chooseType. Its date differs from the 29 February used below, which
// shows whether the day or just the time was taken from it.
const QDateTime now(QDate(2024, 3, 9), QTime(14, 7));

// Two cash accounts (one in dollars), cards of two banks, a RUB and a USD deposit, an archived card.
QList<AccountBalance> ledger() {
    // Shares its type, currency and bank with "alfa", so the flag alone can keep it out of the
    // menus.
    auto archived = account("old", "Старая", "card", "RUB", "Альфа");
    archived.account.archived = true;
    // "Сбер" comes before "Альфа" here, and the menus are expected to keep that order of banks
    // instead of sorting them alphabetically.
    return {account("cash", "Наличные", "cash", "RUB", std::nullopt, 50000),
            account("visa", "Виза", "card", "RUB", "Сбер", 120000),
            account("alfa", "Альфа-карта", "card", "RUB", "Альфа"),
            account("usd", "Доллары", "cash", "USD"),
            account("amex", "Амекс", "card", "USD", "Сбер"),
            account("dep", "Вклад", "deposit", "RUB", "Сбер"),
            account("depusd", "Вклад $", "deposit", "USD", "Альфа"),
            archived};
}

// The default argument is evaluated on each call, so every model starts from its own ledger. There
// is one category of each kind, which lets both an expense and an income be completed.
OperationFormModel modelOf(const QList<AccountBalance>& accounts = ledger()) {
    OperationFormModel model;
    model.setAccounts(accounts);
    model.setCategories({category("food", "expense"), category("salary", "income")});
    model.whenText = QStringLiteral("09.03.2024, 14:07");
    return model;
}

// Keeps the order of the list, so comparing the result checks sorting too.
QStringList ids(const QList<AccountBalance>& accounts) {
    QStringList result;
    for (const auto& balance : accounts)
        result.append(balance.account.id);
    return result;
}

TEST(OperationFormModelTest, MenusListCashFirstThenBanksInScreenOrderAndAccountsByNameThenCurrency) {
    // The input is out of order on purpose: cash comes after the cards, and two accounts share the
    // name "Карта" with the dollar one ahead of the euro one.
    const QList<AccountBalance> accounts{
        account("b2", "Карта", "card", "USD", "Сбер"), account("a1", "Альфа", "card", "RUB", "Тинькофф"),
        account("b1", "Карта", "card", "EUR", "Сбер"), account("c", "Кошелёк", "cash", "RUB"),
        account("b0", "Бизнес", "other", "RUB", "Сбер")};
    auto menus = placeMenus(accounts, {});
    EXPECT_EQ(menus.bankKeys, QStringList({"Наличные", "Сбер", "Тинькофф"}));
    EXPECT_TRUE(menus.accounts.isEmpty()) << "no accounts until a bank is chosen";

    menus = placeMenus(accounts, {QStringLiteral("Сбер"), QStringLiteral("b2")});
    // "Бизнес" sorts before "Карта", and the two equal names are decided by currency, EUR before
    // USD, which puts b1 ahead of b2.
    EXPECT_EQ(ids(menus.accounts), QStringList({"b0", "b1", "b2"}));
    EXPECT_EQ(menus.accountId, QStringLiteral("b2"));

    // A choice the menus do not offer is not shown.
    menus = placeMenus(accounts, {QStringLiteral("Сбер"), QStringLiteral("c")});
    // "c" exists but belongs to "Наличные", so under "Сбер" the choice is dropped instead of being
    // shown in the wrong menu.
    EXPECT_FALSE(menus.accountId);
    menus = placeMenus(accounts, {QStringLiteral("ВТБ"), std::nullopt});
    EXPECT_FALSE(menus.bankKey);
}

TEST(OperationFormModelTest, EligibilityFollowsTypeSourceAndDeposit) {
    auto model = modelOf();
    EXPECT_EQ(model.mainMenus().bankKeys, QStringList({"Наличные", "Сбер", "Альфа"}))
        << "archived accounts are never offered, deposits are for an expense";

    model.chooseType("transfer", now);
    model.chooseMainBank("Сбер");
    // The ledger has "visa" first, but the menu sorts by name, so "Амекс" precedes "Виза".
    EXPECT_EQ(ids(model.mainMenus().accounts), QStringList({"amex", "visa"})) << "no deposit as a source";
    EXPECT_TRUE(model.destinationMenus().bankKeys.isEmpty()) << "nothing before a source";
    EXPECT_FALSE(model.destinationError());

    model.chooseMainAccount("visa");
    EXPECT_EQ(model.destinationMenus().bankKeys, QStringList({"Наличные", "Сбер", "Альфа"}));
    model.chooseDestinationBank("Сбер");
    // Of the three accounts at "Сбер", "amex" is in dollars and "dep" is a deposit. The source
    // itself stays in the list; choosing it is answered with an error, not prevented by the menu.
    EXPECT_EQ(ids(model.destinationMenus().accounts), QStringList({"visa"})) << "only the source's currency";
    EXPECT_EQ(model.destinationError(), QStringLiteral("Выберите счёт зачисления"));
    model.chooseDestinationAccount("visa");
    EXPECT_EQ(model.destinationError(), QStringLiteral("Выберите другой счёт"));
    // Two things are wrong here, an empty amount and the same account twice. refusal() names the
    // amount first and moves on to "sameAccount" once the amount is filled in.
    EXPECT_EQ(model.refusal(), QStringLiteral("amount"));
    model.setAmountText("10");
    EXPECT_EQ(model.refusal(), QStringLiteral("sameAccount"));

    // A new source clears the destination account but keeps its bank.
    model.chooseDestinationBank("Наличные");
    model.chooseDestinationAccount("cash");
    // The source changes from roubles to dollars, so the rouble account "cash" no longer fits,
    // while its bank still has "usd" to offer.
    model.chooseMainAccount("amex");
    EXPECT_FALSE(model.destination.accountId);
    EXPECT_EQ(model.destination.bankKey, QStringLiteral("Наличные"));
    EXPECT_EQ(ids(model.destinationMenus().accounts), QStringList({"usd"}));
}

TEST(OperationFormModelTest, FundingWithCashSideNeedsAChoiceOnlyAmongSeveral) {
    // An empty expectedSide means that no side account can be worked out, and the same value
    // decides the expected refusal and the expected field error.
    struct Case {
        const char* name;
        QList<AccountBalance> cash;
        std::optional<QString> expectedSide;
    };
    const QList<Case> cases{
        {"one RUB cash account is used without a choice", {account("c1", "Кошелёк", "cash", "RUB")}, "c1"},
        {"none in the deposit's currency", {account("u", "Доллары", "cash", "USD")}, std::nullopt},
        {"several wait for a choice",
         {account("c2", "Сейф", "cash", "RUB"), account("c1", "Кошелёк", "cash", "RUB")},
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto accounts = test.cash;
        accounts.append(account("dep", "Вклад", "deposit", "RUB", "Сбер"));
        auto model = modelOf(accounts);
        model.setFunding(true);
        model.chooseDepositBank("Сбер");
        model.chooseDeposit("dep");
        // Amount and category are filled in so that the side account is the one thing left that
        // can cause a refusal.
        model.setAmountText("100");
        model.categoryId = "food";
        EXPECT_EQ(model.sideAccount() ? std::optional(model.sideAccount()->account.id) : std::nullopt,
                  test.expectedSide);
        EXPECT_EQ(model.refusal(), test.expectedSide ? std::nullopt : std::optional<QString>("account"));
        EXPECT_EQ(model.sideError().has_value(), !test.expectedSide.has_value());
    }

    auto model = modelOf({account("c2", "Сейф", "cash", "RUB"), account("c1", "Кошелёк", "cash", "RUB"),
                          account("dep", "Вклад", "deposit", "RUB", "Сбер")});
    model.setFunding(true);
    model.chooseDepositBank("Сбер");
    model.chooseDeposit("dep");
    // "Сейф" was added first, yet "Кошелёк" leads because the cash accounts are sorted by name as
    // well.
    EXPECT_EQ(ids(model.cashSideAccounts()), QStringList({"c1", "c2"}));
    model.chooseSideAccount("c2");
    EXPECT_EQ(model.sideAccount()->account.id, QStringLiteral("c2"));
    EXPECT_EQ(model.amountSuffix(), QStringLiteral("₽"));
}

TEST(OperationFormModelTest, FundingChoicesClearWhatDependsOnThem) {
    auto model = modelOf();
    model.setFunding(true);
    model.chooseDepositBank("Альфа");
    EXPECT_EQ(model.depositError(), QStringLiteral("Выберите счёт"));
    model.chooseDeposit("depusd");
    EXPECT_EQ(model.amountSuffix(), QStringLiteral("$"));
    model.setCashless(true);
    model.chooseSideBank("Сбер");
    // "Сбер" also has "visa" in roubles and the deposit "dep"; neither fits a dollar deposit paid
    // from a card.
    EXPECT_EQ(ids(model.sideMenus().accounts), QStringList({"amex"}))
        << "non-deposits in the deposit's currency";
    model.chooseSideAccount("amex");
    EXPECT_EQ(model.sideAccount()->account.id, QStringLiteral("amex"));

    model.chooseDeposit("dep");
    EXPECT_FALSE(model.side.accountId) << "another deposit clears the side account";
    model.chooseSideAccount("visa");
    // Choosing the deposit's bank clears two levels at once: the deposit, and the side account
    // that depended on it.
    model.chooseDepositBank("Сбер");
    EXPECT_FALSE(model.deposit.accountId);
    EXPECT_FALSE(model.side.accountId);
    model.chooseDeposit("dep");
    model.chooseSideAccount("visa");
    model.setCashless(false);
    EXPECT_EQ(model.side, PlaceChoice{}) << "switching the side kind clears the side";
    // The stored side choice is empty at this point. sideAccount() works the answer out by itself,
    // since "cash" is the single rouble cash account in the ledger.
    EXPECT_EQ(model.sideAccount()->account.id, QStringLiteral("cash"));
}

TEST(OperationFormModelTest, ChangingTheTypeKeepsTheDayAndClearsWhatNoLongerFits) {
    auto model = modelOf();
    Operation transfer;
    transfer.type = "transfer";
    transfer.accountId = "visa";
    transfer.toAccountId = "cash";
    transfer.amountMinor = 150050;
    transfer.happenedOn = "2024-02-29";
    model.fill(transfer, ledger());
    // The transfer has no happenedMinute, so the field shows a day without a time.
    EXPECT_TRUE(model.whenIsDateOnly());
    EXPECT_EQ(model.amountText, QStringLiteral("1 500,50"));
    model.setAmountText("");
    EXPECT_EQ(model.amountError(), QStringLiteral("Укажите сумму больше нуля"));
    model.setAmountText("1 500,50");
    // An operation holds account ids but no banks; fill() finds the bank of each place in the list
    // of accounts passed to it.
    EXPECT_EQ(model.main, (PlaceChoice{"Сбер", "visa"}));
    EXPECT_EQ(model.destination, (PlaceChoice{"Наличные", "cash"}));
    EXPECT_EQ(model.refusal(), std::nullopt);

    model.chooseType("transfer", now);
    EXPECT_EQ(model.destination.accountId, QStringLiteral("cash")) << "the same type changes nothing";

    model.chooseType("expense", now);
    // The day stays 29 February from the transfer, and 14:07 is added from the clock because an
    // expense needs a time.
    EXPECT_EQ(model.whenText, QStringLiteral("29.02.2024, 14:07"));
    EXPECT_FALSE(model.whenIsDateOnly());
    model.categoryId = "food";
    model.setFunding(true);
    model.chooseType("income", now);
    // "food" is an expense category and cannot stay with an income.
    EXPECT_FALSE(model.categoryId);
    EXPECT_TRUE(model.funding) << "funding stays between expense and income";
    model.chooseType("transfer", now);
    EXPECT_FALSE(model.funding);
    // Returning to a transfer does not bring back the old destination, and the time already in the
    // field stays there.
    EXPECT_EQ(model.destination, PlaceChoice{});
    EXPECT_EQ(model.whenText, QStringLiteral("29.02.2024, 14:07"));
}

TEST(OperationFormModelTest, FillingAFundingRestoresDepositAndSide) {
    auto model = modelOf();
    Operation topUp;
    topUp.type = "expense";
    topUp.accountId = "visa";
    topUp.depositId = "dep";
    topUp.categoryId = "food";
    topUp.amountMinor = 100;
    topUp.happenedOn = "2024-03-01";
    // Minutes are counted from midnight: 600 is 10 hours, shown below as 10:00.
    topUp.happenedMinute = 600;
    model.fill(topUp, ledger());
    // fill() derives both switches: a depositId means funding, and an accountId that is not a cash
    // account means cashless. That account becomes the side, not the main place.
    EXPECT_TRUE(model.funding);
    EXPECT_TRUE(model.cashless);
    EXPECT_EQ(model.deposit, (PlaceChoice{"Сбер", "dep"}));
    EXPECT_EQ(model.side, (PlaceChoice{"Сбер", "visa"}));
    EXPECT_EQ(model.whenText, QStringLiteral("01.03.2024, 10:00"));
    const auto draft = model.shownDraft();
    EXPECT_EQ(draft.account->id, QStringLiteral("visa"));
    EXPECT_EQ(draft.deposit->id, QStringLiteral("dep"));
    EXPECT_EQ(model.refusal(), std::nullopt);

    topUp.accountId = "cash";
    model.fill(topUp, ledger());
    EXPECT_FALSE(model.cashless);
    EXPECT_EQ(model.sideAccount()->account.id, QStringLiteral("cash"));
}

TEST(OperationFormModelTest, FieldErrorsAppearOnlyWhenThereIsSomethingToSay) {
    auto model = modelOf();
    EXPECT_FALSE(model.amountError()) << "untouched";
    // A minus sign before the number gives the same message as an emptied field.
    model.setAmountText("−5");
    EXPECT_EQ(model.amountError(), QStringLiteral("Укажите сумму больше нуля"));
    model.setAmountText("");
    EXPECT_EQ(model.amountError(), QStringLiteral("Укажите сумму больше нуля"));
    // Makes the amount untouched again, so the empty field of the next operation is not reported
    // before the user has typed.
    model.clearForNext("09.03.2024, 15:00");
    EXPECT_FALSE(model.amountError());

    EXPECT_FALSE(model.mainError());
    model.chooseMainBank("Сбер");
    // The missing account is reported once a bank is chosen; before that the field stays silent.
    EXPECT_EQ(model.mainError(), QStringLiteral("Выберите счёт"));
    model.chooseMainAccount("dep");
    EXPECT_FALSE(model.mainError()) << "a deposit is a place of an expense";
    EXPECT_EQ(model.categoryError(), QStringLiteral("Выберите категорию"));
    model.categoryId = "salary";
    EXPECT_EQ(model.categoryError(), QStringLiteral("Выберите категорию")) << "an income category";
    model.categoryId = "food";
    EXPECT_FALSE(model.categoryError());

    model.setCategories({});
    EXPECT_FALSE(model.categoryError()) << "the catalog hint says it instead";
    model.setAmountText("1");
    // Without categories the field shows no error, but the save is still refused. The amount is
    // set first because it would be reported ahead of the category.
    EXPECT_EQ(model.refusal(), QStringLiteral("category"));
}

} // namespace
} // namespace vovavev
