/*
 * Exercises planned payments against the ledger fixture's database. A payment is a schedule;
 * linesFor turns it into lines for one day, and complete makes a real operation for such a line
 * plus a mark that ties payment, day and operation together. The line's done state rests on that
 * mark, so the cases follow what happens to the mark when the operation is voided, deleted,
 * refused or undone. Labels, ordering and the paged month view are checked at the end.
 */
#include "data/plan_payments_repository.h"
#include "ledger_fixture.h"

#include <stdexcept>

namespace vovavev {
namespace {

class PlanPaymentsRepositoryTest : public test::LedgerTest {
protected:
    void SetUp() override {
        card = addAccount(QStringLiteral("Карта")).id;
        rent = addCategory(QStringLiteral("Аренда")).id;
        salary = addCategory(QStringLiteral("Зарплата"), QStringLiteral("income")).id;
    }

    // A valid payment that falls on the fixture's day, the 5th. The comment is padded with spaces
    // so that trimming shows in the results. Tests change one field at a time from here.
    PlanPaymentValues monthly(const QString& title = QStringLiteral("Аренда"),
                              std::optional<qint64> amount = 3000000) {
        return {.accountId = card,
                .amountMinor = amount,
                .categoryId = rent,
                .comment = QStringLiteral(" за квартиру "),
                .dayOfMonth = 5,
                .schedule = QStringLiteral("monthly"),
                .startOn = QStringLiteral("2024-01-01"),
                .title = title,
                .type = QStringLiteral("expense")};
    }

    // Removal only sets deletedAt, so the rows stay in the table and must be filtered out here.
    std::vector<PlanPaymentMarkRow> liveMarks() {
        const PlanPaymentMarks& m = db.planPaymentMarks();
        return db.select(m).where(m.deletedAt.isNull()).all();
    }
    qint64 liveOperations() {
        const Transactions& t = db.transactions();
        return db.select(t).where(t.deletedAt.isNull()).count();
    }
    // Gives just the first line of the day, so it suits tests with a single payment. An empty day
    // becomes nullopt.
    std::optional<PlanPaymentLine> lineOn(const QString& onDay) {
        const QList<PlanPaymentLine> lines = payments.linesFor(onDay);
        return lines.isEmpty() ? std::nullopt : std::optional(lines.first());
    }

