// Speed of the reports over a year of a large store, next to the floor: one plain pass over the same
// entries that only adds up incomes and expenses of the period.
#include "core/clock.h"
#include "data/accounts_repository.h"
#include "data/database/app_database.h"
#include "data/ledger_store.h"
#include "domain/analytics.h"
#include "domain/ledger_snapshot.h"
#include "domain/summary.h"
#include "synthetic_ledger.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace vovavev;

namespace {

// Days are ISO text, so comparing the strings compares the dates.
const QString today = QStringLiteral("2024-06-30");
const QString yearFrom = QStringLiteral("2023-07-01"); // 366 days up to today
const QString monthFrom = QStringLiteral("2024-06-01");

// One filled database and everything the cases read from it, built once and then only read.
// Members are destroyed in reverse order, so the database goes before the folder that holds its
// file.
struct Store {
    QTemporaryDir folder;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<const LedgerSnapshot> snapshot;
    QList<AccountBalance> balances;
    AnalyticsLedger ledger;         // every operation as an entry
    AnalyticsLedger snapshotLedger; // what the program keeps: the snapshot, rows made entries per view

    explicit Store(int count) {
        // The clock stands at noon of the same day as `today`, so results don't depend on when the
        // benchmark runs.
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 6, 30), QTime(12, 0), Qt::UTC));
        database = std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("bench.sqlite")), clock);
        bench::fillSyntheticLedger(*database, {count, today, 5});
        // The order matters from here: the snapshot is taken after the filling, the balances are
        // worked out from the snapshot, and both ledgers need the two of them.
        snapshot = LedgerStore(*database).snapshot();
        balances = AccountsRepository(*database).listBalances(today, *snapshot);
        ledger = analyticsLedgerOf(snapshot->operations(), balances);
        snapshotLedger = analyticsLedgerOf(snapshot, balances);
    }
};

std::map<int, std::unique_ptr<Store>> stores;

// Builds the store on first use and returns the same one afterwards. The cases call it before
// their timing loop, so the filling is never timed, and a size whose cases are filtered out is
// never built.
Store& storeFor(int count) {
    auto& store = stores[count];
    if (!store)
        store = std::make_unique<Store>(count);
    return *store;
}

// The floor: every entry looked at once, the counting ones of the period added up.
std::pair<qint64, qint64> plainPass(const QList<AnalyticsEntry>& entries, const QString& from,
                                    const QString& to) {
    qint64 income = 0;
    qint64 expense = 0;
    for (const AnalyticsEntry& entry : entries) {
        // Both ends of the period count: with `to` at 2024-06-30 an entry of that day is added and
        // one of 2024-07-01 is not. Entries of other types pass this test but add to neither sum.
        if (entry.voided || entry.day < from || to < entry.day || entry.currency != QLatin1String("RUB"))
            continue;
        if (entry.type == QLatin1String("income"))
            income += entry.amountMinor;
        else if (entry.type == QLatin1String("expense"))
            expense += entry.amountMinor;
    }
    return {income, expense};
}

// What the analytics screen works out for one choice without the month detail.
void yearReport(const AnalyticsLedger& ledger, AnalyticsMode mode) {
    // Comes first because the later passes take the currency the report settled on.
    const AnalyticsReport report = analyticsReport(ledger.entries, mode, yearFrom, today, std::nullopt);
    benchmark::DoNotOptimize(categoryAmounts(ledger.entries, report.currency, yearFrom, today, "expense"));
    benchmark::DoNotOptimize(categoryAmounts(ledger.entries, report.currency, yearFrom, today, "income"));
    // Rebuilt on every call, so its cost is part of the measured time.
    QList<DepositBalanceLine> candidates;
    for (const AccountBalance& deposit : ledger.deposits)
        candidates.append({deposit.account.id, deposit.account.name, deposit.balanceMinor});
    benchmark::DoNotOptimize(depositPeriod(ledger.entries, report.currency, yearFrom, today, candidates));
    benchmark::DoNotOptimize(report);
}

// These names become part of the case names, and printSummary looks the results up by the same
// text.
const std::pair<const char*, AnalyticsMode> modes[] = {
    {"days", AnalyticsMode::days}, {"weeks", AnalyticsMode::weeks}, {"months", AnalyticsMode::months}};

