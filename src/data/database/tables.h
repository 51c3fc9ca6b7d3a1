/*
 * Describes the database with macros that take a macro: a column list applies its argument to each
 * column, and the table list applies its argument to each table. One expansion near the end turns
 * them into four types per table: an enum of positions, a row, a change record and a table class.
 * Those positions link descriptions, handles, slot visits and result reading, so the order within
 * a list matters to all of them. tables.cpp expands the same lists for the definitions, while its
 * CHECK texts, SQL names and indexes are kept in step by hand.
 */
#pragma once

// The thirteen tables, declared once as data. Each column list below gives, per column:
// name, kind, nullability, default (SQL literal), column constraint, referenced table.
// From it come the CREATE TABLE texts, the row records (XRow), the change records (XCompanion),
// the column handles of the table declarations (X) and the reading of rows by column index.

#include "data/database/query.h"

#include <array>

namespace vovavev {

namespace schema {
// Fills the default, constraint and reference places that a column does not use. It ends up as a
// null pointer in ColumnInfo, which is distinct from a default such as "''", the SQL literal for
// empty text.
inline constexpr std::nullptr_t none = nullptr;
}

// These two must open a list that uses them: definition() takes the first column's name as the
// primary key, so putting a column before id would make that column the key in TableInfo.
#define VOVAVEV_HEAD_COLUMNS(X)                                                                              \
    X(id, text, notNull, schema::none, "PRIMARY KEY", schema::none)                                          \
    X(userId, text, notNull, schema::none, schema::none, schema::none)

// createdAt and updatedAt are not null and have no default, so an insert that leaves either out is
// refused by SQLite instead of being filled in. deletedAt is nullable, and a row without it is
// complete. Lists that use this group place it last, which keeps the three stamps at the end of
// the row.
#define VOVAVEV_STAMP_COLUMNS(X)                                                                             \
    X(createdAt, stamp, notNull, schema::none, schema::none, schema::none)                                   \
    X(updatedAt, stamp, notNull, schema::none, schema::none, schema::none)                                   \
    X(deletedAt, stamp, nullable, schema::none, schema::none, schema::none)

// The shortest list with both shared groups shows how positions arise: id 0, userId 1, name 2,
// createdAt 3, updatedAt 4, deletedAt 5, and columnCount then becomes 6. Inserting a column after
// name would move the three stamps to 4, 5 and 6 in the enum, the row and the reader together.
#define VOVAVEV_BANKS_COLUMNS(X)                                                                             \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(name, text, notNull, schema::none, schema::none, schema::none)                                         \
    VOVAVEV_STAMP_COLUMNS(X)

// Text defaults carry their own single quotes because they are SQL literals: without them RUB
// would be read as an identifier. The rate and the two dates are nullable since the checks in
// tables.cpp demand null for accounts that are not deposits. bankId refers to banks, which is why
// that table is created first. openingMinor, color and sortOrder have no default and must be given
// on insert.
#define VOVAVEV_ACCOUNTS_COLUMNS(X)                                                                          \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(name, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(type, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(currencyCode, text, notNull, "'RUB'", schema::none, schema::none)                                      \
    X(currencySign, text, notNull, "'₽'", schema::none, schema::none)                                      \
    X(bankId, text, nullable, schema::none, schema::none, "banks")                                           \
    X(openingMinor, integer, notNull, schema::none, schema::none, schema::none)                              \
    X(annualRateBps, integer, nullable, schema::none, schema::none, schema::none)                            \
    X(openedOn, day, nullable, schema::none, schema::none, schema::none)                                     \
    X(maturityOn, day, nullable, schema::none, schema::none, schema::none)                                   \
    X(color, text, notNull, schema::none, schema::none, schema::none)                                        \
    X(archived, flag, notNull, "0", schema::none, schema::none)                                              \
    X(sortOrder, integer, notNull, schema::none, schema::none, schema::none)                                 \
    VOVAVEV_STAMP_COLUMNS(X)

// A column may be called kind or name although the macros use these words as parameters. Arguments
// are substituted once, so X(kind, text, ...) yields a field named kind of kind text. The color
// and iconKey columns have no CHECK in tables.cpp, so an empty string is accepted for both.
#define VOVAVEV_CATEGORIES_COLUMNS(X)                                                                        \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(name, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(kind, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(color, text, notNull, schema::none, schema::none, schema::none)                                        \
    X(iconKey, text, notNull, schema::none, schema::none, schema::none)                                      \
    X(archived, flag, notNull, "0", schema::none, schema::none)                                              \
    X(sortOrder, integer, notNull, schema::none, schema::none, schema::none)                                 \
    VOVAVEV_STAMP_COLUMNS(X)

// toAccountId and categoryId are nullable because each row fills exactly one of them, depending on
// type. dayOfMonth and weekday are nullable for the same reason, depending on frequency. The
// active flag, unlike lastDayOfMonth, has no default, so an insert has to state it. This table
// refers to accounts and categories and must come after both.
#define VOVAVEV_RECURRING_RULES_COLUMNS(X)                                                                   \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(title, text, notNull, schema::none, schema::none, schema::none)                                        \
    X(type, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(accountId, text, notNull, schema::none, schema::none, "accounts")                                      \
    X(toAccountId, text, nullable, schema::none, schema::none, "accounts")                                   \
    X(categoryId, text, nullable, schema::none, schema::none, "categories")                                  \
    X(amountMinor, integer, notNull, schema::none, schema::none, schema::none)                               \
    X(description, text, notNull, "''", schema::none, schema::none)                                          \
    X(frequency, text, notNull, schema::none, schema::none, schema::none)                                    \
    X(dayOfMonth, integer, nullable, schema::none, schema::none, schema::none)                               \
    X(lastDayOfMonth, flag, notNull, "0", schema::none, schema::none)                                        \
    X(weekday, integer, nullable, schema::none, schema::none, schema::none)                                  \
    X(startOn, day, notNull, schema::none, schema::none, schema::none)                                       \
    X(active, flag, notNull, schema::none, schema::none, schema::none)                                       \
    X(nextOn, day, notNull, schema::none, schema::none, schema::none)                                        \
    VOVAVEV_STAMP_COLUMNS(X)

// Three columns refer to accounts, so a join that needs two of those accounts at once needs
// aliases for the accounts table. The checks tie toAccountId to transfers but place no condition
// on depositId. voidedAt is a stamp separate from deletedAt, and the schema lets either be set
// without the other. recurringRuleId puts this table after recurring_rules.
#define VOVAVEV_TRANSACTIONS_COLUMNS(X)                                                                      \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(type, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(accountId, text, notNull, schema::none, schema::none, "accounts")                                      \
    X(toAccountId, text, nullable, schema::none, schema::none, "accounts")                                   \
    X(depositId, text, nullable, schema::none, schema::none, "accounts")                                     \
    X(categoryId, text, nullable, schema::none, schema::none, "categories")                                  \
    X(amountMinor, integer, notNull, schema::none, schema::none, schema::none)                               \
    X(happenedOn, day, notNull, schema::none, schema::none, schema::none)                                    \
    X(happenedMinute, integer, nullable, schema::none, schema::none, schema::none)                           \
    X(description, text, notNull, "''", schema::none, schema::none)                                          \
    X(isCorrection, flag, notNull, "0", schema::none, schema::none)                                          \
    X(voidedAt, stamp, nullable, schema::none, schema::none, schema::none)                                   \
    X(recurringRuleId, text, nullable, schema::none, schema::none, "recurring_rules")                        \
    VOVAVEV_STAMP_COLUMNS(X)

// currencyCode has no default here, while the same column in accounts falls back to RUB, so a
// budget insert must name its currency. Together with userId it forms the key of the
// budgets_live_currency index.
#define VOVAVEV_BUDGETS_COLUMNS(X)                                                                           \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(currencyCode, text, notNull, schema::none, schema::none, schema::none)                                 \
    X(limitMinor, integer, notNull, schema::none, schema::none, schema::none)                                \
    VOVAVEV_STAMP_COLUMNS(X)

// The references to both recurring_rules and transactions fix this table's place after them.
// transactionId is nullable because a skipped day has no transaction, and the status check refuses
// any other mix. ruleId and happenedOn are the key of a unique live index, so one rule has one
// live entry per day.
#define VOVAVEV_RECURRING_APPLICATIONS_COLUMNS(X)                                                            \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(ruleId, text, notNull, schema::none, schema::none, "recurring_rules")                                  \
    X(happenedOn, day, notNull, schema::none, schema::none, schema::none)                                    \
    X(status, text, notNull, schema::none, schema::none, schema::none)                                       \
    X(transactionId, text, nullable, schema::none, schema::none, "transactions")                             \
    VOVAVEV_STAMP_COLUMNS(X)

// Neither shared group is used: userId is itself the primary key, which limits the table to one
// row per user, and it still has to come first. There is no id, createdAt or deletedAt here, so
// code written over several tables cannot count on those columns. updatedAt is nullable, unlike in
// the shared stamp group, which lets settingsInsertForm leave it out.
#define VOVAVEV_SETTINGS_COLUMNS(X)                                                                          \
    X(userId, text, notNull, schema::none, "PRIMARY KEY", schema::none)                                      \
    X(theme, text, notNull, schema::none, schema::none, schema::none)                                        \
    X(showKopecks, flag, notNull, "1", schema::none, schema::none)                                           \
    X(updatedAt, stamp, nullable, schema::none, schema::none, schema::none)

// The column day is also of kind day; the first argument becomes the field name and the second the
// enum value, so the two do not clash. actualMinor has no CHECK on its sign, so zero and negative
// values are accepted, unlike the amounts of transactions.
#define VOVAVEV_ACTUAL_BALANCES_COLUMNS(X)                                                                   \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(accountId, text, notNull, schema::none, schema::none, "accounts")                                      \
    X(day, day, notNull, schema::none, schema::none, schema::none)                                           \
    X(actualMinor, integer, notNull, schema::none, schema::none, schema::none)                               \
    X(comment, text, notNull, "''", schema::none, schema::none)                                              \
    VOVAVEV_STAMP_COLUMNS(X)

// weekdays is text, where a recurring rule keeps one integer weekday. It must be non-blank for a
// weekly schedule and null for the others, but its format is not checked by the schema. Since
// lastDayOfMonth defaults to 0, a monthly task inserted without that flag needs a dayOfMonth from
// 1 to 28.
#define VOVAVEV_TASKS_COLUMNS(X)                                                                             \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(title, text, notNull, schema::none, schema::none, schema::none)                                        \
    X(details, text, notNull, "''", schema::none, schema::none)                                              \
    X(schedule, text, notNull, schema::none, schema::none, schema::none)                                     \
    X(startOn, day, notNull, schema::none, schema::none, schema::none)                                       \
    X(endOn, day, nullable, schema::none, schema::none, schema::none)                                        \
    X(weekdays, text, nullable, schema::none, schema::none, schema::none)                                    \
    X(dayOfMonth, integer, nullable, schema::none, schema::none, schema::none)                               \
    X(lastDayOfMonth, flag, notNull, "0", schema::none, schema::none)                                        \
    VOVAVEV_STAMP_COLUMNS(X)

// done has no default and must be stated on insert, while vacated and pinned fall back to 0. The
// flags are independent as far as the schema goes, since no CHECK links them. taskId refers to
// tasks, so that table is created earlier, and with day it forms the key of a unique live index.
#define VOVAVEV_TASK_MARKS_COLUMNS(X)                                                                        \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(taskId, text, notNull, schema::none, schema::none, "tasks")                                            \
    X(day, day, notNull, schema::none, schema::none, schema::none)                                           \
    X(done, flag, notNull, schema::none, schema::none, schema::none)                                         \
    X(comment, text, notNull, "''", schema::none, schema::none)                                              \
    X(vacated, flag, notNull, "0", schema::none, schema::none)                                               \
    X(pinned, flag, notNull, "0", schema::none, schema::none)                                                \
    VOVAVEV_STAMP_COLUMNS(X)

// The plan tables declare no references.
#define VOVAVEV_PLAN_PAYMENTS_COLUMNS(X)                                                                     \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(title, text, notNull, schema::none, schema::none, schema::none)                                        \
    X(comment, text, notNull, "''", schema::none, schema::none)                                              \
    X(type, text, notNull, schema::none, schema::none, schema::none)                                         \
    X(accountId, text, notNull, schema::none, schema::none, schema::none)                                    \
    X(categoryId, text, notNull, schema::none, schema::none, schema::none)                                   \
    X(amountMinor, integer, nullable, schema::none, schema::none, schema::none)                              \
    X(schedule, text, notNull, schema::none, schema::none, schema::none)                                     \
    X(startOn, day, notNull, schema::none, schema::none, schema::none)                                       \
    X(endOn, day, nullable, schema::none, schema::none, schema::none)                                        \
    X(weekdays, text, nullable, schema::none, schema::none, schema::none)                                    \
    X(dayOfMonth, integer, nullable, schema::none, schema::none, schema::none)                               \
    X(lastDayOfMonth, flag, notNull, "0", schema::none, schema::none)                                        \
    VOVAVEV_STAMP_COLUMNS(X)

// SQLite does not verify that paymentId or transactionId points at an existing row, because no
// reference is declared; a writer has to ensure it. transactionId and amountMinor are both
// nullable and no CHECK links them, so a mark may hold either, both or neither.
#define VOVAVEV_PLAN_PAYMENT_MARKS_COLUMNS(X)                                                                \
    VOVAVEV_HEAD_COLUMNS(X)                                                                                  \
    X(paymentId, text, notNull, schema::none, schema::none, schema::none)                                    \
    X(day, day, notNull, schema::none, schema::none, schema::none)                                           \
    X(transactionId, text, nullable, schema::none, schema::none, schema::none)                               \
    X(amountMinor, integer, nullable, schema::none, schema::none, schema::none)                              \
    VOVAVEV_STAMP_COLUMNS(X)

// Every table in creation order: declaration, row record, change record, column list.
#define VOVAVEV_TABLES(T)                                                                                    \
    T(Banks, BankRow, BanksCompanion, VOVAVEV_BANKS_COLUMNS)                                                 \
    T(Accounts, AccountRow, AccountsCompanion, VOVAVEV_ACCOUNTS_COLUMNS)                                     \
    T(Categories, CategoryRow, CategoriesCompanion, VOVAVEV_CATEGORIES_COLUMNS)                              \
    T(RecurringRules, RecurringRuleRow, RecurringRulesCompanion, VOVAVEV_RECURRING_RULES_COLUMNS)            \
    T(Transactions, TransactionRow, TransactionsCompanion, VOVAVEV_TRANSACTIONS_COLUMNS)                     \
    T(Budgets, BudgetRow, BudgetsCompanion, VOVAVEV_BUDGETS_COLUMNS)                                         \
    T(RecurringApplications, RecurringApplicationRow, RecurringApplicationsCompanion,                        \
      VOVAVEV_RECURRING_APPLICATIONS_COLUMNS)                                                                \
    T(Settings, SettingsRow, SettingsCompanion, VOVAVEV_SETTINGS_COLUMNS)                                    \
    T(ActualBalances, ActualBalanceRow, ActualBalancesCompanion, VOVAVEV_ACTUAL_BALANCES_COLUMNS)            \
    T(Tasks, TaskRow, TasksCompanion, VOVAVEV_TASKS_COLUMNS)                                                 \
    T(TaskMarks, TaskMarkRow, TaskMarksCompanion, VOVAVEV_TASK_MARKS_COLUMNS)                                \
    T(PlanPayments, PlanPaymentRow, PlanPaymentsCompanion, VOVAVEV_PLAN_PAYMENTS_COLUMNS)                    \
    T(PlanPaymentMarks, PlanPaymentMarkRow, PlanPaymentMarksCompanion, VOVAVEV_PLAN_PAYMENT_MARKS_COLUMNS)

// Rows, slots and handles all take their C++ type from here, so they cannot disagree about a
// column. For bankId it gives FieldType<ColumnKind::text, Null::nullable>. A new column kind needs
// both an enumerator in ColumnKind and a matching FieldType.
#define VOVAVEV_FIELD_TYPE(kind, null) FieldType<ColumnKind::kind, Null::null>
// Enumerators count up from 0 without gaps, so each equals the column's index in the array built
// in tables.cpp. The trailing columnCount is then the number of columns, which also means that no
// column may have that name.
#define VOVAVEV_IX_ENTRY(name, kind, null, dflt, cons, ref) name,
// The empty braces value-initialise the field, so a new row holds no indeterminate numbers or
// flags before read() or a caller fills it.
#define VOVAVEV_ROW_FIELD(name, kind, null, dflt, cons, ref) VOVAVEV_FIELD_TYPE(kind, null) name{};
// Wrapping the field type in a Slot keeps "not given" apart from "set to null". For a nullable
// column such as deletedAt these are two different states: an absent slot says nothing about the
// column, while a present one can carry null.
#define VOVAVEV_SLOT_FIELD(name, kind, null, dflt, cons, ref) Slot<VOVAVEV_FIELD_TYPE(kind, null)> name{};
// Calls f for absent slots too, so f has to test for presence itself. It receives a Slot of a
// different type for different columns, which calls for a generic lambda or an overloaded
// callable. The position is passed as int and can index the columns of the table's definition.
#define VOVAVEV_SLOT_VISIT(name, kind, null, dflt, cons, ref) f(int(Ix::name), name);
// The assignment makes the slot present even when the row's value is null or equals the column
// default. A copied row therefore keeps an explicit null in bankId instead of leaving the column
// out.
#define VOVAVEV_SLOT_FROM_ROW(name, kind, null, dflt, cons, ref) changes.name = row.name;
// Runs for each table object, after the Table base is constructed, so qualifier() can already
// reflect the alias. The pointer leads into the static definition and not into the object, so
// handles of two aliases of one table share the same ColumnInfo and differ in qualifier. Ix serves
// both as array index and as the position kept in the handle.
#define VOVAVEV_COL_MEMBER(name, kind, null, dflt, cons, ref)                                                \
    Col<VOVAVEV_FIELD_TYPE(kind, null)> name{qualifier(), &definition().columns[Ix::name], Ix::name};

// For Banks this yields BanksIx, BankRow, BanksCompanion and Banks. The enum sits in its own
// struct so that names such as id or type do not clash between tables, and it comes first because
// the later types use it. The defaulted comparisons cover every field, stamps included, so two
// rows differing only in updatedAt are unequal. definition(), table() and read() are only declared
// here; VOVAVEV_DEFINE_TABLE in tables.cpp supplies them.
#define VOVAVEV_DECLARE_TABLE(Type, RowType, CompanionType, COLUMNS)                                         \
    struct Type##Ix {                                                                                        \
        enum : int { COLUMNS(VOVAVEV_IX_ENTRY) columnCount };                                                \
    };                                                                                                       \
    /* One stored row: one field per column, in column order. */                                             \
    struct RowType {                                                                                         \
        COLUMNS(VOVAVEV_ROW_FIELD)                                                                           \
        bool operator==(const RowType&) const = default;                                                     \
    };                                                                                                       \
    /* One slot per column, absent unless set; see insertForm and Update::set. */                            \
    struct CompanionType {                                                                                   \
        using Ix = Type##Ix;                                                                                 \
        COLUMNS(VOVAVEV_SLOT_FIELD)                                                                          \
        bool operator==(const CompanionType&) const = default;                                               \
        static const TableInfo& table();                                                                     \
        /* Every slot present with the row's value: a whole row to insert again (backups, copies). */        \
        static CompanionType fromRow(const RowType& row) {                                                   \
            CompanionType changes;                                                                           \
            COLUMNS(VOVAVEV_SLOT_FROM_ROW)                                                                   \
            return changes;                                                                                  \
        }                                                                                                    \
        template <typename F> void forEachSlot(F&& f) const { COLUMNS(VOVAVEV_SLOT_VISIT) }                  \
    };                                                                                                       \
    class Type : public Table {                                                                              \
    public:                                                                                                  \
        using Ix = Type##Ix;                                                                                 \
        using Row = RowType;                                                                                 \
        using Companion = CompanionType;                                                                     \
        static const TableInfo& definition();                                                                \
        /* An alias (a literal) lets one table appear twice in a join. */                                    \
        explicit Type(const char* alias = nullptr) : Table(definition(), alias) {}                           \
        /* The row from result columns first .. first + column count, in declared order. */                  \
        static Row read(sqlite3_stmt* stmt, int first);                                                      \
        COLUMNS(VOVAVEV_COL_MEMBER)                                                                          \
    };

VOVAVEV_TABLES(VOVAVEV_DECLARE_TABLE)

#undef VOVAVEV_DECLARE_TABLE
#undef VOVAVEV_COL_MEMBER
#undef VOVAVEV_SLOT_FROM_ROW
#undef VOVAVEV_SLOT_VISIT
#undef VOVAVEV_SLOT_FIELD
#undef VOVAVEV_ROW_FIELD
#undef VOVAVEV_IX_ENTRY
#undef VOVAVEV_FIELD_TYPE

// The settings insert form: the local user, theme "system", kopecks shown.
SettingsCompanion settingsInsertForm();

// Every table in creation order.
const std::array<const TableInfo*, 13>& allTables();
// The unique live indexes, in creation order (the last one is made with IF NOT EXISTS).
const std::array<LiveIndexInfo, 5>& liveIndexes();

} // namespace vovavev
