// Reading and writing rows through the query builder against the same work done by hand
// with one prepared statement.
#include "data/database/app_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace vovavev;

// Serves as fill size, as the expected result size in both listings and as the factor for items
// per second.
constexpr int rowCount = 100000;

// One file with the cash account, a category and rowCount expenses, made once for all benchmarks.
class Ledger {
public:
    // Built on the first call and shared, so the benchmarks read the same file and the filling
    // happens once.
    static Ledger& instance() {
        static Ledger ledger;
        return ledger;
    }
    AppDatabase& db() { return *m_db; }

private:
    Ledger() : m_db(std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("bench.sqlite")))) {
        auto& db = *m_db;
        // Has to run first: the cash account read on the next line comes from it, and the expenses
        // below refer to that account.
        db.ensureLocalContour();
        const QString cash = db.select(db.accounts()).one()->id;
        const QString category = db.newId();
        const QDateTime now = db.nowUtc();
        db.insert(db.categories(), {.id = category,
                                    .name = QStringLiteral("Еда"),
                                    .kind = QStringLiteral("expense"),
                                    .color = QStringLiteral("red"),
                                    .iconKey = QStringLiteral("food"),
                                    .sortOrder = 0,
                                    .createdAt = now,
                                    .updatedAt = now});
        // One transaction around all inserts; otherwise SQLite would commit each row by itself and
        // the filling would take far longer.
        db.transaction([&] {
            // The values follow from i and repeat in cycles: row 1500 falls on 2020-01-01 again,
            // at minute 60, with an amount of 1600.
            for (int i = 0; i < rowCount; ++i)
                db.insert(db.transactions(),
                          {.id = db.newId(),
                           .type = QStringLiteral("expense"),
                           .accountId = cash,
                           .categoryId = category,
                           .amountMinor = 100 + i,
                           .happenedOn = QDate(2020, 1, 1).addDays(i % 1500).toString(Qt::ISODate),
                           .happenedMinute = i % 1440,
                           .description = QStringLiteral("Покупка номер %1").arg(i),
                           .createdAt = now.addSecs(i),
                           .updatedAt = now.addSecs(i)});
        });
    }

    // Declared before the database so that the file is closed before its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

void listWithBuilder(benchmark::State& state) {
    auto& db = Ledger::instance().db();
    const auto& t = db.transactions();
    for (auto _ : state) {
        // The query is built and run anew in each iteration, as listByHand prepares its statement
        // anew, so both pay for the set-up.
        auto rows = db.select(t).where(liveForLocalUser(t)).all();
        benchmark::DoNotOptimize(rows.data());
        // Makes sure the time belongs to a complete listing; both variants carry the same check.
        if (rows.size() != size_t(rowCount))
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(listWithBuilder)->Unit(benchmark::kMillisecond);

// The text is fetched before its length, so that the length refers to the UTF-8 form. A NULL
// column gives a null pointer and becomes an empty string.
QString text(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, i)) : QString();
}
// Checks the type first, which keeps NULL apart from an empty text; text() alone would give an
// empty string for both.
std::optional<QString> optionalText(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return text(s, i);
}
// Meant for columns that hold a stamp; the nullable ones go through optionalStamp, which tests for
// NULL first.
QDateTime stampAt(sqlite3_stmt* s, int i) {
    return parseStamp(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}
std::optional<QDateTime> optionalStamp(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return stampAt(s, i);
}

// The same select written out by hand: one prepared statement, columns by index.
void listByHand(benchmark::State& state) {
    auto& db = Ledger::instance().db();
    sqlite3* handle = db.connection().getHandle();
    // The position of each column here is the index used in the loop below, from id at 0 to
    // deletedAt at 16. Moving a column means moving its index too.
    const char* sql =
        "SELECT id, userId, type, accountId, toAccountId, depositId, categoryId, amountMinor, "
        "happenedOn, happenedMinute, description, isCorrection, voidedAt, recurringRuleId, "
        "createdAt, updatedAt, deletedAt FROM transactions WHERE userId = ? AND deletedAt IS NULL";
    const QByteArray user = localUserId.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle, sql, -1, &s, nullptr);
        sqlite3_bind_text(s, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
        std::vector<TransactionRow> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            TransactionRow r;
            r.id = text(s, 0);
            r.userId = text(s, 1);
            r.type = text(s, 2);
            r.accountId = text(s, 3);
            r.toAccountId = optionalText(s, 4);
            r.depositId = optionalText(s, 5);
            r.categoryId = optionalText(s, 6);
            r.amountMinor = sqlite3_column_int64(s, 7);
            r.happenedOn = text(s, 8);
            // On NULL the field keeps its initial value, so a missing minute is not mistaken for
            // 0, which is what SQLite returns when NULL is read as an integer.
            if (sqlite3_column_type(s, 9) != SQLITE_NULL)
                r.happenedMinute = sqlite3_column_int64(s, 9);
            r.description = text(s, 10);
            r.isCorrection = sqlite3_column_int64(s, 11) != 0;
            r.voidedAt = optionalStamp(s, 12);
            r.recurringRuleId = optionalText(s, 13);
            r.createdAt = stampAt(s, 14);
            r.updatedAt = stampAt(s, 15);
            r.deletedAt = optionalStamp(s, 16);
            rows.push_back(std::move(r));
        }
        // Finalized in every iteration, since every iteration prepares a statement of its own.
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != size_t(rowCount))
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(listByHand)->Unit(benchmark::kMillisecond);

// Amounts run from 100 upwards by one, so the condition holds from i = 4901 on and 95099 rows are
// counted. Only the number comes back, no rows.
void countWithBuilder(benchmark::State& state) {
    auto& db = Ledger::instance().db();
    const auto& t = db.transactions();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.select(t).where(liveForLocalUser(t) && t.amountMinor > 5000).count());
}
BENCHMARK(countWithBuilder)->Unit(benchmark::kMillisecond);

// Inserting one bank per iteration inside a long transaction (backup restore writes rows like this).
void insertWithBuilder(benchmark::State& state) {
    auto& db = Ledger::instance().db();
    const QDateTime now = db.nowUtc();
    // Opened outside the loop, so neither the start nor the end of the transaction is in the time
    // per row.
    db.connection().exec("BEGIN");
    for (auto _ : state)
        db.insert(db.banks(),
                  {.id = db.newId(), .name = QStringLiteral("Банк"), .createdAt = now, .updatedAt = now});
    // Drops the inserted banks. The library may call this function several times while it looks
    // for an iteration count, and each call then starts from the same table.
    db.connection().exec("ROLLBACK");
}
BENCHMARK(insertWithBuilder)->Unit(benchmark::kMicrosecond);

} // namespace

// The application object is created before any Qt or database work, and the registered benchmarks
// run after the flags have been read.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