    // Returns the text of the exception, which names the refused field, or an empty string if
    // nothing was thrown. Exceptions that are not invalid_argument pass through and fail the test.
    template <typename Fn> static std::string refusal(Fn fn) {
        try {
            fn();
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return {};
    }

    PlanPaymentsRepository payments{db};
    QString card, rent, salary;
    const QString day = QStringLiteral("2024-03-05");
};

TEST_F(PlanPaymentsRepositoryTest, InsertFindAndLines) {
    const QString id = payments.insert(monthly(QStringLiteral("  Аренда "), std::nullopt));
    const std::optional<PlanPayment> found = payments.find(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QStringLiteral("Аренда"));
    EXPECT_EQ(found->comment, QStringLiteral("за квартиру"));
    EXPECT_EQ(found->amountMinor, std::nullopt);
    EXPECT_EQ(found->when.dayOfMonth, 5);

    const std::optional<PlanPaymentLine> line = lineOn(day);
    ASSERT_TRUE(line);
    // The label is the name of the account's bank, not of the account itself. A payment without an
    // amount gives a line without one.
    EXPECT_EQ(*line, (PlanPaymentLine{id, day, "Аренда", "за квартиру", "Банк", "RUB", std::nullopt, false}));
    EXPECT_EQ(lineOn(QStringLiteral("2024-03-06")), std::nullopt);
}

TEST_F(PlanPaymentsRepositoryTest, InvalidValuesAreRefusedByField) {
    const QString deposit = addAccount(QStringLiteral("Вклад"), QStringLiteral("deposit")).id;
    const QString archived = addAccount(QStringLiteral("Старая")).id;
    accounts.setArchived(archived, true);
    const QString oldCategory = addCategory(QStringLiteral("Старое")).id;
    categories.setArchived(oldCategory, true);

    // Each case starts from a fresh valid copy, so the refusal can be blamed on the one change
    // made to it.
    const auto with = [&](auto change) {
        PlanPaymentValues values = monthly();
        change(values);
        return values;
    };
    struct Case {
        PlanPaymentValues values;
        const char* field;
    };
    // The category named salary is of the income kind, so it does not fit an expense. The end day
    // 2023-12-31 lies one day before the start. Switching to daily while the day of the month is
    // still set is refused under the schedule field.
    const Case cases[] = {
        {with([](auto& v) { v.title = QStringLiteral(" "); }), "title"},
        {with([](auto& v) { v.comment = QString(201, 'x'); }), "comment"},
        {with([](auto& v) { v.type = QStringLiteral("transfer"); }), "type"},
        {with([](auto& v) { v.amountMinor = 0; }), "amountMinor"},
        {with([](auto& v) { v.startOn = QStringLiteral("2024-13-01"); }), "startOn"},
        {with([](auto& v) { v.schedule = QStringLiteral("hourly"); }), "schedule"},
        {with([](auto& v) { v.endOn = QStringLiteral("2023-12-31"); }), "endOn"},
        {with([](auto& v) {
             // The day of the month is cleared too, which leaves the missing weekdays as the error
             // to report.
             v.schedule = QStringLiteral("weekly");
             v.dayOfMonth.reset();
         }),
         "weekdays"},
        {with([](auto& v) { v.dayOfMonth = 31; }), "dayOfMonth"},
        {with([](auto& v) { v.schedule = QStringLiteral("daily"); }), "schedule"},
        {with([&](auto& v) { v.accountId = deposit; }), "accountId"},
        {with([&](auto& v) { v.accountId = archived; }), "accountId"},
        {with([&](auto& v) { v.accountId = QStringLiteral("missing"); }), "accountId"},
        {with([&](auto& v) { v.categoryId = salary; }), "categoryId"},
        {with([&](auto& v) { v.categoryId = oldCategory; }), "categoryId"},
    };
    // A refused insert must leave the table empty; a row left by one case would also show up in
    // the ones after it.
    for (const Case& c : cases) {
        EXPECT_EQ(refusal([&] { payments.insert(c.values); }), c.field) << c.field;
        EXPECT_EQ(rowCount(db.planPayments()), 0) << c.field;
    }
    // The same cases must be refused for an existing payment. The first of them would blank the
    // title, so the unchanged title afterwards shows that no update got through.
    const QString id = payments.insert(monthly());
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { payments.update(id, c.values); }), c.field) << c.field;
    EXPECT_EQ(payments.find(id)->title, QStringLiteral("Аренда"));
}

TEST_F(PlanPaymentsRepositoryTest, CompletingTwiceMakesOneOperation) {
    // The operation takes its time of day from this clock: 14:35 is 14 * 60 + 35 = 875 minutes.
    temp.clock().set(QDateTime(QDate(2024, 3, 5), QTime(14, 35), Qt::LocalTime));
    const QString id = payments.insert(monthly());
    const std::optional<QString> first = payments.complete(id, day, 2990000);
    ASSERT_TRUE(first);
    // The second call returns the id of the existing operation and ignores its new amount of 1.
    EXPECT_EQ(payments.complete(id, day, 1), first);
    EXPECT_EQ(liveOperations(), 1);

    const TransactionRow made = storedOperation(*first);
    EXPECT_EQ(made.type, QStringLiteral("expense"));
    EXPECT_EQ(made.accountId, card);
    EXPECT_EQ(made.categoryId, rent);
    EXPECT_EQ(made.amountMinor, 2990000);
    // The operation is described by the payment's trimmed comment, not by its title.
    EXPECT_EQ(made.description, QStringLiteral("за квартиру"));
    EXPECT_EQ(made.happenedOn, day);
    EXPECT_EQ(made.happenedMinute, 14 * 60 + 35);
    ASSERT_EQ(liveMarks().size(), 1u);
    // The mark keeps the amount really paid, 2990000, and not the planned 3000000.
    EXPECT_EQ(liveMarks().front().amountMinor, 2990000);
    EXPECT_TRUE(lineOn(day)->done);

    // Voiding the operation leaves the payment done.
    transactions.setVoided(*first, true);
    EXPECT_TRUE(lineOn(day)->done);
}

TEST_F(PlanPaymentsRepositoryTest, DeletedOperationOpensThePaymentAgain) {
    const QString id = payments.insert(monthly());
    const QString first = *payments.complete(id, day, 100);
    transactions.softDelete(first);

    // This call loads the day, so it has to come before the look at the marks.
    EXPECT_FALSE(lineOn(day)->done);
    EXPECT_TRUE(liveMarks().empty()); // the stale mark is dropped on loading

    const std::optional<QString> second = payments.complete(id, day, 200);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, first);
    // The first operation is still stored but soft-deleted, so the second is the one counted.
    EXPECT_EQ(liveOperations(), 1);

