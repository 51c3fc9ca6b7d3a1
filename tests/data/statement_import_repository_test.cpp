/*
 * Checks how a batch of statement rows becomes stored operations, and what happens when one of
 * them cannot be stored. The helpers turn short literals into import rows for one card, and a
 * preview step keeps only the rows the ledger does not hold yet. What is left goes to the
 * repository in one call, which stores the whole batch or throws and leaves the ledger as it was.
 * The preview reads the ledger's current keys on each call, so its result depends on the imports
 * and deletions made before it. The card and category must exist before a row is built, because
 * each row carries their ids.
 */
#include "data/ledger_store.h"
#include "ledger_fixture.h"

namespace vovavev {
namespace {

using test::LedgerTest;

class StatementImportTest : public LedgerTest {
protected:
    void SetUp() override {
        card = addAccount(QStringLiteral("Карта")).id;
        food = addCategory(QStringLiteral("Еда")).id;
    }

    ImportedOperation row(int line, qint64 amount, const QString& description, const QString& fitid = {}) {
        OperationValues values = expense(card, food, amount);
        values.description = description;
        return {line, values, fitid};
    }

    // What the preview would offer from these file rows: the fresh ones.
    QList<ImportedOperation> fresh(const QList<ImportedOperation>& file) {
        ImportRows rows;
        for (const ImportedOperation& operation : file) {
            ImportRow r;
            r.happenedOn = operation.values.happenedOn;
            r.type = operation.values.type;
            r.amountMinor = operation.values.amountMinor;
            r.description = operation.values.description;
            r.fitid = operation.fitid;
            rows.append(r);
        }
        // The states come back in the order of the rows, so state i belongs to file[i]; skipping a
        // row while building the list would shift the choice.
        const QList<ImportRowState> states = importRowStates(rows, transactions.importContext(card).keys);
        QList<ImportedOperation> chosen;
        for (qsizetype i = 0; i < file.size(); ++i)
            if (states[i] == ImportRowState::fresh)
                chosen.append(file[i]);
        return chosen;
    }

