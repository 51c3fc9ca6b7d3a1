// Speed of the ledger on a large personal store, each case next to a plain reading of the same rows.
#include "core/clock.h"
#include "data/accounts_repository.h"
#include "data/database/app_database.h"
#include "data/ledger_store.h"
#include "data/recurring_repository.h"
#include "data/transactions_repository.h"
#include "domain/balance.h"
#include "domain/operation_query.h"
#include "domain/page_window.h"
#include "synthetic_ledger.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace vovavev;

namespace {

// Used for the fill, the balances, the selections and the due rules. The clock in Store stands at
// noon of the same date, so both have to move together.
const QString today = QStringLiteral("2024-06-30");

// One stored operation as a hand-written loader would hold it: texts as they come, stamps unparsed.
struct PlainOperation {
    QString id;
    QString type;
    QString accountId;
    QString toAccountId;
    QString depositId;
    QString categoryId;
    qint64 amountMinor = 0;
    QString happenedOn;
    // -1 stands for a missing minute. As later minutes come first in the sort, such rows end up
    // behind those of the same day that have one.
    int happenedMinute = -1;
    QString description;
    QString voidedAt;
    QString createdAt;
    QString accountName;
    QString categoryName;
    QString currencyCode;
};

// NULL becomes a null string. The byte count is passed along, so the length does not have to be
// searched for.
QString textOf(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromUtf8(column.getText(), column.getBytes());
}

// The baseline: the live rows and the names they point to, read with plain prepared statements and
// sorted in the display order.
std::vector<PlainOperation> readPlain(SQLite::Database& db) {
    const std::string user = localUserId.toStdString();
    struct Names {
        QString name;
        QString currency;
    };
    // Names are loaded into hashes first, so each operation finds its account and category by
    // lookup and the main query needs no join.
    QHash<QString, Names> accounts;
    SQLite::Statement accountRows(
        db, R"(SELECT "id", "name", "currencyCode" FROM "accounts" WHERE "userId" = ?)");
    accountRows.bind(1, user);
    while (accountRows.executeStep())
        accounts.insert(textOf(accountRows.getColumn(0)),
                        {textOf(accountRows.getColumn(1)), textOf(accountRows.getColumn(2))});
    QHash<QString, QString> categories;
    SQLite::Statement categoryRows(db, R"(SELECT "id", "name" FROM "categories" WHERE "userId" = ?)");
    categoryRows.bind(1, user);
    while (categoryRows.executeStep())
        categories.insert(textOf(categoryRows.getColumn(0)), textOf(categoryRows.getColumn(1)));

    std::vector<PlainOperation> result;
    SQLite::Statement rows(db, R"(SELECT "id", "type", "accountId", "toAccountId", "depositId", "categoryId",
                                  "amountMinor", "happenedOn", "happenedMinute", "description", "voidedAt", "createdAt"
                                  FROM "transactions" WHERE "userId" = ? AND "deletedAt" IS NULL)");
    rows.bind(1, user);
    while (rows.executeStep()) {
        PlainOperation op;
        op.id = textOf(rows.getColumn(0));
        op.type = textOf(rows.getColumn(1));
        op.accountId = textOf(rows.getColumn(2));
        op.toAccountId = textOf(rows.getColumn(3));
        op.depositId = textOf(rows.getColumn(4));
        op.categoryId = textOf(rows.getColumn(5));
        op.amountMinor = rows.getColumn(6).getInt64();
        op.happenedOn = textOf(rows.getColumn(7));
        op.happenedMinute = rows.getColumn(8).isNull() ? -1 : rows.getColumn(8).getInt();
        op.description = textOf(rows.getColumn(9));
        op.voidedAt = textOf(rows.getColumn(10));
        op.createdAt = textOf(rows.getColumn(11));
        // An operation whose account is not found is kept, with its name and currency left empty;
        // the category lookup below likewise gives an empty string.
        const auto account = accounts.constFind(op.accountId);
        if (account != accounts.constEnd()) {
            op.accountName = account->name;
            op.currencyCode = account->currency;
        }
        op.categoryName = categories.value(op.categoryId);
        result.push_back(std::move(op));
    }
    // The newest day comes first; ISO dates sort correctly as text. Within a day transfers come
    // after all other kinds. Of two expenses at minutes 600 and 545 the one at 600 leads, and a
    // transfer of that day follows both.
    std::sort(result.begin(), result.end(), [](const PlainOperation& a, const PlainOperation& b) {
        if (a.happenedOn != b.happenedOn)
            return a.happenedOn > b.happenedOn;
        const bool aTransfer = a.type == QLatin1String("transfer");
        const bool bTransfer = b.type == QLatin1String("transfer");
        if (aTransfer != bTransfer)
            return bTransfer;
        // Both rows are of the same sort by now, so one flag decides for both: transfers are
        // ordered by creation stamp, the rest by minute, later ones first.
        if (aTransfer ? a.createdAt != b.createdAt : a.happenedMinute != b.happenedMinute)
            return aTransfer ? a.createdAt > b.createdAt : a.happenedMinute > b.happenedMinute;
        // The id settles ties, so the result does not depend on the order in which SQLite returned
        // the rows.
        return a.id < b.id;
    });
    return result;
}

// One store of N operations, made once and shared by that N's cases.
struct Store {
    // First member, so the directory is still there when the database closes.
    QTemporaryDir folder;
    std::unique_ptr<AppDatabase> database;
    bench::SyntheticLedger ledger;
    QList<Operation> operations;
    QList<Account> accounts;
    QList<LedgerEntry> entries;
    QList<BalanceFact> facts;