    // complete drops a stale mark by itself too, without a load in between.
    transactions.softDelete(*second);
    const std::optional<QString> third = payments.complete(id, day, 300);
    EXPECT_NE(third, second);
    EXPECT_EQ(liveMarks().size(), 1u);
}

TEST_F(PlanPaymentsRepositoryTest, RefusedOperationLeavesNoMark) {
    const QString id = payments.insert(monthly());
    categories.setArchived(rent, true);
    // The category was archived after the payment was created, so the payment exists but its
    // operation is refused. Neither table may keep a row, otherwise the day would look paid
    // without an operation.
    EXPECT_THROW(payments.complete(id, day, 100), OperationSaveException);
    EXPECT_EQ(rowCount(db.planPaymentMarks()), 0);
    EXPECT_EQ(rowCount(db.transactions()), 0);
    EXPECT_FALSE(lineOn(day)->done);

    // Bad input is refused by field name, while an unknown payment is no error and gives nullopt.
    EXPECT_EQ(refusal([&] { payments.complete(id, day, 0); }), "amountMinor");
    EXPECT_EQ(refusal([&] { payments.complete(id, QStringLiteral("2024-02-30"), 100); }), "day");
    EXPECT_EQ(payments.complete(QStringLiteral("missing"), day, 100), std::nullopt);
    EXPECT_EQ(rowCount(db.planPaymentMarks()), 0);
}

TEST_F(PlanPaymentsRepositoryTest, UndoRemovesOperationAndMark) {
    const QString id = payments.insert(monthly());
    const QString operation = *payments.complete(id, day, 100);
    payments.uncomplete(id, day);
    // Undo soft-deletes the operation: its row can still be read, with deletedAt set.
    EXPECT_TRUE(storedOperation(operation).deletedAt.has_value());
    EXPECT_TRUE(liveMarks().empty());
    EXPECT_FALSE(lineOn(day)->done);

    // A mark without an operation: only the mark goes.
    const QString other = addCategory(QStringLiteral("Прочее")).id;
    // An unrelated operation on the same day and account. Undo must go by the mark's link and not
    // by a matching day, so this one has to survive.
    transactions.create(expense(card, other, 500, day));
    // A blank operation id is stored as null, which gives a mark with no operation behind it.
    payments.saveMark(id, day, 100, QStringLiteral("   "));
    ASSERT_EQ(liveMarks().size(), 1u);
    EXPECT_EQ(liveMarks().front().transactionId, std::nullopt);
    payments.uncomplete(id, day);
    EXPECT_TRUE(liveMarks().empty());
    EXPECT_EQ(liveOperations(), 1);
}

TEST_F(PlanPaymentsRepositoryTest, DeleteKeepsMadeOperations) {
    const QString id = payments.insert(monthly());
    const QString operation = *payments.complete(id, day, 100);
    // Deleting the payment takes its marks and lines away, but the money was spent, so the
    // operation stays live.
    payments.softDelete(id);
    EXPECT_EQ(payments.find(id), std::nullopt);
    EXPECT_TRUE(liveMarks().empty());
    EXPECT_EQ(lineOn(day), std::nullopt);
    EXPECT_FALSE(storedOperation(operation).deletedAt.has_value());
}

