// Backups at 100 000 operations, each beside its plain floor measured in the same run:
//   exportOpen      vs  sqlite3 -json of the same tables (the command-line shell, output to a file)
//   apply replace   vs  a plain bulk insert of the same rows in one transaction, into a fresh file
//   restore replace / merge (the file read as a stream) vs the same bulk insert
//   exportClosed    vs  PBKDF2 (100 000 rounds) alone, plus exportOpen
// Targets: export within 2x its floor, replace and merge within 1.5x, sealing within 1.2x of PBKDF2 plus
// export. At a million operations: the open export's memory, a sealed copy's refusal, a restore from the
// file with its peak memory beside the bulk insert, the daily copy (its size beside the database file's, and
// the longest a write waits meanwhile), and hostile files of the accepted shapes (see Million below).
// The settings page's own restore from a file on disk (pageReplace, pageMerge; pageReplaceWhole the way it
// went before through a whole document) at both sizes: replace and merge within 1.5x of the bulk insert,
// a million operations replaced within 100 MB above the start.
#include "data/automatic_backups.h"
#include "data/backup_codec.h"
#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "synthetic_ledger.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace vovavev;

// Source is filled with this many operations, so both exports, the replace and their floors all
// handle the same rows; Million sets its own size.
constexpr int operationCount = 100000;

// One file with the synthetic ledger, made once for all benchmarks.
class Source {
public:
    // The static local is built on the first call, so the cost of filling the file falls on the
    // first benchmark that asks. Callers ask before their timing loop, which keeps that cost out
    // of the measured time.
    static Source& instance() {
        static Source source;
        return source;
    }
    AppDatabase& db() { return *m_db; }
    const QString& path() const { return m_path; }
    const QTemporaryDir& dir() const { return m_dir; }
    // The snapshot is read on the first call and kept. applyReplace takes the reference ahead of
    // its loop, so reading the source is not part of the replace time.
    const BackupDocument& document() {
        if (!m_document)
            m_document = BackupRepository(*m_db).snapshot();
        return *m_document;
    }

private:
    // Members are built in the order they are declared, not in the order of this list: m_dir must
    // exist before m_path is formed from it, and m_path before the database opens it.
    Source()
        : m_path(m_dir.filePath(QStringLiteral("source.sqlite"))),
          m_db(std::make_unique<AppDatabase>(m_path)) {
        bench::fillSyntheticLedger(*m_db, {operationCount, QStringLiteral("2024-06-30"), 5});
    }

    // Declared first so that it is destroyed last: the database has to be closed before the
    // directory and the file in it are removed.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<AppDatabase> m_db;
    std::optional<BackupDocument> m_document;
};

// Joins the listed keys into one SELECT: keys a and b of table t give SELECT a, b FROM t, with
// each name passed through quoteIdentifier. There is no WHERE, so the floor reads whole tables.
std::string selectAll(const BackupList& list) {
    std::string sql = "SELECT ";
    bool first = true;
    for (const BackupKey& key : list.keys) {
        sql += first ? "" : ", ";
        sql += quoteIdentifier(key.name);
        first = false;
    }
    return sql + " FROM " + quoteIdentifier(list.table);
}

// The whole text is held in memory as one byte array. Passing its data to DoNotOptimize keeps the
// compiler from dropping a result that is otherwise unused.
void exportOpen(benchmark::State& state) {
    BackupRepository repository(Source::instance().db());
    for (auto _ : state) {
        const QByteArray text = repository.exportOpen();
        benchmark::DoNotOptimize(text.data());
        // Assigned, not added, so the report shows the size of one export and not a sum over the
        // iterations.
        state.counters["bytes"] = double(text.size());
    }
}
BENCHMARK(exportOpen)->Unit(benchmark::kMillisecond)->MinTime(2);