    QString card, food;
};

TEST_F(StatementImportTest, OneRefusedRowWritesNothing) {
    const QList<ImportedOperation> rows = {row(2, 100, "Хлеб"), row(3, 1'000'000'000'000'001, "Много"),
                                           row(4, 200, "Сыр")};
    try {
        transactions.importOperations(rows);
        FAIL() << "the row above the cap was stored";
    } catch (const OperationSaveException& e) {
        EXPECT_EQ(e.message(), "Строка 3: Слишком большая сумма");
    }
    EXPECT_TRUE(transactions.listLive().isEmpty());

    // Only the type changes here, so the row still carries the category of an expense.
    ImportedOperation transfer = row(5, 100, "Перевод");
    transfer.values.type = "transfer";
    EXPECT_THROW(transactions.importOperations({row(2, 100, "Хлеб"), transfer}), OperationSaveException);
    ImportedOperation tooLong = row(6, 100, QString(201, u'я'));
    EXPECT_THROW(transactions.importOperations({tooLong}), OperationSaveException);
    EXPECT_TRUE(transactions.listLive().isEmpty());

    // The two good rows of the refused batch now go in, so the refusal left nothing behind that
    // blocks them.
    EXPECT_EQ(transactions.importOperations({rows[0], rows[2]}), 2);
    const QList<Operation> stored = transactions.listLive();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].categoryId, food);
    EXPECT_EQ(stored[0].happenedMinute, 600);
}

TEST_F(StatementImportTest, TheSameFileTwiceAddsNothingTheSecondTime) {
    const QList<ImportedOperation> file = {row(2, 350, "Кофе"), row(3, 350, "Кофе"),
                                           row(4, 999, "Такси", "F-1"), row(5, 1, "Без ключа")};
    EXPECT_EQ(transactions.importOperations(fresh(file)), 4);
    EXPECT_TRUE(fresh(file).isEmpty());
    EXPECT_EQ(transactions.listLive().size(), 4);

    // The bank's id alone is enough, even when the bank changed the text; a deleted operation no longer
    // holds its id.
    QList<ImportedOperation> renamed = {row(4, 999, "ТАКСИ МОСКВА", "F-1")};
    EXPECT_TRUE(fresh(renamed).isEmpty());
    for (const Operation& operation : transactions.listLive())
        if (operation.description == "Такси")
            transactions.softDelete(operation.id);
    EXPECT_EQ(fresh(renamed).size(), 1);
}

// A statement of two accounts: the transfer between them stored as one, and an opening amount set in
// the same transaction as the rows, or nothing at all when a row is refused.
TEST_F(StatementImportTest, TransfersAndOpeningAmountsGoInWithTheRows) {
    const QString cash = addAccount(QStringLiteral("Кошелёк"), QStringLiteral("cash")).id;
    const QString dollars =
        addAccount(QStringLiteral("Доллары"), QStringLiteral("card"), QStringLiteral("USD")).id;
    // The row names both accounts itself, so one line of the file is enough for the whole
    // transfer.
    ImportedOperation withdrawal{7, transfer(card, cash, 50000, QStringLiteral("2024-01-03")), {}};
    withdrawal.values.description = QStringLiteral("Банкомат");
    withdrawal.values.happenedMinute = 0; // what the page gives every row; a transfer keeps none
    const QList<ImportedOpening> openings = {{card, 1000000}, {cash, -2550}};

    // A transfer into another currency, or one to no account, is refused with its line, and the opening
    // amounts stay as they were.
    ImportedOperation abroad{9, transfer(card, dollars, 100), {}};
    ImportedOperation nowhere{10, transfer(card, cash, 100), {}};
    nowhere.values.toAccountId.reset();
    // The good withdrawal goes first in each batch and the opening amounts are passed along, so
    // both would show below if either were written before the bad row was found.
    for (const auto& [bad, message] : {std::pair{abroad, "Строка 9: "}, std::pair{nowhere, "Строка 10: "}}) {
        try {
            transactions.importOperations({withdrawal, bad}, openings);
            FAIL() << "a bad transfer was stored";
        } catch (const OperationSaveException& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(message))) << e.message().toStdString();
        }
        EXPECT_TRUE(transactions.listLive().isEmpty());
        EXPECT_EQ(accounts.find(card)->openingMinor, 0);
    }
    // An opening amount above the cap refuses the batch just as a row does, although the
    // withdrawal itself is valid.
    EXPECT_THROW(transactions.importOperations({withdrawal}, {{card, 1'000'000'000'000'001}}),
                 OperationSaveException);
    EXPECT_TRUE(transactions.listLive().isEmpty());

    // The result counts operations only: one expense and one transfer make 2, and the two opening
    // amounts add nothing to it.
    EXPECT_EQ(transactions.importOperations({row(2, 25075, QStringLiteral("Кафе")), withdrawal}, openings),
              2);
    // The opening amount is stored as given, not adjusted by the rows: it stays 1000000 although
    // 25075 and 50000 leave the card in the same batch.
    EXPECT_EQ(accounts.find(card)->openingMinor, 1000000);
    EXPECT_EQ(accounts.find(cash)->openingMinor, -2550);
    const QList<Operation> stored = transactions.listLive();
    ASSERT_EQ(stored.size(), 2);
    // The two operations fall on different days, so the transfer is found by its type and not by
    // its place in the list.
    const Operation& moved = stored[0].type == "transfer" ? stored[0] : stored[1];
    EXPECT_EQ(moved.accountId, card);
    EXPECT_EQ(moved.toAccountId, cash);
    EXPECT_EQ(moved.amountMinor, 50000);
    EXPECT_EQ(moved.happenedOn, "2024-01-03");
    EXPECT_EQ(moved.categoryId, std::nullopt);
    EXPECT_EQ(moved.happenedMinute, std::nullopt);
    EXPECT_EQ(moved.description, "Банкомат");
}

TEST_F(StatementImportTest, TheLedgerStoreSeesTheImport) {
    auto ledger = std::make_shared<LedgerStore>(db);
    TransactionsRepository withStore(db, ledger);
    // Reading the store while the ledger is empty matters: the later counts then show that it
    // follows the writes and does not keep its first view.
    EXPECT_EQ(ledger->snapshot()->size(), 0);
    QList<ImportedOperation> many;
    for (int i = 0; i < 300; ++i)
        many.append(row(i + 2, 100 + i, QStringLiteral("Строка %1").arg(i)));
    withStore.importOperations(many.mid(0, 3));
    EXPECT_EQ(ledger->snapshot()->size(), 3);
    // The first 3 rows are in already, so this call adds the other 297 and the store must reach
    // 300 without being rebuilt.
    withStore.importOperations(many.mid(3));
    EXPECT_EQ(ledger->snapshot()->size(), 300);
}

} // namespace
} // namespace vovavev
