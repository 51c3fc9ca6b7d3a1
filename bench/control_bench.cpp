// Speed of the budget sheet and the reconciliation list on a large personal store (100 000 operations,
// 20 accounts, 2 000 counted balances), next to the plain one-pass balance baseline.
#include "core/calendar_date.h"
#include "core/clock.h"
#include "data/accounts_repository.h"
#include "data/budgets_repository.h"
#include "data/database/app_database.h"
#include "data/ledger_store.h"
#include "data/transactions_repository.h"
#include "domain/budget.h"
#include "domain/reconciliation.h"
#include "synthetic_ledger.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace vovavev;

namespace {

// The ledger, the facts and the measured periods all end on this day. The fixed clock in Store is
// set to the same date, so the two have to change together.
const QString today = QStringLiteral("2024-06-30");
// Comes out as 2023-07-01, since 29 February 2024 lies in between. It is computed from today,
// which must stay above it: constants in one file are initialized in order.
const QString yearAgo = shiftCalendarDay(today, -365); // 366 days, both ends counted

// Holds the database and, beside it, the lists already loaded from it. The cases on domain
// functions use the lists and so measure no storage access; the repository cases go through the
// database.
struct Store {
    // First member, so it outlives the open database when the store is destroyed.
    QTemporaryDir folder;
    std::unique_ptr<AppDatabase> database;
    bench::SyntheticLedger ledger;
    int facts = 0;
    QList<Operation> operations;
    QList<Account> accounts;
    QStringList currencies;
    QList<LedgerEntry> entries;
    QList<BalanceFact> balanceFacts;
    QList<BudgetLimit> limits;

    Store() {
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 6, 30), QTime(12, 0), Qt::UTC));
        database = std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("bench.sqlite")), clock);
        ledger = bench::fillSyntheticLedger(*database, {100000, today, 5});
        // Needs the filled ledger, so it follows the fill. All writes, the limits below included,
        // come before the lists are read, otherwise the lists would miss them.
        facts = bench::addFacts(*database, ledger, today, 5, 2000);
        BudgetsRepository budgets(*database);
        budgets.setLimit(QStringLiteral("RUB"), 5000000);
        budgets.setLimit(QStringLiteral("USD"), 100000);
        limits = budgets.listLive();
        operations = TransactionsRepository(*database).listLive();
        AccountsRepository repository(*database);
        accounts = repository.liveAccounts();
        // One currency per account, in account order; accounts that share a currency repeat it.
        for (const Account& account : accounts)
            currencies.append(account.currencyCode);
        entries = ledgerEntriesOf(*readLedgerSnapshot(*database));
        balanceFacts = repository.balanceFacts();
    }
};

// A pointer and not a plain object, so that filling waits for the first case and main can destroy
// the store at a chosen moment.
std::unique_ptr<Store> store;

Store& theStore() {
    if (!store)
        store = std::make_unique<Store>();
    return *store;
}