    // Writing comes first and reading after it: the ledger is filled and the rules are added, then
    // the lists are loaded from the finished store. Cases on plain functions work on these lists
    // without touching the database.
    explicit Store(int count) {
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 6, 30), QTime(12, 0), Qt::UTC));
        database = std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("bench.sqlite")), clock);
        ledger = bench::fillSyntheticLedger(*database, {count, today, 5});
        bench::addLaggingRules(*database, ledger, today, 20);
        operations = TransactionsRepository(*database).listLive();
        AccountsRepository accountsRepository(*database);
        // Takes the accounts out of the balance list, so linearPass and balancesFor get them in
        // the order listBalances gives.
        for (const AccountBalance& balance : accountsRepository.listBalances(today))
            accounts.append(balance.account);
        entries = ledgerEntriesOf(*readLedgerSnapshot(*database));
        facts = accountsRepository.balanceFacts();
    }
};

std::map<int, std::unique_ptr<Store>> stores;

Store& storeFor(int count) {
    // Indexing creates an empty pointer for a new count, which is then filled. Map entries do not
    // move, so references handed out earlier stay valid when another size is added.
    auto& store = stores[count];
    if (!store)
        store = std::make_unique<Store>(count);
    return *store;
}

// Searches by text alone; the amount keeps its default.
OperationSelection textSelection() {
    OperationSelection selection;
    selection.query = QStringLiteral("кафе");
    selection.today = today;
    return selection;
}

// The typed text and the amount are given side by side: 150 corresponds to 15000 in minor units.
// Both have to be changed together.
OperationSelection amountSelection() {
    OperationSelection selection;
    selection.query = QStringLiteral("150");
    selection.amountMinor = 15000;
    selection.today = today;
    return selection;
}

// The cases run long after this function has returned, so count is captured by value. Each one
// fetches its store before the loop, which leaves the filling untimed.
void registerCases(int count) {
    // Gives names such as listLive/100000. printSummary builds the same suffix to find the results
    // again.
    const std::string n = std::string("/").append(std::to_string(count));
    const auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
    };
    add("baseline" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        for (auto _ : state)
            benchmark::DoNotOptimize(readPlain(store.database->connection()));
    });
    // Comparable with the baseline, which also reads the live operations of the local user and
    // puts them in display order.
    add("listLive" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        TransactionsRepository repository(*store.database);
        for (auto _ : state)
            benchmark::DoNotOptimize(repository.listLive());
    });
    add("listBalances" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        AccountsRepository repository(*store.database);
        for (auto _ : state)
            benchmark::DoNotOptimize(repository.listBalances(today));
    });
    add("linearPass" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        for (auto _ : state)
            benchmark::DoNotOptimize(bench::linearPass(store.accounts, store.entries, today));
    });
    add("balancesFor" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        for (auto _ : state)
            benchmark::DoNotOptimize(balancesFor(store.accounts, today, store.entries, store.facts));
    });
    // Works on the list already loaded, so it measures the selection and not the reading.
    add("selectText" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        const OperationSelection selection = textSelection();
        for (auto _ : state)
            benchmark::DoNotOptimize(selectOperations(store.operations, selection));
    });
    add("selectAmount" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        const OperationSelection selection = amountSelection();
        for (auto _ : state)
            benchmark::DoNotOptimize(selectOperations(store.operations, selection));
    });
    add("slicePage" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        // Counts on across iterations and is folded to 0 to 39: the 40th call asks for page 39,
        // the 41st for page 0 again. The time is thus an average over forty pages.
        int page = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(slicePage(store.operations, page++ % 40));
    });
    add("catchUp20x366" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        RecurringRepository repository(*store.database);
        int created = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Puts the rules back before each run, outside the timing. Without it only the first
            // iteration would find the full backlog to catch up with.
            bench::resetLaggingRules(*store.database);
            state.ResumeTiming();
            created = repository.applyDue(today);
        }
        // One more reset after the last run, as the store is shared with the other cases of this
        // size.
        bench::resetLaggingRules(*store.database);
        // The number from the last iteration; as each one starts from reset rules, it stands for a
        // single run.
        state.counters["created"] = created;
    });
}

