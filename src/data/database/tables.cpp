/*
 * Gives each declared table its runtime description and its row reader. The column lists are
 * expanded into constant arrays, the CHECK texts stand beside them, and one macro joins both with
 * the SQL name in a static TableInfo shared by the table class and its change record. The same
 * lists drive the reading of a result row field by field. The last functions hand out the settings
 * form, the ordered table list and the extra indexes.
 */
#include "data/database/tables.h"

namespace vovavev {

namespace {

// The # operator makes the SQL column name equal to the C++ field name, and the comparison turns
// nullability into a bool. The bankId entry of accounts, for example, becomes ColumnInfo{"bankId",
// ColumnKind::text, true, nullptr, nullptr, "banks"}.
#define VOVAVEV_COLUMN_INFO(name, kind, null, dflt, cons, ref)                                               \
    ColumnInfo{#name, ColumnKind::kind, Null::null == Null::nullable, dflt, cons, ref},

// Tests the shape only: 2024-02-31 and 2024-99-99 pass, 2024-2-3 fails. The fixed width with
// leading zeros makes text order equal date order, which the endOn and maturityOn comparisons
// below depend on. The argument has to be a string literal, since the parts are joined by literal
// concatenation.
#define DAY_GLOB(column) "\"" column "\" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"

// BETWEEN over NULL is NULL, which a CHECK lets through; the IS NOT NULL keeps the shapes exact.
#define SCHEDULE_SHAPE                                                                                       \
    "CHECK ((\"schedule\" = 'once' AND \"weekdays\" IS NULL AND \"dayOfMonth\" IS NULL AND "                 \
    "\"lastDayOfMonth\" = 0) OR "                                                                            \
    "(\"schedule\" = 'daily' AND \"weekdays\" IS NULL AND \"dayOfMonth\" IS NULL AND \"lastDayOfMonth\" = "  \
    "0) "                                                                                                    \
    "OR (\"schedule\" = 'weekly' AND \"weekdays\" IS NOT NULL AND length(trim(\"weekdays\")) > 0 AND "       \
    "\"dayOfMonth\" IS NULL AND \"lastDayOfMonth\" = 0) OR "                                                 \
    "(\"schedule\" = 'monthly' AND \"weekdays\" IS NULL AND ((\"lastDayOfMonth\" = 1 AND \"dayOfMonth\" IS " \
    "NULL) OR (\"lastDayOfMonth\" = 0 AND \"dayOfMonth\" IS NOT NULL AND \"dayOfMonth\" BETWEEN 1 AND "      \
    "28))))"

constexpr ColumnInfo banksColumns[] = {VOVAVEV_BANKS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// The length is taken after trimming, so a name of three spaces counts as 0 and is refused. The
// stored value itself is not trimmed, so 40 letters plus outer spaces still pass.
constexpr const char* banksChecks[] = {
    "CHECK (length(trim(\"name\")) BETWEEN 1 AND 40)",
};

constexpr ColumnInfo accountsColumns[] = {VOVAVEV_ACCOUNTS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// The rate and both dates belong to deposits alone: another type must leave all three null, while
// a deposit may fill some, all or none. The rate runs from 0 to 10000 inclusive. The order check
// applies when both dates are present, and equal days pass.
constexpr const char* accountsChecks[] = {
    "CHECK (length(trim(\"name\")) BETWEEN 1 AND 40)",
    "CHECK (\"type\" IN ('cash', 'card', 'deposit', 'other'))",
    "CHECK (\"type\" = 'deposit' OR (\"annualRateBps\" IS NULL AND \"openedOn\" IS NULL AND \"maturityOn\" "
    "IS "
    "NULL))",
    "CHECK (\"annualRateBps\" IS NULL OR (\"annualRateBps\" >= 0 AND \"annualRateBps\" <= 10000))",
    "CHECK (\"openedOn\" IS NULL OR " DAY_GLOB("openedOn") ")",
    "CHECK (\"maturityOn\" IS NULL OR " DAY_GLOB("maturityOn") ")",
    "CHECK (\"openedOn\" IS NULL OR \"maturityOn\" IS NULL OR \"maturityOn\" >= \"openedOn\")",
};

constexpr ColumnInfo categoriesColumns[] = {VOVAVEV_CATEGORIES_COLUMNS(VOVAVEV_COLUMN_INFO)};
// A null kind would make the IN test null, which a CHECK accepts; the NOT NULL on the column is
// what refuses it.
constexpr const char* categoriesChecks[] = {
    "CHECK (length(trim(\"name\")) BETWEEN 1 AND 40)",
    "CHECK (\"kind\" IN ('expense', 'income'))",
};

constexpr ColumnInfo recurringRulesColumns[] = {VOVAVEV_RECURRING_RULES_COLUMNS(VOVAVEV_COLUMN_INFO)};
// Two checks tie columns together. A monthly rule has either a day from 1 to 28, which exists in
// every month, or the last-day flag with a null day; a weekly rule has a weekday from 1 to 7 and
// neither of those. Monthly with dayOfMonth 31 is therefore refused. A transfer needs a target
// account and no category, and an expense or income needs the reverse.
constexpr const char* recurringRulesChecks[] = {
    "CHECK (length(trim(\"title\")) BETWEEN 1 AND 80)",
    "CHECK (\"amountMinor\" > 0)",
    "CHECK (length(\"description\") <= 200)",
    "CHECK (" DAY_GLOB("startOn") ")",
    "CHECK (" DAY_GLOB("nextOn") ")",
    "CHECK ((\"frequency\" = 'monthly' AND \"weekday\" IS NULL AND ((\"lastDayOfMonth\" = 1 AND "
    "\"dayOfMonth\" "
    "IS NULL) OR (\"lastDayOfMonth\" = 0 AND \"dayOfMonth\" IS NOT NULL AND \"dayOfMonth\" BETWEEN 1 AND "
    "28))) "
    "OR (\"frequency\" = 'weekly' AND \"weekday\" IS NOT NULL AND \"weekday\" BETWEEN 1 AND 7 AND "
    "\"dayOfMonth\" IS NULL AND \"lastDayOfMonth\" = 0))",
    "CHECK ((\"type\" = 'transfer' AND \"categoryId\" IS NULL AND \"toAccountId\" IS NOT NULL) OR (\"type\" "
    "IN "
    "('expense', 'income') AND \"categoryId\" IS NOT NULL AND \"toAccountId\" IS NULL))",
};

constexpr ColumnInfo transactionsColumns[] = {VOVAVEV_TRANSACTIONS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// The minute range 0 to 1439 holds 1440 values, as many as a day has minutes. A transfer has no
// minute and no category, needs a target account and cannot be a correction; an expense or income
// needs a minute and a category and has no target account. SQLite tests these on every write, so
// changing a row's type means changing the dependent columns in the same statement.
constexpr const char* transactionsChecks[] = {
    "CHECK (\"amountMinor\" > 0)",
    "CHECK (" DAY_GLOB("happenedOn") ")",
    "CHECK (length(\"description\") <= 200)",
    "CHECK (\"happenedMinute\" IS NULL OR (\"happenedMinute\" >= 0 AND \"happenedMinute\" <= 1439))",
    "CHECK ((\"type\" = 'transfer' AND \"happenedMinute\" IS NULL AND \"categoryId\" IS NULL AND "
    "\"toAccountId\" "
    "IS NOT NULL AND \"isCorrection\" = 0) OR (\"type\" IN ('expense', 'income') AND \"happenedMinute\" IS "
    "NOT "
    "NULL AND \"categoryId\" IS NOT NULL AND \"toAccountId\" IS NULL))",
};

constexpr ColumnInfo budgetsColumns[] = {VOVAVEV_BUDGETS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// Zero is refused along with negative limits, and the column is not null, so a budget row cannot
// exist without a real limit.
constexpr const char* budgetsChecks[] = {
    "CHECK (\"limitMinor\" > 0)",
};

constexpr ColumnInfo recurringApplicationsColumns[] = {
    VOVAVEV_RECURRING_APPLICATIONS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// Status and transactionId move together: created without a transaction fails, and so does skipped
// with one.
constexpr const char* recurringApplicationsChecks[] = {
    "CHECK (" DAY_GLOB("happenedOn") ")",
    "CHECK (\"status\" IN ('created', 'skipped'))",
    ("CHECK ((\"status\" = 'created' AND \"transactionId\" IS NOT NULL) OR (\"status\" = 'skipped' AND "
     "\"transactionId\" IS NULL))"),
};

constexpr ColumnInfo settingsColumns[] = {VOVAVEV_SETTINGS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// settingsInsertForm writes "system", so that word has to stay in this list or inserting the form
// fails.
constexpr const char* settingsChecks[] = {
    "CHECK (\"theme\" IN ('system', 'light', 'dark'))",
};

constexpr ColumnInfo actualBalancesColumns[] = {VOVAVEV_ACTUAL_BALANCES_COLUMNS(VOVAVEV_COLUMN_INFO)};
// Guarded like every other calendar-day column: reconciliation compares days as text.
constexpr const char* actualBalancesChecks[] = {
    "CHECK (" DAY_GLOB("day") ")",
};

constexpr ColumnInfo tasksColumns[] = {VOVAVEV_TASKS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// endOn may be null or equal to startOn, but not earlier. The shared schedule text names its
// columns directly, so a table using it must have schedule, weekdays, dayOfMonth and
// lastDayOfMonth. A weekly row whose weekdays is a single space is refused, because the trimmed
// length is 0.
constexpr const char* tasksChecks[] = {
    "CHECK (length(trim(\"title\")) BETWEEN 1 AND 80)",
    "CHECK (length(\"details\") <= 200)",
    "CHECK (" DAY_GLOB("startOn") ")",
    "CHECK (\"endOn\" IS NULL OR " DAY_GLOB("endOn") ")",
    "CHECK (\"endOn\" IS NULL OR \"endOn\" >= \"startOn\")",
    SCHEDULE_SHAPE,
};

constexpr ColumnInfo taskMarksColumns[] = {VOVAVEV_TASK_MARKS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// The limit counts untrimmed characters, and the column's default, an empty comment, passes.
constexpr const char* taskMarksChecks[] = {
    "CHECK (" DAY_GLOB("day") ")",
    "CHECK (length(\"comment\") <= 200)",
};

constexpr ColumnInfo planPaymentsColumns[] = {VOVAVEV_PLAN_PAYMENTS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// Unlike a recurring rule, a plan payment may have a null amount and cannot be a transfer. Its
// schedule rules are the same text as for tasks, so an edit to that macro reaches both tables.
constexpr const char* planPaymentsChecks[] = {
    "CHECK (length(trim(\"title\")) BETWEEN 1 AND 80)",
    "CHECK (length(\"comment\") <= 200)",
    "CHECK (\"type\" IN ('expense', 'income'))",
    "CHECK (\"amountMinor\" IS NULL OR \"amountMinor\" > 0)",
    "CHECK (" DAY_GLOB("startOn") ")",
    "CHECK (\"endOn\" IS NULL OR " DAY_GLOB("endOn") ")",
    "CHECK (\"endOn\" IS NULL OR \"endOn\" >= \"startOn\")",
    SCHEDULE_SHAPE,
};

constexpr ColumnInfo planPaymentMarksColumns[] = {VOVAVEV_PLAN_PAYMENT_MARKS_COLUMNS(VOVAVEV_COLUMN_INFO)};
// The transactionId column declares no reference, so this check stops a blank id but not one that
// matches no transaction. For the amount, null passes and 0 does not.
constexpr const char* planPaymentMarksChecks[] = {
    "CHECK (" DAY_GLOB("day") ")",
    "CHECK (\"amountMinor\" IS NULL OR \"amountMinor\" > 0)",
    "CHECK (\"transactionId\" IS NULL OR length(trim(\"transactionId\")) > 0)",
};

#undef SCHEDULE_SHAPE
#undef DAY_GLOB
#undef VOVAVEV_COLUMN_INFO

} // namespace

// The enum position doubles as the offset in the result: with first = 6, userId at position 1 is
// read from result column 7. A query must therefore select the columns in declared order without
// gaps.
#define VOVAVEV_READ_FIELD(name, kind, null, dflt, cons, ref) readColumn(stmt, first + Ix::name, row.name);

// The static in definition() is built on the first call, so callers do not depend on the order in
// which globals are initialised. table() returns the same object, giving one address per table for
// both types. COLUMNS receives the name of a list macro, which expands once the preprocessor
// rescans it with its bracket.
#define VOVAVEV_DEFINE_TABLE(Type, RowType, CompanionType, COLUMNS, sqlName, columnsArray, checks, owner)    \
    const TableInfo& Type::definition() {                                                                    \
        /* The primary key is always the first column. */                                                    \
        static const TableInfo info{sqlName, columnsArray, checks, columnsArray[0].name, owner};             \
        return info;                                                                                         \
    }                                                                                                        \
    const TableInfo& CompanionType::table() {                                                                \
        return Type::definition();                                                                           \
    }                                                                                                        \
    RowType Type::read(sqlite3_stmt* stmt, int first) {                                                      \
        RowType row;                                                                                         \
        COLUMNS(VOVAVEV_READ_FIELD)                                                                          \
        return row;                                                                                          \
    }

// Each type in VOVAVEV_TABLES needs one entry here, or its definition() stays undefined and
// linking fails. The SQL name must match the reference targets in the column lists and the table
// names in liveIndexes, because nothing compares those strings at compile time.
VOVAVEV_DEFINE_TABLE(Banks, BankRow, BanksCompanion, VOVAVEV_BANKS_COLUMNS, "banks", banksColumns,
                     banksChecks, "idx_banks_user")
VOVAVEV_DEFINE_TABLE(Accounts, AccountRow, AccountsCompanion, VOVAVEV_ACCOUNTS_COLUMNS, "accounts",
                     accountsColumns, accountsChecks, "idx_accounts_user")
VOVAVEV_DEFINE_TABLE(Categories, CategoryRow, CategoriesCompanion, VOVAVEV_CATEGORIES_COLUMNS, "categories",
                     categoriesColumns, categoriesChecks, "idx_categories_user")
VOVAVEV_DEFINE_TABLE(RecurringRules, RecurringRuleRow, RecurringRulesCompanion,
                     VOVAVEV_RECURRING_RULES_COLUMNS, "recurring_rules", recurringRulesColumns,
                     recurringRulesChecks, "idx_recurring_rules_user")
VOVAVEV_DEFINE_TABLE(Transactions, TransactionRow, TransactionsCompanion, VOVAVEV_TRANSACTIONS_COLUMNS,
                     "transactions", transactionsColumns, transactionsChecks, "idx_transactions_user")
VOVAVEV_DEFINE_TABLE(Budgets, BudgetRow, BudgetsCompanion, VOVAVEV_BUDGETS_COLUMNS, "budgets", budgetsColumns,
                     budgetsChecks, "idx_budgets_user")
VOVAVEV_DEFINE_TABLE(RecurringApplications, RecurringApplicationRow, RecurringApplicationsCompanion,
                     VOVAVEV_RECURRING_APPLICATIONS_COLUMNS, "recurring_applications",
                     recurringApplicationsColumns, recurringApplicationsChecks,
                     "idx_recurring_applications_user")
VOVAVEV_DEFINE_TABLE(Settings, SettingsRow, SettingsCompanion, VOVAVEV_SETTINGS_COLUMNS, "settings",
                     settingsColumns, settingsChecks, nullptr)
VOVAVEV_DEFINE_TABLE(ActualBalances, ActualBalanceRow, ActualBalancesCompanion,
                     VOVAVEV_ACTUAL_BALANCES_COLUMNS, "actual_balances", actualBalancesColumns,
                     actualBalancesChecks, "idx_actual_balances_user")
VOVAVEV_DEFINE_TABLE(Tasks, TaskRow, TasksCompanion, VOVAVEV_TASKS_COLUMNS, "tasks", tasksColumns,
                     tasksChecks, "idx_tasks_user")
VOVAVEV_DEFINE_TABLE(TaskMarks, TaskMarkRow, TaskMarksCompanion, VOVAVEV_TASK_MARKS_COLUMNS, "task_marks",
                     taskMarksColumns, taskMarksChecks, "idx_task_marks_user")
VOVAVEV_DEFINE_TABLE(PlanPayments, PlanPaymentRow, PlanPaymentsCompanion, VOVAVEV_PLAN_PAYMENTS_COLUMNS,
                     "plan_payments", planPaymentsColumns, planPaymentsChecks, "idx_plan_payments_user")
VOVAVEV_DEFINE_TABLE(PlanPaymentMarks, PlanPaymentMarkRow, PlanPaymentMarksCompanion,
                     VOVAVEV_PLAN_PAYMENT_MARKS_COLUMNS, "plan_payment_marks", planPaymentMarksColumns,
                     planPaymentMarksChecks, "idx_plan_payment_marks_user")

#undef VOVAVEV_DEFINE_TABLE
#undef VOVAVEV_READ_FIELD

SettingsCompanion settingsInsertForm() {
    // Slots start absent. The three set below are the not-null columns of settings; updatedAt is
    // nullable and stays absent.
    SettingsCompanion form;
    form.userId = localUserId;
    form.theme = QStringLiteral("system");
    form.showKopecks = true;
    return form;
}

// The pointers lead to the statics inside each definition(), not to temporaries. The size has to
// follow the table list: one table too many does not compile, but a size that is too large would
// leave null pointers at the end.
const std::array<const TableInfo*, 13>& allTables() {
#define VOVAVEV_TABLE_INFO(Type, RowType, CompanionType, COLUMNS) &Type::definition(),
    static const std::array<const TableInfo*, 13> tables{VOVAVEV_TABLES(VOVAVEV_TABLE_INFO)};
#undef VOVAVEV_TABLE_INFO
    return tables;
}

// The two columns form the key, so a second live mark for the same taskId and day conflicts with
// the first. Table and column names are plain strings here, and renaming a column in its list does
// not change them. The final bool is the IF NOT EXISTS choice.
const std::array<LiveIndexInfo, 5>& liveIndexes() {
    static const std::array<LiveIndexInfo, 5> indexes{{
        {"budgets_live_currency", "budgets", {"userId", "currencyCode"}, false},
        {"recurring_applications_live_rule_day", "recurring_applications", {"ruleId", "happenedOn"}, false},
        {"actual_balances_live_account_day", "actual_balances", {"accountId", "day"}, false},
        {"task_marks_live_task_day", "task_marks", {"taskId", "day"}, false},
        {"plan_payment_marks_live_payment_day", "plan_payment_marks", {"paymentId", "day"}, true},
    }};
    return indexes;
}

} // namespace vovavev