// The names given here are looked up again as plain strings in printSummary. A renamed case would
// show there as 0. Each case fetches the store before its loop, so the fill is not timed.
void registerCases() {
    const auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    };
    add("linearPass", [](benchmark::State& state) {
        Store& s = theStore();
        for (auto _ : state)
            benchmark::DoNotOptimize(bench::linearPass(s.accounts, s.entries, today));
        state.counters["facts"] = s.facts;
    });
    add("balancesFor", [](benchmark::State& state) {
        Store& s = theStore();
        for (auto _ : state)
            benchmark::DoNotOptimize(balancesFor(s.accounts, today, s.entries, s.balanceFacts));
    });
    // The period starts and ends on the same day. The case below differs only in its start, so the
    // pair shows what the length of the period costs.
    add("reconcileDay", [](benchmark::State& state) {
        Store& s = theStore();
        for (auto _ : state)
            benchmark::DoNotOptimize(
                reconciliationLines(s.accounts, {today, today}, s.entries, s.balanceFacts, {}));
    });
    add("reconcile366", [](benchmark::State& state) {
        Store& s = theStore();
        for (auto _ : state)
            benchmark::DoNotOptimize(
                reconciliationLines(s.accounts, {yearAgo, today}, s.entries, s.balanceFacts, {}));
    });
    add("budgetSheet", [](benchmark::State& state) {
        Store& s = theStore();
        for (auto _ : state)
            benchmark::DoNotOptimize(budgetSheetOf(today, s.currencies, s.operations, s.limits));
    });
    // Unlike balancesFor, this goes through the repository and its database, which is why the
    // summary uses it as the yardstick for the other repository cases.
    add("listBalances", [](benchmark::State& state) {
        AccountsRepository repository(*theStore().database);
        for (auto _ : state)
            benchmark::DoNotOptimize(repository.listBalances(today));
    });
    add("listReconciliationDay", [](benchmark::State& state) {
        AccountsRepository repository(*theStore().database);
        for (auto _ : state)
            benchmark::DoNotOptimize(repository.listReconciliation(today, today));
    });
    add("listReconciliation366", [](benchmark::State& state) {
        AccountsRepository repository(*theStore().database);
        for (auto _ : state)
            benchmark::DoNotOptimize(repository.listReconciliation(yearAgo, today));
    });
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the run name without the suffix of an aggregate, so that a median lands on the same
    // key as the single runs it sums up.
    std::map<std::string, double> millis;

    void ReportRuns(const std::vector<Run>& runs) override {
        // CPU time: the wall clock of a shared machine says more about the neighbours. With repetitions
        // the median counts.
        for (const Run& run : runs) {
            // Guards the division below against runs that completed no iterations.
            if (run.iterations <= 0)
                continue;
            // The accumulated time is in seconds over all iterations: 2 s in 400 iterations give 5
            // ms.
            const double ms = run.cpu_accumulated_time * 1000.0 / double(run.iterations);
            // The first single run is kept until a median arrives and replaces it. Repetitions of
            // 5, 9 and 6 ms store 5 first and 6 in the end.
            if (run.run_type == Run::RT_Iteration && !millis.count(run.run_name.str()))
                millis[run.run_name.str()] = ms;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                millis[run.run_name.str()] = ms;
        }
        // The base class still prints its usual table; this class only listens in.
        ConsoleReporter::ReportRuns(runs);
    }
};

// A case that was filtered out reads as 0, and a ratio with a missing yardstick is printed as 0
// instead of dividing by zero. Domain cases are set against linearPass, repository cases against
// listBalances: 12 ms against 5 ms prints 2.40.
void printSummary(const SummaryReporter& reporter) {
    const auto time = [&](const char* name) {
        const auto found = reporter.millis.find(name);
        return found == reporter.millis.end() ? 0.0 : found->second;
    };
    const double linear = time("linearPass");
    const double repository = time("listBalances");
    std::printf("\n%-24s %10s %14s %16s\n", "case", "ms", "x linear pass", "x listBalances");
    for (const char* name : {"linearPass", "balancesFor", "reconcileDay", "reconcile366", "budgetSheet"})
        std::printf("%-24s %10.3f %14.2f\n", name, time(name), linear > 0 ? time(name) / linear : 0.0);
    for (const char* name : {"listBalances", "listReconciliationDay", "listReconciliation366"})
        std::printf("%-24s %10.3f %14s %16.2f\n", name, time(name), "",
                    repository > 0 ? time(name) / repository : 0.0);
    std::printf("\naim: reconcileDay, reconcile366 and budgetSheet within 2x the linear pass\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    registerCases();
    benchmark::Initialize(&argc, argv);
    // Flags the library did not recognize end the program before the costly store is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    // Closes the database and removes its directory while the application object still exists;
    // left to the global's destructor, this would happen after main has returned.
    store.reset();
    benchmark::Shutdown();
    return 0;
}
