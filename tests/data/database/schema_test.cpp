/*
 * Checks the database schema by writing rows into a temporary database and seeing which ones
 * SQLite takes. Plain values go through insertRaw, past the typed insert calls, so a refusal comes
 * from the tables' own constraints. The fixture builds a small set of linked rows, and each case
 * starts from a valid row, changes a few columns and tries it in a transaction that is then
 * abandoned, so cases do not affect one another. Further tests cover uniqueness among live rows,
 * deletes of referenced rows and column defaults, and the last one reads just the table
 * declarations, without a database.
 */
#include "support/temp_database.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <map>
#include <variant>

namespace vovavev {
namespace {

using test::TempDatabase;

// Rows written as plain SQL values, so the store itself is what accepts or refuses them.
using Cell = std::variant<std::nullptr_t, qint64, QString>;
using Values = std::map<std::string, Cell>;

// One fixed time serves for createdAt, updatedAt and, where a row is marked as deleted, deletedAt,
// so the rows do not depend on the clock.
const QString stamp = QStringLiteral("2024-05-01T10:20:30.481Z");

// Builds the statement from the keys of the map, so a column that is not in the map is left out of
// the INSERT and takes its default. For two columns the text becomes INSERT INTO t ("a", "b")
// VALUES (?, ?). Values are bound, while table and column names are pasted in as they are and must
// therefore be valid names. An SQLite::Exception goes on to the caller.
void insertRaw(SQLite::Database& db, const std::string& table, const Values& values) {
    std::string columns, marks;
    for (const auto& [column, value] : values) {
        columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
        marks += marks.empty() ? "?" : ", ?";
    }
    SQLite::Statement insert(db, "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
    // SQLite numbers its parameters from 1. The map is walked in the same sorted order as above,
    // which is what keeps each value with its own column.
    int position = 1;
    for (const auto& [column, value] : values) {
        // The type held by the variant picks the bind call. An empty QString is still bound as
        // text, and nullptr is what falls through to the last branch and binds NULL, so the cases
        // can tell an empty value from a missing one.
        if (const auto* n = std::get_if<qint64>(&value))
            insert.bind(position, int64_t(*n));
        else if (const auto* s = std::get_if<QString>(&value))
            insert.bind(position, s->toStdString());
        else
            insert.bind(position);
        ++position;
    }
    insert.exec();
}

// A valid row of each table, referring to the rows that SetUp makes.
Values validRow(const std::string& table) {
    // Built on the first call and shared after that. Columns with a default or that may be NULL
    // are mostly absent, so a row taken from here also relies on the schema to fill them. The ids
    // acc, cat, rule and task must match the ones SetUp inserts.
    static const std::map<std::string, Values> rows = {
        {"banks", {{"name", QStringLiteral("Банк")}}},
        {"accounts",
         {{"name", QStringLiteral("Карта")},
          {"type", QStringLiteral("card")},
          {"openingMinor", qint64(0)},
          {"color", QStringLiteral("blue")},
          {"sortOrder", qint64(0)}}},
        {"categories",
         {{"name", QStringLiteral("Еда")},
          {"kind", QStringLiteral("expense")},
          {"color", QStringLiteral("red")},
          {"iconKey", QStringLiteral("food")},
          {"sortOrder", qint64(0)}}},
        {"recurring_rules",
         {{"title", QStringLiteral("Зарплата")},
          {"type", QStringLiteral("income")},
          {"accountId", QStringLiteral("acc")},
          {"categoryId", QStringLiteral("cat")},
          {"amountMinor", qint64(100)},
          {"frequency", QStringLiteral("monthly")},
          {"dayOfMonth", qint64(5)},
          {"startOn", QStringLiteral("2024-01-05")},
          {"active", qint64(1)},
          {"nextOn", QStringLiteral("2024-01-05")}}},
        {"transactions",
         {{"type", QStringLiteral("expense")},
          {"accountId", QStringLiteral("acc")},
          {"categoryId", QStringLiteral("cat")},
          {"amountMinor", qint64(100)},
          {"happenedOn", QStringLiteral("2024-05-01")},
          {"happenedMinute", qint64(600)}}},
        {"budgets", {{"currencyCode", QStringLiteral("USD")}, {"limitMinor", qint64(100)}}},
        {"recurring_applications",
         {{"ruleId", QStringLiteral("rule")},
          {"happenedOn", QStringLiteral("2024-01-05")},
          {"status", QStringLiteral("skipped")}}},
        {"settings", {{"userId", QStringLiteral("another-user")}, {"theme", QStringLiteral("dark")}}},
        {"actual_balances",
         {{"accountId", QStringLiteral("acc")},
          {"day", QStringLiteral("2024-05-01")},
          {"actualMinor", qint64(0)}}},
        {"tasks",
         {{"title", QStringLiteral("Задача")},
          {"schedule", QStringLiteral("once")},
          {"startOn", QStringLiteral("2024-05-01")}}},
        {"task_marks",
         {{"taskId", QStringLiteral("task")}, {"day", QStringLiteral("2024-05-01")}, {"done", qint64(0)}}},
        {"plan_payments",
         {{"title", QStringLiteral("Аренда")},
          {"type", QStringLiteral("expense")},
          {"accountId", QStringLiteral("acc")},
          {"categoryId", QStringLiteral("cat")},
          {"schedule", QStringLiteral("monthly")},
          {"dayOfMonth", qint64(1)},
          {"startOn", QStringLiteral("2024-05-01")}}},
        {"plan_payment_marks",
         {{"paymentId", QStringLiteral("payment")}, {"day", QStringLiteral("2024-05-01")}}},
    };
    // A copy, because the shared map is const and callers change their row. A table name without
    // an entry makes at() throw std::out_of_range, so a new table needs a row here before it can
    // be tested.
    Values row = rows.at(table);
    // The settings row is keyed by its userId, which its entry above already holds, and it is
    // given no timestamps. For the other tables the owner is localUserId.
    if (table != "settings") {
        row["userId"] = localUserId;
        row["createdAt"] = stamp;
        row["updatedAt"] = stamp;
    }
    return row;
}

// Thrown out of a transaction body to leave it without a commit. It is a type of its own so that
// the catch clauses can tell a planned exit from a database error.
struct Rollback {};

// Each test gets a new fixture, hence a new database holding the rows from SetUp. Those rows are
// inserted outside accepts and stay for the whole test, so other rows can point at them.
class Schema : public ::testing::Test {
protected:
    void SetUp() override {
        // Accounts and categories go first because the rule and the operation refer to acc and
        // cat, and SQLite would refuse a row whose parent does not exist yet. The second account
        // gives transfers and top-ups something to point at besides acc.
        add("accounts", "acc", {});
        add("accounts", "acc2", {});
        add("categories", "cat", {});
        add("recurring_rules", "rule", {});
        add("tasks", "task", {});
        add("transactions", "tx", {});
    }

    // Layers three sources, later ones winning: the valid row, then the id, then the changes. The
    // changes can therefore replace even the id, which the duplicate key checks rely on. A nullptr
    // in the changes writes an explicit NULL and does not bring back the column's default. For
    // settings the id argument is ignored.
    void add(const std::string& table, const QString& id, const Values& changes) {
        Values row = validRow(table);
        if (table != "settings")
            row["id"] = id;
        for (const auto& [column, value] : changes)
            row[column] = value;
        insertRaw(db.connection(), table, row);
    }

    // Whether the store takes the valid row of the table with the changes; nothing stays either way.
    bool accepts(const std::string& table, const Values& changes) {
        // Turns true once the insert has run without an exception, and must be set before the
        // throw below, which leaves the body in the accepted case too. The result thus speaks for
        // the statement itself, since no commit follows.
        bool accepted = false;
        try {
            db.transaction([&] {
                add(table, QStringLiteral("probe"), changes);
                accepted = true;
                // Leaving by an exception keeps the probe row out of the database, so the next
                // call can use the id probe again.
                throw Rollback{};
            });
        } catch (const Rollback&) {
        } catch (const SQLite::Exception& e) {
            // A misspelt column or table also makes SQLite throw, but with code 1. Without this
            // check such a mistake in a case would pass for an expected refusal.
            EXPECT_EQ(e.getErrorCode(), 19) << e.what(); // SQLITE_CONSTRAINT, not some other failure
        }
        return accepted;
    }

    // Must stay above db: members are initialised in the order of declaration, and db is a
    // reference obtained from this object.
    TempDatabase temp;
    AppDatabase& db = temp.db();
};

// One row to try: the valid row of the table with the changes laid over it, and the answer
// expected from accepts.
struct Case {
    std::string table;
    // Printed together with the table name when the answer differs; it has no part in the check
    // itself.
    const char* what;
    Values changes;
    bool accepted;
};

// The default letter takes two bytes in UTF-8, so the length cases also show that the limits count
// characters: 40 letters are 80 bytes and still pass as a name, while 41 letters are refused.
QString repeat(int n, char16_t c = u'ж') {
    return QString(n, QChar(c));
}

TEST_F(Schema, ChecksAcceptAndRefuseRows) {
    const Cell null = nullptr;
    const QString text = QStringLiteral("text"); // for columns that only need some text
    const Values deposit = {{"type", QStringLiteral("deposit")}};
    // Takes the base by value, so the templates below stay unchanged. On a shared key the second
    // argument wins: with(weekly, {{"weekday", 8}}) keeps the weekly frequency and the cleared day
    // of month, and replaces 7 by 8.
    auto with = [](Values base, const Values& more) {
        for (const auto& [k, v] : more)
            base[k] = v;
        return base;
    };
    // The valid operation is an expense, so making it a transfer takes more than the type: the
    // minute and the category have to be cleared and a target added. The refused transfers below
    // undo one of these steps or add the correction flag.
    const Values transfer = {{"type", QStringLiteral("transfer")},
                             {"happenedMinute", nullptr},
                             {"categoryId", nullptr},
                             {"toAccountId", QStringLiteral("acc2")}};
    // The same change for rules, without happenedMinute, which belongs to operations and is not
    // part of a rule's row.
    const Values ruleTransfer = {{"type", QStringLiteral("transfer")},
                                 {"categoryId", nullptr},
                                 {"toAccountId", QStringLiteral("acc2")}};
    // The valid rule is monthly on day 5, so the day has to be cleared before a weekday may be
    // set. Weekday 7 is the highest one taken, and 8 is refused below.
    const Values weekly = {
        {"frequency", QStringLiteral("weekly")}, {"dayOfMonth", nullptr}, {"weekday", qint64(7)}};
    // These three are laid over the valid task, which is scheduled once and has no day columns to
    // clear. The valid plan payment is monthly with dayOfMonth 1, so its weekly case further down
    // spells out its own changes and clears that day.
    const Values daily = {{"schedule", QStringLiteral("daily")}};
    const Values weeklyPlan = {{"schedule", QStringLiteral("weekly")}, {"weekdays", QStringLiteral("1,3,5")}};
    const Values monthlyPlan = {{"schedule", QStringLiteral("monthly")}, {"dayOfMonth", qint64(28)}};

    // Limits are mostly tried from both sides, such as 80 and 81 letters or minutes 1439 and 1440.
    // Blanks are treated differently by column: a bank name of 40 letters with three blanks around
    // it passes, so they do not count there, but a description of 200 letters and one blank is 201
    // long and is refused. Dates must have the padded form, hence 2024-1-5 fails. A plan payment
    // takes an account id that does not exist, unlike an operation.
    const std::vector<Case> cases = {
        {"banks", "name of 40 letters", {{"name", repeat(40)}}, true},
        {"banks", "name of 40 letters between blanks", {{"name", "  " + repeat(40) + " "}}, true},
        {"banks", "name of 41 letters", {{"name", repeat(41)}}, false},
        {"banks", "empty name", {{"name", QString()}}, false},
        {"banks", "blank name", {{"name", QStringLiteral("   ")}}, false},

        {"accounts", "cash", {{"type", QStringLiteral("cash")}}, true},
        {"accounts", "other", {{"type", QStringLiteral("other")}}, true},
        {"accounts", "unknown type", {{"type", QStringLiteral("bank")}}, false},
        {"accounts", "name of 41 letters", {{"name", repeat(41)}}, false},
        {"accounts", "blank name", {{"name", QStringLiteral(" ")}}, false},
        {"accounts", "negative opening balance", {{"openingMinor", qint64(-500)}}, true},
        {"accounts", "deposit with rate 10000 and one day",
         with(deposit, {{"annualRateBps", qint64(10000)},
                        {"openedOn", QStringLiteral("2024-01-01")},
                        {"maturityOn", QStringLiteral("2024-01-01")}}),
         true},
        {"accounts", "deposit rate 0", with(deposit, {{"annualRateBps", qint64(0)}}), true},
        {"accounts", "deposit rate 10001", with(deposit, {{"annualRateBps", qint64(10001)}}), false},
        {"accounts", "deposit rate -1", with(deposit, {{"annualRateBps", qint64(-1)}}), false},
        {"accounts", "rate on a card", {{"annualRateBps", qint64(100)}}, false},
        {"accounts", "opening day on a card", {{"openedOn", QStringLiteral("2024-01-01")}}, false},
        {"accounts",
         "maturity day on cash",
         {{"type", QStringLiteral("cash")}, {"maturityOn", QStringLiteral("2024-01-01")}},
         false},
        {"accounts", "maturity before opening",
         with(deposit,
              {{"openedOn", QStringLiteral("2024-02-01")}, {"maturityOn", QStringLiteral("2024-01-31")}}),
         false},
        {"accounts", "opening day 2024-1-5", with(deposit, {{"openedOn", QStringLiteral("2024-1-5")}}),
         false},
        {"accounts", "maturity day 05.01.2024", with(deposit, {{"maturityOn", QStringLiteral("05.01.2024")}}),
         false},
        {"accounts", "archived 2", {{"archived", qint64(2)}}, false},
        {"accounts", "no colour", {{"color", null}}, false},
        {"accounts", "unknown bank", {{"bankId", QStringLiteral("nope")}}, false},

        {"categories", "income", {{"kind", QStringLiteral("income")}}, true},
        {"categories", "kind transfer", {{"kind", QStringLiteral("transfer")}}, false},
        {"categories", "name of 41 letters", {{"name", repeat(41)}}, false},
        {"categories", "archived -1", {{"archived", qint64(-1)}}, false},

        {"recurring_rules", "title of 80 letters", {{"title", repeat(80)}}, true},
        {"recurring_rules", "title of 81 letters", {{"title", repeat(81)}}, false},
        {"recurring_rules", "blank title", {{"title", QStringLiteral("  ")}}, false},
        {"recurring_rules", "amount 0", {{"amountMinor", qint64(0)}}, false},
        {"recurring_rules", "description of 200", {{"description", " " + repeat(198) + " "}}, true},
        {"recurring_rules", "description of 201", {{"description", repeat(201)}}, false},
        {"recurring_rules", "start 2024-1-5", {{"startOn", QStringLiteral("2024-1-5")}}, false},
        {"recurring_rules", "next 05.01.2024", {{"nextOn", QStringLiteral("05.01.2024")}}, false},
        {"recurring_rules", "monthly on day 28", {{"dayOfMonth", qint64(28)}}, true},
        {"recurring_rules", "monthly on day 29", {{"dayOfMonth", qint64(29)}}, false},
        {"recurring_rules", "monthly on day 0", {{"dayOfMonth", qint64(0)}}, false},
        {"recurring_rules",
         "monthly on the last day",
         {{"lastDayOfMonth", qint64(1)}, {"dayOfMonth", null}},
         true},
        {"recurring_rules", "last day and a day of month", {{"lastDayOfMonth", qint64(1)}}, false},
        {"recurring_rules", "monthly with no day at all", {{"dayOfMonth", null}}, false},
        {"recurring_rules", "monthly with a weekday", {{"weekday", qint64(1)}}, false},
        {"recurring_rules", "weekly on Sunday", weekly, true},
        {"recurring_rules", "weekly on day 8", with(weekly, {{"weekday", qint64(8)}}), false},
        {"recurring_rules", "weekly with no weekday", with(weekly, {{"weekday", null}}), false},
        {"recurring_rules", "weekly with a day of month", with(weekly, {{"dayOfMonth", qint64(3)}}), false},
        {"recurring_rules", "weekly on the last day", with(weekly, {{"lastDayOfMonth", qint64(1)}}), false},
        {"recurring_rules", "daily", {{"frequency", QStringLiteral("daily")}}, false},
        {"recurring_rules", "transfer", ruleTransfer, true},
        {"recurring_rules", "transfer with a category",
         with(ruleTransfer, {{"categoryId", QStringLiteral("cat")}}), false},
        {"recurring_rules", "transfer without a target", with(ruleTransfer, {{"toAccountId", null}}), false},
        {"recurring_rules", "income with a target", {{"toAccountId", QStringLiteral("acc2")}}, false},
        {"recurring_rules", "income without a category", {{"categoryId", null}}, false},
        {"recurring_rules", "active 2", {{"active", qint64(2)}}, false},
        {"recurring_rules", "active missing", {{"active", null}}, false},

        {"transactions", "minute 0", {{"happenedMinute", qint64(0)}}, true},
        {"transactions", "minute 1439", {{"happenedMinute", qint64(1439)}}, true},
        {"transactions", "minute 1440", {{"happenedMinute", qint64(1440)}}, false},
        {"transactions", "minute -1", {{"happenedMinute", qint64(-1)}}, false},
        {"transactions", "amount 0", {{"amountMinor", qint64(0)}}, false},
        {"transactions", "amount -100", {{"amountMinor", qint64(-100)}}, false},
        {"transactions", "day 2024-1-5", {{"happenedOn", QStringLiteral("2024-1-5")}}, false},
        {"transactions", "day 05.01.2024", {{"happenedOn", QStringLiteral("05.01.2024")}}, false},
        {"transactions", "day with a time", {{"happenedOn", QStringLiteral("2024-05-01T00:00")}}, false},
        {"transactions", "description of 200 with blanks", {{"description", "  " + repeat(198)}}, true},
        {"transactions", "description of 201", {{"description", repeat(200) + " "}}, false},
        {"transactions",
         "income correction",
         {{"type", QStringLiteral("income")}, {"isCorrection", qint64(1)}},
         true},
        {"transactions", "top-up of a deposit", {{"depositId", QStringLiteral("acc2")}}, true},
        {"transactions", "expense without a minute", {{"happenedMinute", null}}, false},
        {"transactions", "expense without a category", {{"categoryId", null}}, false},
        {"transactions", "expense with a target", {{"toAccountId", QStringLiteral("acc2")}}, false},
        {"transactions", "unknown type", {{"type", QStringLiteral("other")}}, false},
        {"transactions", "transfer", transfer, true},
        {"transactions", "transfer with a minute", with(transfer, {{"happenedMinute", qint64(5)}}), false},
        {"transactions", "transfer with a category", with(transfer, {{"categoryId", QStringLiteral("cat")}}),
         false},
        {"transactions", "transfer without a target", with(transfer, {{"toAccountId", null}}), false},
        {"transactions", "transfer as a correction", with(transfer, {{"isCorrection", qint64(1)}}), false},
        {"transactions", "unknown account", {{"accountId", QStringLiteral("nope")}}, false},
        {"transactions", "unknown rule", {{"recurringRuleId", QStringLiteral("nope")}}, false},
        {"transactions", "no amount", {{"amountMinor", null}}, false},

        {"budgets", "limit 1", {{"limitMinor", qint64(1)}}, true},
        {"budgets", "limit 0", {{"limitMinor", qint64(0)}}, false},

        {"recurring_applications",
         "created with its operation",
         {{"status", QStringLiteral("created")}, {"transactionId", QStringLiteral("tx")}},
         true},
        {"recurring_applications",
         "created without an operation",
         {{"status", QStringLiteral("created")}},
         false},
        {"recurring_applications",
         "skipped with an operation",
         {{"transactionId", QStringLiteral("tx")}},
         false},
        {"recurring_applications", "unknown status", {{"status", QStringLiteral("done")}}, false},
        {"recurring_applications", "day 2024-01-5", {{"happenedOn", QStringLiteral("2024-01-5")}}, false},

        {"settings", "light theme", {{"theme", QStringLiteral("light")}}, true},
        {"settings", "unknown theme", {{"theme", QStringLiteral("blue")}}, false},
        {"settings", "show kopecks 2", {{"showKopecks", qint64(2)}}, false},

        {"actual_balances", "negative count", {{"actualMinor", qint64(-1)}}, true},
        {"actual_balances", "day 2024/05/01", {{"day", QStringLiteral("2024/05/01")}}, false},

        {"tasks", "title of 80 letters", {{"title", repeat(80)}}, true},
        {"tasks", "title of 81 letters", {{"title", repeat(81)}}, false},
        {"tasks", "details of 201", {{"details", repeat(201)}}, false},
        {"tasks", "end on the start day", {{"endOn", QStringLiteral("2024-05-01")}}, true},
        {"tasks", "end before the start", {{"endOn", QStringLiteral("2024-04-30")}}, false},
        {"tasks", "end 2024-5-02", {{"endOn", QStringLiteral("2024-5-02")}}, false},
        {"tasks", "daily", daily, true},
        {"tasks", "daily with weekdays", with(daily, {{"weekdays", QStringLiteral("1")}}), false},
        {"tasks", "once on the last day", {{"lastDayOfMonth", qint64(1)}}, false},
        {"tasks", "once with a day of month", {{"dayOfMonth", qint64(1)}}, false},
        {"tasks", "weekly", weeklyPlan, true},
        {"tasks", "weekly with empty weekdays", with(weeklyPlan, {{"weekdays", QString()}}), false},
        {"tasks", "weekly with blank weekdays", with(weeklyPlan, {{"weekdays", QStringLiteral("  ")}}),
         false},
        {"tasks", "weekly without weekdays", with(weeklyPlan, {{"weekdays", null}}), false},
        {"tasks", "weekly with a day of month", with(weeklyPlan, {{"dayOfMonth", qint64(2)}}), false},
        {"tasks", "monthly on day 28", monthlyPlan, true},
        {"tasks", "monthly on day 29", with(monthlyPlan, {{"dayOfMonth", qint64(29)}}), false},
        {"tasks", "monthly on the last day",
         with(monthlyPlan, {{"dayOfMonth", null}, {"lastDayOfMonth", qint64(1)}}), true},
        {"tasks", "monthly on the last day and day 5",
         with(monthlyPlan, {{"dayOfMonth", qint64(5)}, {"lastDayOfMonth", qint64(1)}}), false},
        {"tasks", "monthly with no day at all", with(monthlyPlan, {{"dayOfMonth", null}}), false},
        {"tasks", "monthly with weekdays", with(monthlyPlan, {{"weekdays", QStringLiteral("1")}}), false},
        {"tasks", "yearly", {{"schedule", QStringLiteral("yearly")}}, false},

        {"task_marks", "done", {{"done", qint64(1)}}, true},
        {"task_marks", "done missing", {{"done", null}}, false},
        {"task_marks", "pinned and vacated", {{"pinned", qint64(1)}, {"vacated", qint64(1)}}, true},
        {"task_marks", "vacated 2", {{"vacated", qint64(2)}}, false},
        {"task_marks", "comment of 200", {{"comment", repeat(200)}}, true},
        {"task_marks", "comment of 201", {{"comment", repeat(201)}}, false},
        {"task_marks", "day 1.5.2024", {{"day", QStringLiteral("1.5.2024")}}, false},
        {"task_marks", "unknown task", {{"taskId", QStringLiteral("nope")}}, false},

        {"plan_payments", "open amount", {{"amountMinor", null}}, true},
        {"plan_payments", "amount 1", {{"amountMinor", qint64(1)}}, true},
        {"plan_payments", "amount 0", {{"amountMinor", qint64(0)}}, false},
        {"plan_payments", "transfer", {{"type", QStringLiteral("transfer")}}, false},
        {"plan_payments", "title of 81 letters", {{"title", repeat(81)}}, false},
        {"plan_payments", "comment of 201", {{"comment", repeat(201)}}, false},
        {"plan_payments", "end before the start", {{"endOn", QStringLiteral("2024-04-30")}}, false},
        {"plan_payments", "monthly on day 29", {{"dayOfMonth", qint64(29)}}, false},
        {"plan_payments",
         "weekly with blank weekdays",
         {{"schedule", QStringLiteral("weekly")}, {"dayOfMonth", null}, {"weekdays", QStringLiteral(" ")}},
         false},
        {"plan_payments", "account that does not exist", {{"accountId", QStringLiteral("nope")}}, true},

        {"plan_payment_marks",
         "with operation and amount",
         {{"transactionId", QStringLiteral("any")}, {"amountMinor", qint64(5)}},
         true},
        {"plan_payment_marks", "blank operation id", {{"transactionId", QStringLiteral("  ")}}, false},
        {"plan_payment_marks", "empty operation id", {{"transactionId", QString()}}, false},
        {"plan_payment_marks", "amount 0", {{"amountMinor", qint64(0)}}, false},
        {"plan_payment_marks", "day 2024-05-1", {{"day", QStringLiteral("2024-05-1")}}, false},
    };
    // The row is abandoned after each case, so the order of the list does not matter and a
    // mismatch does not stop the remaining cases.
    for (const auto& c : cases)
        EXPECT_EQ(accepts(c.table, c.changes), c.accepted) << c.table << ": " << c.what;

    // Every table takes its valid row as it is; a second row with the same key is refused.
    for (const TableInfo* table : allTables())
        EXPECT_TRUE(accepts(table->name, {})) << table->name;
    // The ids belong to rows from SetUp. Passing the id as a change replaces probe, so the same
    // rows that were just accepted now differ from that check by a key already in use.
    for (const auto& [table, id] : std::map<std::string, QString>{
             {"accounts", "acc"}, {"categories", "cat"}, {"recurring_rules", "rule"}, {"transactions", "tx"}})
        EXPECT_FALSE(accepts(table, {{"id", id}})) << table;
    // This row stays, so it has to come after the checks above that expect a valid settings row to
    // be accepted. Settings has no id here, and the clash is on userId.
    add("settings", {}, {});
    EXPECT_FALSE(accepts("settings", {})) << "a second settings row of one user";
}

// Rows are removed here by setting deletedAt, which leaves them in the table. The test follows one
// key through that: taken, released by the deletion, then taken again by a new row.
TEST_F(Schema, UniqueLiveIndexesAllowOneLiveRowPerKey) {
    struct LiveCase {
        std::string table;
        Values other; // the same row with another key
    };
    // Each change touches one column of the key and leaves the rest equal, which shows that this
    // column counts. The payment id other has no row behind it, which works because payment marks
    // declare no reference.
    const std::vector<LiveCase> cases = {
        {"budgets", {{"currencyCode", QStringLiteral("EUR")}}},
        {"recurring_applications", {{"happenedOn", QStringLiteral("2024-02-05")}}},
        {"actual_balances", {{"accountId", QStringLiteral("acc2")}}},
        {"task_marks", {{"day", QStringLiteral("2024-05-02")}}},
        {"plan_payment_marks", {{"paymentId", QStringLiteral("other")}}},
    };
    auto& c = db.connection();
    for (const auto& lc : cases) {
        SCOPED_TRACE(lc.table);
        // Added outside accepts so that it stays. Its id differs from probe, so the refusal that
        // follows comes from the key columns and not from a repeated id.
        add(lc.table, QStringLiteral("first"), {});
        EXPECT_FALSE(accepts(lc.table, {})) << "a second live row with the same key";
        EXPECT_TRUE(accepts(lc.table, lc.other));
        c.exec("UPDATE " + lc.table + " SET deletedAt = '" + stamp.toStdString() + "' WHERE id = 'first'");
        // Goes through add, so a refusal would throw and fail the test. The row stays after the
        // loop, and the owner check at the end depends on it: a live budget of localUserId with
        // the same currency is then in place.
        add(lc.table, QStringLiteral("second"), {}); // the deleted row no longer blocks the key
        EXPECT_FALSE(accepts(lc.table, {})) << "the new live row blocks it again";
        EXPECT_TRUE(accepts(lc.table, {{"deletedAt", stamp}})) << "deleted rows never block";
    }
    // The budget key includes the owner.
    EXPECT_TRUE(accepts("budgets", {{"userId", QStringLiteral("another-user")}}));
}

// Sets up parents that are mostly held by one kind of reference each, so that a refused delete
// points to the foreign key responsible. Parents are added before the rows that refer to them.
TEST_F(Schema, DeletingAReferencedRowFails) {
    add("banks", "bank", {});
    add("accounts", "withBank", {{"bankId", QStringLiteral("bank")}});
    add("accounts", "target", {});
    add("accounts", "deposit", {{"type", QStringLiteral("deposit")}});
    add("accounts", "counted", {});
    add("accounts", "ruled", {});
    add("accounts", "free", {});
    add("categories", "ruleCategory", {});
    // Its accountId remains acc, so toAccountId is the one link to target.
    add("transactions", "transfer",
        {{"type", QStringLiteral("transfer")},
         {"happenedMinute", nullptr},
         {"categoryId", nullptr},
         {"toAccountId", QStringLiteral("target")}});
    // Holds two parents at once: the deposit through depositId and the rule from SetUp through
    // recurringRuleId.
    add("transactions", "topUp",
        {{"depositId", QStringLiteral("deposit")}, {"recurringRuleId", QStringLiteral("rule")}});
    add("actual_balances", "count", {{"accountId", QStringLiteral("counted")}});
    add("recurring_rules", "rule2",
        {{"accountId", QStringLiteral("ruled")}, {"categoryId", QStringLiteral("ruleCategory")}});
    // A rule apart from rule, which the top-up already holds. Here the application alone is what
    // prevents the delete.
    add("recurring_rules", "appliedRule", {});
    // The status has to be created, because a skipped application with an operation is refused by
    // the table. The link to tx is also what keeps that operation from being deleted.
    add("recurring_applications", "applied",
        {{"ruleId", QStringLiteral("appliedRule")},
         {"status", QStringLiteral("created")},
         {"transactionId", QStringLiteral("tx")}});
    add("task_marks", "mark", {});
    add("plan_payments", "payment", {});
    add("plan_payment_marks", "paymentMark", {});

    // Here allowed means that the DELETE runs without an error, not that a row goes away. The id
    // nothing matches no row, and SQLite counts that as success.
    struct DeleteCase {
        std::string table;
        const char* id;
        bool allowed;
    };
    const std::vector<DeleteCase> cases = {
        {"accounts", "acc", false},     // an operation's account
        {"accounts", "target", false},  // a transfer's target
        {"accounts", "deposit", false}, // a top-up's deposit
        {"accounts", "counted", false}, // a counted balance
        {"accounts", "ruled", false},   // a rule's account
        {"accounts", "free", true},
        {"banks", "bank", false},
        {"categories", "cat", false},
        {"categories", "ruleCategory", false},
        {"recurring_rules", "rule", false},        // an operation made by it
        {"recurring_rules", "appliedRule", false}, // an application
        {"transactions", "tx", false},             // an application
        {"tasks", "task", false},
        {"plan_payments", "payment", true}, // marks declare no reference
        {"plan_payments", "nothing", true},
    };
    auto& c = db.connection();
    for (const auto& dc : cases) {
        bool deleted = false;
        try {
            // Abandoned like the inserts in accepts. Otherwise the deletes that succeed, such as
            // free and payment, would change the data for the cases after them.
            db.transaction([&] {
                SQLite::Statement remove(c, "DELETE FROM " + dc.table + " WHERE id = ?");
                remove.bind(1, dc.id);
                remove.exec();
                // Reached when exec has not thrown, so a refused delete leaves the flag false.
                deleted = true;
                throw Rollback{};
            });
        } catch (const Rollback&) {
        } catch (const SQLite::Exception& e) {
            // The text is compared because code 19 covers every kind of constraint, and this test
            // is about foreign keys alone.
            EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
        }
        EXPECT_EQ(deleted, dc.allowed) << dc.table << " " << dc.id;
    }
}

// Leaves out the columns that have a default or may be NULL, then reads the rows back to see what
// was stored. This goes through the typed insert and select calls, unlike the raw rows of the
// other tests.
TEST_F(Schema, InsertsTakeTheColumnDefaults) {
    const auto now = db.nowUtc();
    db.insert(db.accounts(), {.id = QStringLiteral("plain"),
                              .name = QStringLiteral("Счёт"),
                              .type = QStringLiteral("other"),
                              .openingMinor = 0,
                              .color = QStringLiteral("grey"),
                              .sortOrder = 3,
                              .createdAt = now,
                              .updatedAt = now});
    // The condition is needed because SetUp has already put acc and acc2 into this table.
    const auto account = *db.select(db.accounts()).where(db.accounts().id == QStringLiteral("plain")).one();
    EXPECT_EQ(account.currencyCode, QStringLiteral("RUB"));
    EXPECT_EQ(account.currencySign, QStringLiteral("₽"));
    EXPECT_FALSE(account.archived);
    EXPECT_EQ(account.bankId, std::nullopt);

    const auto& t = db.transactions();
    db.insert(t, {.id = QStringLiteral("op"),
                  .type = QStringLiteral("income"),
                  .accountId = QStringLiteral("acc"),
                  .categoryId = QStringLiteral("cat"),
                  .amountMinor = 1,
                  .happenedOn = QStringLiteral("2024-05-01"),
                  .happenedMinute = 0,
                  .createdAt = now,
                  .updatedAt = now});
    const auto op = *db.select(t).where(t.id == QStringLiteral("op")).one();
    EXPECT_EQ(op.description, QString());
    EXPECT_FALSE(op.isCorrection);
    EXPECT_EQ(op.voidedAt, std::nullopt);
    // The owner was not given in the insert either, so localUserId is filled in for it.
    EXPECT_EQ(op.userId, localUserId);

    db.insert(db.taskMarks(), {.id = QStringLiteral("m"),
                               .taskId = QStringLiteral("task"),
                               .day = QStringLiteral("2024-05-01"),
                               .done = true,
                               .createdAt = now,
                               .updatedAt = now});
    // No condition is needed: SetUp adds no marks, so this is the one row in the table.
    const auto mark = *db.select(db.taskMarks()).one();
    // Compares the whole row, so the columns that were left out are checked along with the given
    // ones. Both timestamps must come back equal to the value written.
    EXPECT_EQ(mark, (TaskMarkRow{QStringLiteral("m"), localUserId, QStringLiteral("task"),
                                 QStringLiteral("2024-05-01"), true, QString(), false, false, now, now,
                                 std::nullopt}));

    // Has to be read before the next insert, since the select takes one row without a condition
    // and a second user would make it ambiguous.
    db.insert(db.settings(), settingsInsertForm());
    EXPECT_EQ(*db.select(db.settings()).one(), (SettingsRow{localUserId, QStringLiteral("system"), true}));
    // Written as raw SQL without showKopecks, so the true read back below comes from the default
    // in the database and not from the insert form. The theme is given because it has no default.
    insertRaw(db.connection(), "settings",
              {{"userId", QStringLiteral("u2")}, {"theme", QStringLiteral("dark")}});
    EXPECT_TRUE(
        db.select(db.settings()).where(db.settings().userId == QStringLiteral("u2")).one()->showKopecks);
}

// Works on the declarations alone and so needs no fixture. Changing a column between required and
// optional, or giving it a default, has to be matched here.
TEST(SchemaDeclaration, RequiredSlotsAreTheNotNullColumnsWithoutDefault) {
    auto required = [](const TableInfo& table) {
        QStringList names;
        // Names are gathered in the order of declaration, and the lists below are compared in that
        // order, so moving a required column also shows up as a difference.
        for (const auto& column : table.columns)
            if (column.required())
                names << QString::fromLatin1(column.name);
        return names;
    };
    // The category and the minute are missing although an expense is refused without them. A
    // transfer must have both empty, so the table checks them against the type and the columns
    // themselves may be NULL.
    EXPECT_EQ(required(Transactions::definition()),
              (QStringList{"id", "userId", "type", "accountId", "amountMinor", "happenedOn", "createdAt",
                           "updatedAt"}));
    EXPECT_EQ(required(Settings::definition()), (QStringList{"userId", "theme"}));
    // The done flag has no default and must be given, while the comment and the other two flags
    // may be left out.
    EXPECT_EQ(required(TaskMarks::definition()),
              (QStringList{"id", "userId", "taskId", "day", "done", "createdAt", "updatedAt"}));
    // The category, the weekday and the day of month are absent because the type and the frequency
    // decide which of them must be set: a weekly rule needs a weekday and no day of month, a
    // monthly one the reverse or the last day flag.
    EXPECT_EQ(required(RecurringRules::definition()),
              (QStringList{"id", "userId", "title", "type", "accountId", "amountMinor", "frequency",
                           "startOn", "active", "nextOn", "createdAt", "updatedAt"}));
}

} // namespace
} // namespace vovavev
