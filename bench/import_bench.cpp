// Importing a statement of 100 000 CSV rows along the user's path (the file read and parsed, the columns
// mapped, duplicates and categories looked up, every row checked and stored in one transaction, and the
// kept ledger the operation list counts brought up to date) against a plain prepared-statement insert of
// the same rows. The goal: the import within 1.5 times the plain insert.
#include "data/database/app_database.h"
#include "data/ledger_store.h"
#include "data/statement_file.h"
#include "data/transactions_repository.h"
#include "domain/statement_import.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace vovavev;

// Shared by both sides of the comparison: it sizes the made rows, divides the per-row figures, and
// is the exact count the import must store. That check needs rows that no duplicate lookup would
// drop. Day and amount together repeat after 150000 rows, the least common multiple of 3000 and
// 50000, so 100000 rows all differ.
constexpr int rowCount = 100000;

// The day is ISO text, which the plain insert binds unchanged. The amount is positive minor units;
// csvText writes the minus sign.
struct Row {
    QString day;
    qint64 amountMinor;
    QString description;
};

// The rows of the file, as its text and as plain values.
const std::vector<Row>& rows() {
    // Built on the first call and kept, so a benchmark that must not time the making has to call
    // rows() before its loop.
    static const std::vector<Row> made = [] {
        std::vector<Row> out;
        out.reserve(rowCount);
        // Row 0 is 2015-01-01 with 100 minor units and №0. Row 3000 falls on the same day but has
        // 100 + 3000 * 7 = 21100 and №300; row 50000 has the amount 100 again but falls 2000 days
        // after the first.
        for (int i = 0; i < rowCount; ++i)
            out.push_back({QDate(2015, 1, 1).addDays(i % 3000).toString(Qt::ISODate), 100 + (i % 50000) * 7,
                           QStringLiteral("Магазин «Продукты» №%1").arg(i % 900)});
        return out;
    }();
    return made;
}

QByteArray csvText() {
    QByteArray text = "Дата операции;Сумма операции;Валюта;Описание\r\n";
    for (const Row& row : rows()) {
        const QDate day = QDate::fromString(row.day, Qt::ISODate);
        // Row 1, with 107 minor units, becomes "02.01.2015;-1,07;RUB;" and its description. The
        // remainder is padded to two digits, or 107 would read as 1,7. Fields are parted by
        // semicolons because the comma is the decimal sign.
        text += day.toString(QStringLiteral("dd.MM.yyyy")).toUtf8() + ";-" +
                QByteArray::number(row.amountMinor / 100) + ',' +
                QByteArray::number(row.amountMinor % 100).rightJustified(2, '0') + ";RUB;" +
                row.description.toUtf8() + "\r\n";
    }
    return text;
}

// A fresh database with the cash account and one expense category.
struct Fresh {
    // Declared before db, so the folder exists when the database file is opened and is removed
    // after db is destroyed.
    QTemporaryDir dir;
    AppDatabase db{dir.filePath(QStringLiteral("bench.sqlite"))};
    std::shared_ptr<LedgerStore> ledger = std::make_shared<LedgerStore>(db);
    QString account;
    QString category;

    Fresh() {
        db.ensureLocalContour();
        // Read after ensureLocalContour, since a new file needs its account row before there is an
        // id to take.
        account = db.select(db.accounts()).one()->id;
        category = db.newId();
        const QDateTime now = db.nowUtc();
        db.insert(db.categories(), {.id = category,
                                    .name = QStringLiteral("Еда"),
                                    .kind = QStringLiteral("expense"),
                                    .color = QStringLiteral("red"),
                                    .iconKey = QStringLiteral("food"),
                                    .sortOrder = 0,
                                    .createdAt = now,
                                    .updatedAt = now});
        ledger->snapshot(); // the operation list is open on it
    }
};