TEST_F(PlanPaymentsRepositoryTest, AccountLabels) {
    // This account gets its own bank, whose name is then made blank, so the label has to fall back
    // to the word for cash.
    const QString spaces = addAccount(QStringLiteral("Счёт")).id;
    const QString bankId = accounts.addBank(QStringLiteral("Другой")).id;
    db.update(db.accounts()).set({.bankId = bankId}).where(db.accounts().id == spaces).run();
    // Blank to the eye (the table itself refuses plain spaces).
    db.update(db.banks()).set({.name = QStringLiteral("\u00a0\t")}).where(db.banks().id == bankId).run();
    PlanPaymentValues values = monthly(QStringLiteral("Б"));
    values.accountId = spaces;
    payments.insert(values);
    values = monthly(QStringLiteral("В"));
    values.accountId = cashId();
    payments.insert(values);
    // Inserted after the other two yet expected first, since lines are ordered by title.
    payments.insert(monthly(QStringLiteral("А")));

    // An account deleted after the payment was made: "Наличные" in roubles.
    const QString dollars =
        addAccount(QStringLiteral("Доллары"), QStringLiteral("card"), QStringLiteral("USD")).id;
    values = monthly(QStringLiteral("Г"));
    values.accountId = dollars;
    payments.insert(values);
    // Index 3 is the last of the four titles. The dollar currency is confirmed before the
    // deletion, so the later RUB can only come from the fallback.
    ASSERT_EQ(payments.linesFor(day).value(3).currencyCode, QStringLiteral("USD"));
    ASSERT_EQ(accounts.deleteForever(dollars), AccountDeleteResult::deleted);

    QStringList labels;
    for (const PlanPaymentLine& line : payments.linesFor(day))
        labels.append(line.title + ":" + line.accountLabel + ":" + line.currencyCode);
    EXPECT_EQ(labels, (QStringList{"А:Банк:RUB", "Б:Наличные:RUB", "В:Наличные:RUB", "Г:Наличные:RUB"}));
}

TEST_F(PlanPaymentsRepositoryTest, PageForMonth) {
    PlanPaymentValues daily = monthly(QStringLiteral("Кофе"));
    daily.schedule = QStringLiteral("daily");
    // A daily schedule must not carry a day of the month; insert would refuse it.
    daily.dayOfMonth.reset();
    payments.insert(daily);
    payments.insert(monthly());
    const QString id = payments.insert(monthly(QStringLiteral("Свет")));
    payments.complete(id, day, 100);

    // Page 1 is asked for, but the 31 + 1 + 1 = 33 lines fit on page 0.
    const UpcomingPage page = payments.pageForMonth(QStringLiteral("2024-03"), 1);
    EXPECT_EQ(page.page.total, 33); // 31 coffees, rent and light on the 5th
    EXPECT_EQ(page.page.page, 0);   // only one page: clamped
    ASSERT_EQ(page.groups.size(), 31);
    // The daily payment gives each day of March a group, so index 4 is the 5th. Its lines are in
    // title order, which puts the completed one last.
    const UpcomingDayGroup fifth = page.groups[4];
    EXPECT_EQ(fifth.day, day);
    ASSERT_EQ(fifth.lines.size(), 3);
    EXPECT_EQ(fifth.lines[2].title, QStringLiteral("Свет"));
    EXPECT_TRUE(fifth.lines[2].done);
    // A month must have both year and month and nothing more; other forms give an empty page
    // instead of an error.
    EXPECT_TRUE(payments.pageForMonth(QStringLiteral("03"), 0).groups.isEmpty());
    EXPECT_TRUE(payments.pageForMonth(QStringLiteral("2024-03-05"), 0).groups.isEmpty());
}

} // namespace
} // namespace vovavev