// Keeps the console output and remembers each case's time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the full name with the count, for example listBalances/10000.
    std::map<std::string, double> millis;

    void ReportRuns(const std::vector<Run>& runs) override {
        // Only single runs with iterations are taken; aggregates are passed over, and a repeated
        // case overwrites its earlier value. Wall time in seconds is turned into milliseconds per
        // iteration: 1.5 s over 30 gives 50 ms.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                millis[run.benchmark_name()] = run.real_accumulated_time * 1000.0 / double(run.iterations);
        // Hands the runs on, so the usual console table still appears.
        ConsoleReporter::ReportRuns(runs);
    }
};

void printSummary(const SummaryReporter& reporter, const std::vector<int>& counts) {
    // Must match the names in registerCases without their suffix; one that does not match is
    // printed with 0 ms.
    const char* cases[] = {"listLive",     "listBalances", "balancesFor",  "selectText",
                           "selectAmount", "slicePage",    "catchUp20x366"};
    std::printf("\n%-16s %9s %12s %14s %14s\n", "case", "N", "ms", "x baseline", "x linear pass");
    for (const int count : counts) {
        const std::string n = std::string("/").append(std::to_string(count));
        const auto time = [&](const std::string& name) {
            const auto found = reporter.millis.find(name + n);
            return found == reporter.millis.end() ? 0.0 : found->second;
        };
        const double baseline = time("baseline");
        const double linear = time("linearPass");
        // A size is left out only when both yardsticks are absent. With one of them present its
        // rows are printed, and the ratios to the other stay blank.
        if (baseline <= 0 && linear <= 0)
            continue; // filtered out of this run
        std::printf("%-16s %9d %12.3f %14s %14s\n", "baseline", count, baseline, "1.00", "");
        std::printf("%-16s %9d %12.3f %14s %14s\n", "linearPass", count, linear, "", "1.00");
        for (const char* name : cases) {
            const double ms = time(name);
            // Starts empty, so a ratio that cannot be formed leaves its column blank instead of
            // showing a number.
            char toBaseline[32] = "";
            char toLinear[32] = "";
            if (baseline > 0)
                std::snprintf(toBaseline, sizeof toBaseline, "%.2f", ms / baseline);
            // Only balancesFor gets this ratio, because it works on the same accounts and entries
            // as the linear pass. The name is wrapped in a string so that the text is compared and
            // not the pointer.
            if (linear > 0 && std::string(name) == "balancesFor")
                std::snprintf(toLinear, sizeof toLinear, "%.2f", ms / linear);
            std::printf("%-16s %9d %12.3f %14s %14s\n", name, count, ms, toBaseline, toLinear);
        }
    }
    std::printf("\naims: listLive/100000 within 2x baseline; balancesFor within 2x linear pass\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The same list drives registration and summary, so a size added here shows up in both.
    const std::vector<int> counts = {10000, 100000};
    for (const int count : counts)
        registerCases(count);
    benchmark::Initialize(&argc, argv);
    // Stops on a flag the library does not know, before any store has been filled.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, counts);
    // Closes the databases and removes their directories while the application object is alive;
    // the global map itself is destroyed only after main.
    stores.clear();
    benchmark::Shutdown();
    return 0;
}