// The instructions this thread runs in user space, from the processor's counter; none where the system
// does not let a process count its own.
class Instructions {
public:
    // The counter is opened stopped and leaves out kernel and hypervisor work. The arguments 0 and
    // -1 mean the calling thread on whichever processor it runs. A refused call leaves m_fd at -1,
    // and then the other methods do nothing and no figure is reported.
    Instructions() {
        perf_event_attr attr{};
        attr.size = sizeof(attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~Instructions() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Enabling does not zero the counter, so repeated start and stop pairs add up, and report must
    // be given the items of all iterations together.
    void start() {
        if (m_fd >= 0)
            ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    void stop() {
        if (m_fd >= 0)
            ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
    }
    // Per item over what was counted, or none.
    void report(benchmark::State& state, qint64 items) const {
        // With no read format set, the kernel returns one 64-bit value, so a read of another
        // length is treated as no count.
        quint64 count = 0;
        if (m_fd >= 0 && read(m_fd, &count, sizeof(count)) == sizeof(count) && items > 0)
            state.counters["instructions/row"] = double(count) / double(items);
    }

private:
    int m_fd = -1;
};

// The days of the file as its cells give them, read one by one.
void readDays(benchmark::State& state) {
    // The texts are made before counting starts, so their formatting is left out of the figure.
    QStringList texts;
    for (const Row& row : rows())
        texts.append(QDate::fromString(row.day, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")));
    Instructions instructions;
    for (auto _ : state) {
        instructions.start();
        for (const QString& text : std::as_const(texts))
            benchmark::DoNotOptimize(readStatementDay(text));
        instructions.stop();
    }
    // Three iterations of 100000 rows divide the summed count by 300000.
    instructions.report(state, state.iterations() * rowCount);
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(readDays)->Unit(benchmark::kMillisecond)->Iterations(3);

// The file's table mapped to rows: days, amounts, currencies and descriptions.
void mapRows(benchmark::State& state) {
    // Parsing and guessing the columns stay outside the loop, so the figure covers the mapping
    // alone.
    const StatementReading reading = readStatement(csvText());
    const CsvMapping mapping = guessCsvMapping(reading.table.header);
    Instructions instructions;
    for (auto _ : state) {
        instructions.start();
        benchmark::DoNotOptimize(mapCsvRows(reading.table, mapping));
        instructions.stop();
    }
    instructions.report(state, state.iterations() * rowCount);
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(mapRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void importAlongTheUsersPath(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("выписка.csv"));
    {
        // The inner block closes the file, which flushes its buffer before readStatementFile opens
        // the same path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(csvText());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<Fresh>();
        state.ResumeTiming();

        const StatementReading reading = readStatement(readStatementFile(path));
        const ImportRows parsed = mapCsvRows(reading.table, guessCsvMapping(reading.table.header));
        TransactionsRepository operations(fresh->db, fresh->ledger);
        // Fetched once for the whole file: its keys serve the duplicate check and its lastCategory
        // the choice of category, with no separate query here for each row.
        const ImportContext context = operations.importContext(fresh->account);
        // The states run parallel to parsed, so index i means the same row in both.
        const QList<ImportRowState> states = importRowStates(parsed, context.keys);
        QList<ImportedOperation> chosen;
        chosen.reserve(parsed.size());
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            if (states[i] != ImportRowState::fresh)
                continue;
            const ImportRow& row = parsed[i];
            // A description with no remembered category gives an empty string, and the row then
            // falls back to the category made by Fresh.
            const QString remembered =
                context.lastCategory.value(descriptionCategoryKey(row.type, row.description));
            chosen.append({row.line,
                           {fresh->account,
                            row.amountMinor,
                            remembered.isEmpty() ? fresh->category : remembered,
                            row.description,
                            row.happenedMinute.value_or(0),
                            row.happenedOn,
                            row.type,
                            {},
                            {}},
                           row.fitid});
        }
        // A row skipped above or not stored would make the import look faster than it is, so a
        // smaller count marks the run as failed.
        if (operations.importOperations(chosen) != rowCount)
            state.SkipWithError("not every row was stored");
        // The snapshot is taken while the clock runs, so the cost of bringing the ledger up to
        // date belongs to the import's time.
        if (fresh->ledger->snapshot()->size() != rowCount)
            state.SkipWithError("the list does not count every row");

        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(importAlongTheUsersPath)->Unit(benchmark::kMillisecond)->Iterations(3);

void plainPreparedInsert(benchmark::State& state) {
    // Makes the shared rows before the first iteration, so that their cost stays out of the floor.
    rows();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<Fresh>();
        sqlite3* handle = fresh->db.connection().getHandle();
        state.ResumeTiming();

        // One transaction around all rows spares a commit for each; IMMEDIATE takes the write lock
        // at the start.
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            handle,
            "INSERT INTO transactions (id, userId, type, accountId, categoryId, amountMinor, happenedOn, "
            "happenedMinute, description, isCorrection, createdAt, updatedAt) "
            "VALUES (?, ?, 'expense', ?, ?, ?, ?, 0, ?, 0, ?, ?)",
            -1, &insert, nullptr);
        // These four values outlive the whole loop, so they are bound as SQLITE_STATIC without a
        // copy. The id, day and description die with each pass while their bindings remain after
        // the reset, so SQLite copies them.
        const QByteArray user = localUserId.toUtf8();
        const QByteArray account = fresh->account.toUtf8();
        const QByteArray category = fresh->category.toUtf8();
        const QByteArray now = "2024-05-01T10:00:00.000Z";
        for (const Row& row : rows()) {
            const QByteArray id = fresh->db.newId().toUtf8();
            const QByteArray day = row.day.toUtf8();
            const QByteArray description = row.description.toUtf8();
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, user.constData(), int(user.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, account.constData(), int(account.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, category.constData(), int(category.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, row.amountMinor);
            sqlite3_bind_text(insert, 6, day.constData(), int(day.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, description.constData(), int(description.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, now.constData(), int(now.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 9, now.constData(), int(now.size()), SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            // A statement must be reset before it can be bound and run for the next row; the old
            // bindings stay until replaced.
            sqlite3_reset(insert);
        }
        // Finalized before the database goes, since an open statement would keep the connection
        // from closing cleanly.
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(plainPreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Initialize takes the benchmark library's own flags, such as a filter, out of the arguments
// before the runs begin.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