void registerCases(int count) {
    const std::string n = std::string("/").append(std::to_string(count));
    const auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
    };
    // The lambdas run long after this function has returned, so they hold the count by value.
    add("plainPass" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        for (auto _ : state)
            benchmark::DoNotOptimize(plainPass(store.ledger.entries, yearFrom, today));
    });
    add("analyticsLedgerOf" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        for (auto _ : state)
            benchmark::DoNotOptimize(analyticsLedgerOf(store.snapshot->operations(), store.balances));
    });
    for (const auto& [name, mode] : modes) {
        // A structured binding can't be captured by its plain name before C++20, so the mode is
        // copied into a capture of its own.
        add(std::string("yearReport_") + name + n, [count, mode = mode](benchmark::State& state) {
            Store& store = storeFor(count);
            for (auto _ : state)
                yearReport(store.ledger, mode);
        });
        // Unlike yearReport, this starts from the ledger that keeps the snapshot, so turning rows
        // into entries is inside the measured time.
        add(std::string("analyticsView_") + name + n, [count, mode = mode](benchmark::State& state) {
            Store& store = storeFor(count);
            const AnalyticsChoice choice{mode, yearFrom, today, std::nullopt, std::nullopt, today};
            for (auto _ : state)
                benchmark::DoNotOptimize(analyticsView(store.snapshotLedger, choice));
        });
    }
    // The balances were worked out when the store was built, so their cost is not in this figure.
    add("summaryMonth" + n, [count](benchmark::State& state) {
        Store& store = storeFor(count);
        for (auto _ : state)
            benchmark::DoNotOptimize(summarySheetOf(store.balances, *store.snapshot, monthFrom, today));
    });
}

// Prints the usual console table and also keeps the CPU time of each case, so that printSummary
// can set the cases against the floor after the run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the full name with the size, such as "plainPass/100000". A repeated run of the same
    // name replaces the earlier figure.
    std::map<std::string, double> millis;

    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates such as means are passed over, and a run without iterations would divide by
        // zero. The accumulated time is in seconds for all iterations: 0.6 s over 200 iterations
        // gives 3 ms.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                // CPU time: on a shared machine the wall clock measures the neighbours too.
                millis[run.benchmark_name()] = run.cpu_accumulated_time * 1000.0 / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

void printSummary(const SummaryReporter& reporter, const std::vector<int>& counts) {
    const char* cases[] = {"analyticsLedgerOf",    "yearReport_days",    "yearReport_weeks",
                           "yearReport_months",    "analyticsView_days", "analyticsView_weeks",
                           "analyticsView_months", "summaryMonth"};
    std::printf("\n%-22s %9s %12s %14s\n", "case", "N", "cpu ms", "x plain pass");
    for (const int count : counts) {
        const std::string n = std::string("/").append(std::to_string(count));
        // A case that didn't run, for example because of a filter, gives 0 and shows as 0.000 in
        // the table.
        const auto time = [&](const std::string& name) {
            const auto found = reporter.millis.find(name + n);
            return found == reporter.millis.end() ? 0.0 : found->second;
        };
        // Without a time for the plain pass there is nothing to divide by, so the whole size is
        // left out. With a floor of 0.5 ms, a case of 6 ms prints 12.00.
        const double floor = time("plainPass");
        if (floor <= 0)
            continue;
        std::printf("%-22s %9d %12.3f %14s\n", "plainPass", count, floor, "1.00");
        for (const char* name : cases)
            std::printf("%-22s %9d %12.3f %14.2f\n", name, count, time(name), time(name) / floor);
    }
    std::printf(
        "\nyearReport: analyticsReport, both categoryAmounts and depositPeriod over 366 days;\n"
        "analyticsView adds the month detail (two more passes); each computation is one pass over the\n"
        "entries plus sorting; summaryMonth reads the operations of one month\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<int> counts = {100000};
    for (const int count : counts)
        registerCases(count);
    // Takes the library's own flags out of the arguments; whatever is left is unknown and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, counts);
    // Closes the databases and removes their folders while the application object still exists.
    // Left to the static map, that would happen after main had destroyed it.
    stores.clear();
    benchmark::Shutdown();
    return 0;
}
