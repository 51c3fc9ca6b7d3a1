/*
 * Drives the operations store through saves, edits, voids, soft deletes and listing, against a
 * SQLite database filled afresh for each test. Operations are written through `transactions` and
 * then checked twice over: the returned Operation shows what callers see, while storedOperation()
 * shows the columns that were kept. Where a state can't be reached through the store, such as a
 * missing account row, the test writes through `db` directly, switching foreign keys off around
 * the write if it would break a reference. Time comes from temp.clock(), which moves only when a
 * test sets it, so steps that must be told apart by their timestamps need a clock change between
 * them.
 */
#include "ledger_fixture.h"

namespace vovavev {
namespace {

using test::LedgerTest;

class TransactionsRepositoryTest : public LedgerTest {
protected:
    // The base SetUp isn't called from here, so whatever cashId() and the add helpers rely on has
    // to be ready once the fixture is constructed.
    void SetUp() override {
        cash = cashId();
        card = addAccount(QStringLiteral("Карта")).id;
        // The one account here in another currency, which the cross-currency refusals need. The
        // deposit below shares the currency of the card, as a top-up from one to the other has to
        // succeed.
        dollars = addAccount(QStringLiteral("Доллары"), QStringLiteral("card"), QStringLiteral("USD")).id;
        deposit = addAccount(QStringLiteral("Вклад"), QStringLiteral("deposit")).id;
        food = addCategory(QStringLiteral("Еда")).id;
        salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income")).id;
    }