// The measured time includes starting the shell process and writing its output file, not only the
// queries.
void exportFloorSqliteJson(benchmark::State& state) {
    Source& source = Source::instance();
    std::string script;
    // The statements go in as a single script, so one shell process serves all the tables; the
    // semicolon ends each statement.
    for (const BackupList& list : backupLists())
        script += selectAll(list) + ";\n";
    const QString output = source.dir().filePath(QStringLiteral("floor.json"));
    for (auto _ : state) {
        QProcess shell;
        // Sending the output straight to a file means this process does not have to collect it.
        // The file is truncated at each start, so every iteration writes it anew.
        shell.setStandardOutputFile(output);
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-json"), source.path()});
        shell.write(script.data(), qint64(script.size()));
        // Closing the channel takes effect once the pending script has been written. The shell
        // then sees the end of its input and exits; without it the wait below would run into its
        // time limit.
        shell.closeWriteChannel();
        // The wait returns false after 60 seconds and also when the shell could not be started, so
        // a missing program ends up here too. SkipWithError only marks the run, hence the explicit
        // break.
        if (!shell.waitForFinished(60000) || shell.exitCode() != 0) {
            state.SkipWithError("sqlite3 -json failed (is the sqlite3 shell installed?)");
            break;
        }
    }
}
BENCHMARK(exportFloorSqliteJson)->Unit(benchmark::kMillisecond)->MinTime(2);