    // Ids only. GoogleTest builds a new fixture object for each test, so nothing carries over from
    // one test to the next.
    QString cash, card, dollars, deposit, food, salary;
};

// Each case breaks one rule and is otherwise meant to be savable, so the message tells which check
// refused it. When adding a case, keep its other fields valid, or an earlier check may answer
// instead.
TEST_F(TransactionsRepositoryTest, RefusedSavesRaiseTheMessageAndWriteNothing) {
    const QString archived = addAccount(QStringLiteral("Старая")).id;
    accounts.setArchived(archived, true);
    const QString gone = addCategory(QStringLiteral("Удалённая")).id;
    // Marks the category as deleted but leaves its row in place, so the id still exists and a
    // plain existence check would accept it.
    db.update(db.categories()).set({.deletedAt = db.nowUtc()}).where(db.categories().id == gone).run();

    OperationValues withBadMinute = expense(cash, food, 100);
    // Minutes of a day run from 0 to 1439, so 24 * 60 = 1440 is the first one out of range.
    withBadMinute.happenedMinute = 1440;
    OperationValues topUpInDollars = expense(dollars, food, 100);
    // A deposit id on an expense makes it a top-up. The account is in dollars and the deposit is
    // not, which is the only thing wrong with it.
    topUpInDollars.depositId = deposit;
    OperationValues transferWithDeposit = transfer(cash, card, 100);
    transferWithDeposit.depositId = deposit;

    OperationValues longDescription = expense(cash, food, 100);
    // One character past the limit of 200.
    longDescription.description = QString(201, u'я');

    struct Case {
        const char* what;
        OperationValues values;
        QString message;
    };
    // The message depends on the kind of operation as well as on the mistake: a day missing from
    // the calendar is answered with the time message for an expense, but with the amount message
    // for a transfer.
    const std::vector<Case> cases = {
        {"zero amount", expense(cash, food, 0), QStringLiteral("Укажите сумму больше нуля")},
        {"amount above the cap", expense(cash, food, 1'000'000'000'000'001),
         QStringLiteral("Слишком большая сумма")},
        {"description over 200 characters", longDescription,
         QStringLiteral("Описание не длиннее 200 символов")},
        {"archived account", expense(archived, food, 100), QStringLiteral("Выберите счёт")},
        {"unknown account", expense(QStringLiteral("nope"), food, 100), QStringLiteral("Выберите счёт")},
        {"category deleted after the form loaded", expense(cash, gone, 100),
         QStringLiteral("Выберите категорию")},
        {"income category on an expense", expense(cash, salary, 100), QStringLiteral("Выберите категорию")},
        {"minute out of the day", withBadMinute, QStringLiteral("Укажите время")},
        {"30 February", expense(cash, food, 100, QStringLiteral("2024-02-30")),
         QStringLiteral("Укажите время")},
        {"transfer across currencies", transfer(cash, dollars, 100),
         QStringLiteral("Перевод только в одной валюте")},
        {"transfer to itself", transfer(cash, cash, 100), QStringLiteral("Выберите другой счёт")},
        {"transfer to a deposit", transfer(cash, deposit, 100), QStringLiteral("Выберите счёт зачисления")},
        {"transfer on a day that does not exist", transfer(cash, card, 100, QStringLiteral("2023-02-29")),
         QStringLiteral("Укажите сумму больше нуля")},
        {"transfer naming a deposit", transferWithDeposit, QStringLiteral("Выберите счёт")},
        {"top-up across currencies", topUpInDollars,
         QStringLiteral("Пополнение и снятие только в одной валюте")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            transactions.create(c.values);
            // Records a failure without throwing, so the catch below doesn't swallow it and the
            // remaining cases still run.
            ADD_FAILURE() << "saved";
        } catch (const OperationSaveException& refusal) {
            EXPECT_EQ(refusal.message(), c.message);
        }
        // Checked inside the loop, so a refusal that left a row behind is reported under the trace
        // of its own case.
        EXPECT_EQ(rowCount(db.transactions()), 0);
    }
}

// Covers two kinds of refused edit: values that break a rule, and a target that has been
// soft-deleted.
TEST_F(TransactionsRepositoryTest, RefusedEditLeavesTheStoredRowAsItWas) {
    const Operation saved = transactions.create(expense(cash, food, 500));
    const TransactionRow before = storedOperation(saved.id);
    // Without this step a refused edit that still touched updatedAt would write the same time
    // again, and the comparison of whole rows would miss it.
    temp.clock().set(temp.clock().now().addSecs(60));

    EXPECT_THROW(transactions.update(saved.id, expense(cash, salary, 700)), OperationSaveException);
    EXPECT_EQ(storedOperation(saved.id), before);

    transactions.softDelete(saved.id);
    try {
        transactions.update(saved.id, expense(cash, food, 700));
        ADD_FAILURE() << "saved";
    } catch (const OperationSaveException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Не удалось открыть список"));
    }
    // The row can still be read after the soft delete. Only the amount is compared, because the
    // delete itself marks the row and `before` no longer describes it.
    EXPECT_EQ(storedOperation(saved.id).amountMinor, 500);
}

// Fields that don't belong to the kind are dropped silently instead of being refused. A transfer
// loses its category and minute, and an expense loses its target account, even when it is a
// top-up.
TEST_F(TransactionsRepositoryTest, SavesKeepOnlyWhatFitsTheKind) {
    OperationValues move = transfer(cash, card, 300);
    move.categoryId = food;
    move.happenedMinute = 600;
    move.description = QStringLiteral("  в копилку  ");
    const Operation moved = transactions.create(move);
    const TransactionRow movedRow = storedOperation(moved.id);
    EXPECT_EQ(movedRow.categoryId, std::nullopt);
    EXPECT_EQ(movedRow.happenedMinute, std::nullopt);
    EXPECT_EQ(movedRow.toAccountId, card);
    EXPECT_EQ(movedRow.description, QStringLiteral("в копилку"));
    EXPECT_EQ(moved.toAccountName, QStringLiteral("Карта"));
    EXPECT_EQ(moved.categoryName, QString());

    OperationValues spend = expense(cash, food, 200);
    spend.toAccountId = card;
    const TransactionRow spentRow = storedOperation(transactions.create(spend).id);
    EXPECT_EQ(spentRow.toAccountId, std::nullopt);
    // The minute stays on an expense, while the transfer above lost the one it was given.
    EXPECT_EQ(spentRow.happenedMinute, 600);

    // A top-up is stored as an expense that keeps both its deposit and its category.
    OperationValues topUp = expense(card, food, 1000);
    topUp.depositId = deposit;
    topUp.toAccountId = cash;
    const Operation toppedUp = transactions.create(topUp);
    const TransactionRow topUpRow = storedOperation(toppedUp.id);
    EXPECT_EQ(topUpRow.depositId, deposit);
    EXPECT_EQ(topUpRow.toAccountId, std::nullopt);
    EXPECT_EQ(topUpRow.categoryId, food);
    EXPECT_EQ(toppedUp.depositName, QStringLiteral("Вклад"));

    // The returned record is what listing reads back.
    EXPECT_EQ(transactions.find(moved.id), moved);
    EXPECT_EQ(transactions.find(toppedUp.id), toppedUp);
}

// Uses three moments 60 seconds apart: creation at T, voiding at T+60 and the edit at T+120. Each
// timestamp column can then be traced to the step that wrote it.
TEST_F(TransactionsRepositoryTest, EditsKeepVoidedStateRuleLinkAndCreation) {
    const Operation saved = transactions.create(expense(cash, food, 500));
    const QDateTime created = temp.clock().now().toUTC();
    // A rule-made operation carries the rule's id; an edit must not drop it.
    const QString rule = db.newId();
    db.connection().exec("PRAGMA foreign_keys = OFF");
    db.update(db.transactions()).set({.recurringRuleId = rule}).where(db.transactions().id == saved.id).run();
    db.connection().exec("PRAGMA foreign_keys = ON");

    temp.clock().set(temp.clock().now().addSecs(60));
    transactions.setVoided(saved.id, true);
    const QDateTime voided = temp.clock().now().toUTC();

    temp.clock().set(temp.clock().now().addSecs(60));
    const Operation edited =
        transactions.update(saved.id, expense(card, food, 900, QStringLiteral("2024-04-30"), 30));
    TransactionRow row = storedOperation(saved.id);
    EXPECT_EQ(row.voidedAt, voided);
    EXPECT_EQ(row.recurringRuleId, rule);
    EXPECT_EQ(row.createdAt, created);
    // Only updatedAt moves to T+120; createdAt stays at T and voidedAt at T+60.
    EXPECT_EQ(row.updatedAt, temp.clock().now().toUTC());
    EXPECT_EQ(row.amountMinor, 900);
    EXPECT_EQ(row.accountId, card);
    EXPECT_EQ(edited.voidedAt, voided);
    EXPECT_EQ(edited.createdAt, created);

    // Lifting the void clears voidedAt alone: the rule link and the edited amount of 900 stay.
    transactions.setVoided(saved.id, false);
    row = storedOperation(saved.id);
    EXPECT_EQ(row.voidedAt, std::nullopt);
    EXPECT_EQ(row.recurringRuleId, rule);
    EXPECT_EQ(row.amountMinor, 900);
}

// Later days come first, and within a day later minutes come first: on 30 April, minute 1200
// precedes minute 60. The transfer has no stored minute and follows breakfast, although it was
// created a minute later.
TEST_F(TransactionsRepositoryTest, ListsLiveOperationsInDisplayOrderWithTheirNames) {
    const Operation breakfast =
        transactions.create(expense(cash, food, 100, QStringLiteral("2024-05-01"), 540));
    temp.clock().set(temp.clock().now().addSecs(60));
    const Operation move = transactions.create(transfer(cash, card, 50));
    const Operation older = transactions.create(expense(card, food, 70, QStringLiteral("2024-04-30"), 1200));
    const Operation voided = transactions.create(expense(card, food, 80, QStringLiteral("2024-04-30"), 60));
    transactions.setVoided(voided.id, true);
    // Has the latest day of all, so it would head the list if soft-deleted operations were let
    // through.
    const Operation deleted = transactions.create(expense(card, food, 90, QStringLiteral("2024-05-02"), 60));
    transactions.softDelete(deleted.id);

    // Names come from soft-deleted rows too.
    db.update(db.accounts()).set({.deletedAt = db.nowUtc()}).where(db.accounts().id == card).run();
    db.update(db.categories()).set({.deletedAt = db.nowUtc()}).where(db.categories().id == food).run();

    const QList<Operation> listed = transactions.listLive();
    QStringList ids;
    for (const Operation& op : listed)
        ids.append(op.id);
    EXPECT_EQ(ids, (QStringList{breakfast.id, move.id, older.id, voided.id}));
    EXPECT_EQ(listed[1].toAccountName, QStringLiteral("Карта"));
    EXPECT_EQ(listed[2].accountName, QStringLiteral("Карта"));
    EXPECT_EQ(listed[2].categoryName, QStringLiteral("Еда"));
    EXPECT_TRUE(listed[3].isVoided());
    EXPECT_EQ(transactions.find(deleted.id), std::nullopt);
}

TEST_F(TransactionsRepositoryTest, CurrencyFallsBackToTheDepositThenToRoubles) {
    // Rows as restore or sync could leave them: the account rows are gone.
    const auto insertOrphan = [&](const QString& id, std::optional<QString> depositId) {
        // The account "gone" has no row, so enforcement is lifted for this one insert and restored
        // right after it. The insert bypasses the store because create() refuses an unknown
        // account.
        db.connection().exec("PRAGMA foreign_keys = OFF");
        db.insert(db.transactions(), {.id = id,
                                      .type = QStringLiteral("expense"),
                                      .accountId = QStringLiteral("gone"),
                                      .depositId = depositId,
                                      .categoryId = food,
                                      .amountMinor = 10,
                                      .happenedOn = QStringLiteral("2024-05-01"),
                                      .happenedMinute = qint64(0),
                                      .createdAt = db.nowUtc(),
                                      .updatedAt = db.nowUtc()});
        db.connection().exec("PRAGMA foreign_keys = ON");
    };
    // The deposit has to be in something other than roubles, or the deposit's currency and the
    // final fallback would give the same answer.
    const QString euros =
        addAccount(QStringLiteral("Евровклад"), QStringLiteral("deposit"), QStringLiteral("EUR")).id;
    insertOrphan(QStringLiteral("a"), euros);
    insertOrphan(QStringLiteral("b"), std::nullopt);

    const Operation viaDeposit = *transactions.find(QStringLiteral("a"));
    EXPECT_EQ(viaDeposit.accountName, QString());
    EXPECT_EQ(viaDeposit.currencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(transactions.find(QStringLiteral("b"))->currencyCode, QStringLiteral("RUB"));
}

// Neither call throws for an unknown id, and the one live operation is left unvoided.
TEST_F(TransactionsRepositoryTest, VoidAndDeleteOfUnknownIdsChangeNothing) {
    transactions.create(expense(cash, food, 100));
    transactions.setVoided(QStringLiteral("nope"), true);
    transactions.softDelete(QStringLiteral("nope"));
    // ASSERT rather than EXPECT, because first() on an empty list is not allowed.
    ASSERT_EQ(transactions.listLive().size(), 1);
    EXPECT_FALSE(transactions.listLive().first().isVoided());
}

} // namespace
} // namespace vovavev