// A fresh file for every iteration, made outside the timing.
class Target {
public:
    // The directory member is built first and gives the path. ensureLocalContour runs here so that
    // the preparation stays with the construction, which both users do while the timer is paused.
    Target() : m_db(std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("target.sqlite")))) {
        m_db->ensureLocalContour();
    }
    AppDatabase& db() { return *m_db; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

// Each iteration replaces into a new target, so no run meets the rows of the one before.
void applyReplace(benchmark::State& state) {
    const BackupDocument& document = Source::instance().document();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        state.ResumeTiming();
        BackupRepository(target->db()).apply(document, BackupMode::replace);
        // Closing the database and removing its directory belong to the bench, so the timer is
        // stopped again before the target goes.
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(applyReplace)->Unit(benchmark::kMillisecond)->MinTime(2);

void restoreFromText(benchmark::State& state, BackupMode mode, bool counted = false) {
    const QByteArray text = BackupRepository(Source::instance().db()).exportOpen();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        // The counter of writes that the daily copies install, bumped by a trigger on every row.
        if (counted)
            prepareAutomaticBackup(target->db(), QDate(2024, 6, 30), AutomaticBackupMoment::start);
        state.ResumeTiming();
        BackupRepository(target->db()).restore(text, std::nullopt, mode);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}
// The reading alone: every record built and handed on, nothing written.
void readRecordsOnly(benchmark::State& state) {
    struct Counter : BackupPayloadSink {
        void settings(const BackupSettings&) override {}
        void record(const BackupList&, BackupRecord&& record) override { count += record.size(); }
        size_t count = 0;
    };
    const QByteArray text = BackupRepository(Source::instance().db()).exportOpen();
    for (auto _ : state) {
        Counter counter;
        BackupCodec().read(text, std::nullopt, counter);
        benchmark::DoNotOptimize(counter.count);
    }
}
BENCHMARK(readRecordsOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

void restoreReplace(benchmark::State& state) {
    restoreFromText(state, BackupMode::replace);
}
void restoreMerge(benchmark::State& state) {
    restoreFromText(state, BackupMode::merge);
}
BENCHMARK(restoreReplace)->Unit(benchmark::kMillisecond)->MinTime(2);
void restoreReplaceCounted(benchmark::State& state) {
    restoreFromText(state, BackupMode::replace, true);
}
BENCHMARK(restoreMerge)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(restoreReplaceCounted)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same rows as plain values, read once; inserted with one prepared statement per table.
void bulkInsertFloor(benchmark::State& state, AppDatabase& source);
void applyFloorBulkInsert(benchmark::State& state) {
    bulkInsertFloor(state, Source::instance().db());
}
BENCHMARK(applyFloorBulkInsert)->Unit(benchmark::kMillisecond)->MinTime(2);

void bulkInsertFloor(benchmark::State& state, AppDatabase& source) {
    struct TableRows {
        std::string insert;
        int columns = 0;
        std::vector<std::vector<std::optional<std::string>>> rows; // texts; integers as their digits
        std::vector<std::vector<bool>> integer;
    };
    std::vector<TableRows> tables;
    for (const BackupList& list : backupLists()) {
        TableRows table;
        table.columns = int(list.keys.size()) + 1;
        std::string placeholders = "?";
        std::string columns = "\"userId\"";
        for (const BackupKey& key : list.keys) {
            columns += ", " + quoteIdentifier(key.name);
            placeholders += ", ?";
        }
        table.insert =
            "INSERT INTO " + quoteIdentifier(list.table) + " (" + columns + ") VALUES (" + placeholders + ")";
        Statement select(source.connection(), "SELECT " + columns + " FROM " + quoteIdentifier(list.table));
        while (select.step()) {
            std::vector<std::optional<std::string>> row;
            std::vector<bool> integer;
            for (int i = 0; i < table.columns; ++i) {
                sqlite3_stmt* s = select.handle();
                const int type = sqlite3_column_type(s, i);
                integer.push_back(type == SQLITE_INTEGER);
                if (type == SQLITE_NULL)
                    row.emplace_back();
                else
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                                 size_t(sqlite3_column_bytes(s, i))));
            }
            table.rows.push_back(std::move(row));
            table.integer.push_back(std::move(integer));
        }
        tables.push_back(std::move(table));
    }
    // Referred rows first, as the backup loads them.
    const int order[] = {0, 1, 2, 4, 5, 3, 6, 7, 8, 9, 10, 11};

    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        state.ResumeTiming();
        AppDatabase& db = target->db();
        db.transaction([&] {
            for (auto index = std::rbegin(order); index != std::rend(order); ++index)
                Statement(db.connection(),
                          "DELETE FROM " + quoteIdentifier(backupLists()[size_t(*index)].table))
                    .execute();
            for (const int index : order) {
                TableRows& table = tables[size_t(index)];
                Statement insert(db.connection(), table.insert);
                for (size_t r = 0; r < table.rows.size(); ++r) {
                    insert.reset();
                    for (int c = 0; c < table.columns; ++c) {
                        const auto& value = table.rows[r][size_t(c)];
                        if (!value)
                            insert.bindNull(c + 1);
                        else if (table.integer[r][size_t(c)])
                            insert.bindInteger(c + 1, std::stoll(*value));
                        else
                            insert.bindText(c + 1, *value, false);
                    }
                    insert.execute();
                }
            }
        });
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

void exportClosed(benchmark::State& state) {
    BackupRepository repository(Source::instance().db());
    for (auto _ : state) {
        const QByteArray text = repository.exportClosed(QStringLiteral("пароль для бенчмарка"));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(exportClosed)->Unit(benchmark::kMillisecond)->MinTime(2);

void pbkdf2Alone(benchmark::State& state) {
    // The same phrase as in exportClosed, in UTF-8 bytes, so the two measurements start from equal
    // input.
    const QByteArray phrase = QStringLiteral("пароль для бенчмарка").toUtf8();
    const QByteArray salt(16, 's');
    // 32 bytes is exactly one SHA-256 output, so PBKDF2 computes a single block. A longer key
    // would need another full chain of rounds and would raise the floor.
    unsigned char key[32];
    for (auto _ : state) {
        // The round count comes from BackupCodec, so the floor moves along if that constant
        // changes.
        PKCS5_PBKDF2_HMAC(phrase.constData(), int(phrase.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                          BackupCodec::defaultIterations, EVP_sha256(), sizeof key, key);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(pbkdf2Alone)->Unit(benchmark::kMillisecond)->MinTime(2);

// A million operations: the open form goes to a file in pieces, and a sealed copy is refused as soon as
// its text passes the format's bound. Reported: the time, the file's size and how far the process's peak
// resident memory rose during the run (it was 1.9-2.5 GB when the text was built whole).
class Million {
public:
    // Kept apart from Source and built on first use, so a run filtered down to the smaller cases
    // does not fill a million operations.
    static Million& instance() {
        static Million million;
        return million;
    }
    AppDatabase& db() { return *m_db; }
    const QTemporaryDir& dir() const { return m_dir; }

private:
    Million() : m_db(std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("million.sqlite")))) {
        bench::fillSyntheticLedger(*m_db, {1000000, QStringLiteral("2024-06-30"), 5});
    }
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

// Linux reports ru_maxrss in kilobytes, so 2097152 becomes 2048 MB. The value is a high-water mark
// of the whole process and does not fall when memory is freed; only differences above an earlier
// peak can be seen.
double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// How far the resident memory rises above where it stands now, whatever the process's peak before:
// the kernel's high-water mark is set back to the present first.
class MemoryRise {
public:
    MemoryRise() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        m_start = statusMb("VmRSS");
    }
    double mb() const { return statusMb("VmHWM") - m_start; }

private:
    double m_start = 0;
};

void millionExportOpenToFile(benchmark::State& state) {
    BackupRepository repository(Million::instance().db());
    const QString path = Million::instance().dir().filePath(QStringLiteral("million.json"));
    // Taken after instance() has filled the store, so the memory used by the filling is already
    // inside the starting value and does not count as a rise.
    const double peakBefore = peakResidentMb();
    for (auto _ : state)
        repository.exportOpenTo(path);
    // The size is read from the finished file, outside the timed loop.
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["peak_rise_mb"] = peakResidentMb() - peakBefore;
}
// One fixed iteration: the peak does not come down again, so a repeat of the same work would add
// time but say nothing more about memory.
BENCHMARK(millionExportOpenToFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void millionExportClosedRefused(benchmark::State& state) {
    BackupRepository repository(Million::instance().db());
    const double peakBefore = peakResidentMb();
    for (auto _ : state) {
        // The refusal is the expected outcome, so BackupTooLargeError is swallowed and the run
        // counts as good. A normal return marks the run as failed, and any other exception leaves
        // the benchmark.
        try {
            repository.exportClosed(QStringLiteral("пароль для бенчмарка"));
            state.SkipWithError("a million operations were sealed");
        } catch (const BackupTooLargeError&) {
        }
    }
    // Shows how much memory was taken up before the refusal came.
    state.counters["peak_rise_mb"] = peakResidentMb() - peakBefore;
}
BENCHMARK(millionExportClosedRefused)->Unit(benchmark::kMillisecond)->Iterations(1);

// Restoring the file written above (its text never held whole), then the same rows by the bulk insert,
// which holds them all: its peak is not counted in the restore's.
void millionRestoreReplaceFromFile(benchmark::State& state) {
    const QString path = Million::instance().dir().filePath(QStringLiteral("million.json"));
    if (!QFileInfo::exists(path))
        BackupRepository(Million::instance().db()).exportOpenTo(path);
    const MemoryRise rise;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        state.ResumeTiming();
        BackupRepository(target->db()).restore(file, std::nullopt, BackupMode::replace);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rise_mb"] = rise.mb();
}
BENCHMARK(millionRestoreReplaceFromFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Files of the accepted size that are not backups, read as a restore reads them: the cost per megabyte.
void hostileFile(benchmark::State& state, const QByteArray& head, const QByteArray& piece,
                 const QByteArray& tail) {
    constexpr qint64 size = 256 << 20;
    QByteArray text = head;
    text.reserve(size + tail.size());
    while (text.size() + piece.size() + tail.size() < size)
        text += piece;
    text += tail;
    Target target;
    const MemoryRise rise;
    for (auto _ : state) {
        QBuffer file(&text);
        file.open(QIODevice::ReadOnly);
        try {
            BackupRepository(target.db()).restore(file, std::nullopt, BackupMode::replace);
        } catch (const BackupException&) {
        }
    }
    state.counters["mb"] = double(text.size()) / (1 << 20);
    state.counters["peak_rise_mb"] = rise.mb();
}
const QByteArray hostileHeader =
    R"({"format":"vovavev.backup","version":1,"exportedAt":"2024-05-01T10:20:30Z","encrypted":false,)";
void hostileEmptyArrays(benchmark::State& state) {
    hostileFile(state, hostileHeader + R"("junk":[[])", ",[]", "]}");
}
void hostileTinyRecordsInAnUnknownList(benchmark::State& state) {
    hostileFile(state, hostileHeader + R"("junk":[{})", ",{}", "]}");
}
void hostileOneLongString(benchmark::State& state) {
    hostileFile(state, hostileHeader + R"("junk":")", "xxxxxxxxxxxxxxxx", "\"}");
}
void hostileUnknownKeysInRecords(benchmark::State& state) {
    hostileFile(state, hostileHeader + R"("banks":[{"id":"b","x":[[])", ",[]", "]}]}");
}
BENCHMARK(hostileEmptyArrays)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(hostileTinyRecordsInAnUnknownList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(hostileOneLongString)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(hostileUnknownKeysInRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

// The daily copy of a million operations on a pool thread while the database's own connection writes a
// row every 10 ms: how long it takes, how large it is beside the database file, and the longest write.
void millionAutomaticCopy(benchmark::State& state) {
    AppDatabase& db = Million::instance().db();
    const QDir folder(automaticBackupFolder(db.filePath()));
    double longestWriteMs = 0;
    qint64 copyBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        db.connection().exec("UPDATE settings SET theme = theme");
        const AutomaticBackupPlan plan =
            prepareAutomaticBackup(db, QDate(2024, 6, 30), AutomaticBackupMoment::close);
        state.ResumeTiming();
        std::optional<QString> path;
        std::thread copy([&] { path = writeAutomaticBackup(plan); });
        std::atomic<bool> done = false;
        std::thread writes([&] {
            while (!done) {
                QElapsedTimer timer;
                timer.start();
                db.transaction([&] { db.connection().exec("UPDATE settings SET theme = theme"); });
                longestWriteMs = std::max(longestWriteMs, double(timer.nsecsElapsed()) / 1e6);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        copy.join();
        done = true;
        writes.join();
        if (path)
            copyBytes = QFileInfo(*path).size();
    }
    state.counters["copy_mb"] = double(copyBytes) / (1 << 20);
    state.counters["database_mb"] = double(QFileInfo(db.filePath()).size()) / (1 << 20);
    state.counters["longest_write_ms"] = longestWriteMs;
}
BENCHMARK(millionAutomaticCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Открыть копию" on the settings page, from the chosen file on disk to the written rows, by the calls the
// page makes: the root read off the file for the question (its counts), then a safety copy of the current
// data before a replace and the restore reading the file again. `whole` is how the page did it before: the
// file read into memory, the whole document built, then applied.
void pageRestore(benchmark::State& state, const QString& path, BackupMode mode, bool whole) {
    const MemoryRise rise;
    QTemporaryDir safety;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        state.ResumeTiming();
        const BackupCodec codec;
        BackupRepository repository(target->db());
        if (mode == BackupMode::replace)
            writeSafetyCopy(safety.path(), QDateTime::currentDateTimeUtc(),
                            [&](QIODevice& out) { return repository.writeOpen(out); });
        if (whole) {
            BackupRoot root = codec.readRoot(readBackupFile(path));
            codec.checkSealed(root);
            const BackupDocument document = codec.open(std::move(root));
            benchmark::DoNotOptimize(preview(document));
            repository.apply(document, mode);
        } else {
            const BackupRoot root = codec.readRoot(*openBackupFile(path));
            codec.checkSealed(root);
            benchmark::DoNotOptimize(codec.preview(root, std::nullopt));
            repository.restore(*openBackupFile(path), std::nullopt, mode);
        }
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rise_mb"] = rise.mb();
}
QString writtenOnce(AppDatabase& db, const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!QFileInfo::exists(path))
        BackupRepository(db).exportOpenTo(path);
    return path;
}
void pageReplace(benchmark::State& state) {
    pageRestore(state, writtenOnce(Source::instance().db(), Source::instance().dir(), "page.json"),
                BackupMode::replace, false);
}
void pageMerge(benchmark::State& state) {
    pageRestore(state, writtenOnce(Source::instance().db(), Source::instance().dir(), "page.json"),
                BackupMode::merge, false);
}
void pageReplaceWhole(benchmark::State& state) {
    pageRestore(state, writtenOnce(Source::instance().db(), Source::instance().dir(), "page.json"),
                BackupMode::replace, true);
}
BENCHMARK(pageReplace)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(pageMerge)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(pageReplaceWhole)->Unit(benchmark::kMillisecond)->MinTime(2);
void millionPageReplace(benchmark::State& state) {
    pageRestore(state, writtenOnce(Million::instance().db(), Million::instance().dir(), "million.json"),
                BackupMode::replace, false);
}
void millionPageMerge(benchmark::State& state) {
    pageRestore(state, writtenOnce(Million::instance().db(), Million::instance().dir(), "million.json"),
                BackupMode::merge, false);
}
void millionPageReplaceWhole(benchmark::State& state) {
    pageRestore(state, writtenOnce(Million::instance().db(), Million::instance().dir(), "million.json"),
                BackupMode::replace, true);
}
BENCHMARK(millionPageReplace)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(millionPageMerge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(millionPageReplaceWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

void millionFloorBulkInsert(benchmark::State& state) {
    bulkInsertFloor(state, Million::instance().db());
}
BENCHMARK(millionFloorBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The BENCHMARK lines register their functions during static initialization, so main only has to
// run them. Initialize takes the library's own flags, such as the filter, out of the arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
