// What the user waits for: the real window, offscreen, on a generated database, timed from inside the
// event loop from each click until the window shows its answer; and beside it, in the same run, the
// floor: a lean reader of the same file (the plain SQLite API into compact structs) that joins the names,
// sorts and computes every balance. Each step is printed with its share of the floor.
//
//     vovavev_window_timing [--operations N] [--start-only]
//
// --start-only stops after the window has started (for profiling the start alone).
//
// Per step: CPU seconds (user + system, every thread), the figure to compare on a loaded machine; wall
// seconds; the longest time the window thread left a posted event waiting (its longest stall); resident
// memory after the step. The database is made, the floor is run and an empty start is measured in child
// processes, so the window's figures are its own.
#include "app/ridevev_udu.h"
#include "app/startup.h"
#include "core/money.h"
#include "data/automatic_backups.h"
#include "data/database/app_database.h"
#include "data/database/worker_activity.h"
#include "data/database_provider.h"
#include "features/analytics/analytics_screen.h"
#include "shared/navigation/app_router.h"
#include "synthetic_ledger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace vovavev;

namespace {

const QString today = QStringLiteral("2024-06-30");

double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// VmRSS or VmHWM of this process, in MB.
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Measure {
    double cpu = 0;
    double wall = 0;
    double stallMs = 0;
    double rssMb = 0;
};

double floorCpuSeconds = 0; // set once the floor has run

void print(const char* action, const Measure& m, const char* note = "") {
    std::printf("| %-44s | %8.3f | %8.3f | %7.0f | %6.0f | %7.1f %% | %s\n", action, m.cpu, m.wall, m.stallMs,
                m.rssMb, floorCpuSeconds > 0 ? 100.0 * m.cpu / floorCpuSeconds : 0.0, note);
    std::fflush(stdout);
}

void printHeader() {
    std::printf("| %-44s | %8s | %8s | %7s | %6s | %9s |\n", "step", "cpu s", "wall s", "stall ms", "RSS MB",
                "of floor");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(9, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str());
}

// The longest stall of the window thread: a watcher thread posts an event to it every few milliseconds and
// notes how long each waited before it ran.
class StallWatch {
public:
    StallWatch() : m_thread([this] { watch(); }) {}
    ~StallWatch() {
        m_stop = true;
        m_thread.join();
    }
    // The longest wait since the last call, in milliseconds.
    double takeLongestMs() { return double(m_longestUs.exchange(0)) / 1000.0; }

private:
    void watch() {
        using Clock = std::chrono::steady_clock;
        while (!m_stop) {
            const auto sent = Clock::now();
            auto answered = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(
                qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !m_stop)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            const long long waited =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
            long long longest = m_longestUs.load();
            while (waited > longest && !m_longestUs.compare_exchange_weak(longest, waited)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_longestUs{0};
    std::thread m_thread;
};

StallWatch* stallWatch = nullptr;

// ---- the floor ----

struct FloorRow {
    qint64 amount;
    qint64 createdMs;
    int day;
    int minute;
    int account;
    int toAccount;
    int deposit;
    int category;
    int description;
    unsigned idStart;
    unsigned short idLength;
    char type; // e, i, t, o
    bool voided;
};

int dayOf(const char* text) {
    return text ? std::atoi(text) * 10000 + std::atoi(text + 5) * 100 + std::atoi(text + 8) : 0;
}

int digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// UTC milliseconds of "YYYY-MM-DDTHH:MM:SS.mmmZ", without a date library.
qint64 stampMs(const char* text) {
    if (!text || std::strlen(text) < 19)
        return 0;
    int y = digits(text, 4);
    const int m = digits(text + 5, 2);
    const int d = digits(text + 8, 2);
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    const qint64 seconds =
        days * 86400 + digits(text + 11, 2) * 3600 + digits(text + 14, 2) * 60 + digits(text + 17, 2);
    const int millis = text[19] == '.' ? digits(text + 20, 3) : 0;
    return seconds * 1000 + millis;
}

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextIndex = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

int indexIn(const TextIndex& index, const SQLite::Column& column) {
    const char* text = column.getText(nullptr);
    if (!text)
        return -1;
    const auto found = index.find(std::string_view(text, size_t(column.getBytes())));
    return found == index.end() ? -1 : found->second;
}

// Reads the live operations and the names into compact rows, sorts them in display order and sums
// every account's balance up to today. Runs in a child; returns the number of rows read.
long long runFloor(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    const std::string user = localUserId.toStdString();
    TextIndex accountIndex;
    std::vector<std::string> accountNames;
    std::vector<qint64> balances;
    SQLite::Statement accounts(db,
                               R"(SELECT "id", "name", "openingMinor" FROM "accounts" WHERE "userId" = ?)");
    accounts.bind(1, user);
    while (accounts.executeStep()) {
        accountIndex.emplace(accounts.getColumn(0).getString(), int(accountNames.size()));
        accountNames.push_back(accounts.getColumn(1).getString());
        balances.push_back(accounts.getColumn(2).getInt64());
    }
    TextIndex categoryIndex;
    SQLite::Statement categories(db, R"(SELECT "id" FROM "categories" WHERE "userId" = ?)");
    categories.bind(1, user);
    while (categories.executeStep())
        categoryIndex.emplace(categories.getColumn(0).getString(), int(categoryIndex.size()));
    TextIndex texts;
    std::string idPool;
    std::vector<FloorRow> rows;
    SQLite::Statement select(db,
                             R"(SELECT "id", "type", "accountId", "toAccountId", "depositId", "categoryId",
        "amountMinor", "happenedOn", "happenedMinute", "description", "voidedAt", "createdAt"
        FROM "transactions" WHERE "userId" = ? AND "deletedAt" IS NULL)");
    select.bind(1, user);
    while (select.executeStep()) {
        FloorRow row;
        const SQLite::Column id = select.getColumn(0);
        row.idStart = unsigned(idPool.size());
        row.idLength = static_cast<unsigned short>(id.getBytes());
        idPool.append(id.getText(""), size_t(id.getBytes()));
        const char type = select.getColumn(1).getText("")[0];
        row.type = type == 'e' ? 'e' : type == 'i' ? 'i' : type == 't' ? 't' : 'o';
        row.account = indexIn(accountIndex, select.getColumn(2));
        row.toAccount = indexIn(accountIndex, select.getColumn(3));
        row.deposit = indexIn(accountIndex, select.getColumn(4));
        row.category = indexIn(categoryIndex, select.getColumn(5));
        row.amount = select.getColumn(6).getInt64();
        row.day = dayOf(select.getColumn(7).getText());
        row.minute = select.getColumn(8).isNull() ? 0 : select.getColumn(8).getInt();
        const SQLite::Column description = select.getColumn(9);
        const std::string_view text(description.getText(""), size_t(description.getBytes()));
        const auto found = texts.find(text);
        row.description = found != texts.end()
                              ? found->second
                              : texts.emplace(std::string(text), int(texts.size())).first->second;
        row.voided = !select.getColumn(10).isNull();
        row.createdMs = stampMs(select.getColumn(11).getText(nullptr));
        rows.push_back(row);
    }
    const auto idOf = [&](const FloorRow& row) {
        return std::string_view(idPool).substr(row.idStart, row.idLength);
    };
    std::sort(rows.begin(), rows.end(), [&](const FloorRow& a, const FloorRow& b) {
        if (a.day != b.day)
            return a.day > b.day;
        if ((a.type == 't') != (b.type == 't'))
            return b.type == 't';
        const qint64 aWithin = a.type == 't' ? a.createdMs : a.minute;
        const qint64 bWithin = b.type == 't' ? b.createdMs : b.minute;
        if (aWithin != bWithin)
            return aWithin > bWithin;
        return idOf(a) < idOf(b);
    });
    const int limit = dayOf(today.toUtf8().constData());
    const auto move = [&](int account, qint64 delta) {
        if (account >= 0)
            balances[size_t(account)] += delta;
    };
    for (const FloorRow& row : rows) {
        if (row.voided || row.day > limit)
            continue;
        if (row.type == 'i') {
            move(row.account, row.amount);
            move(row.deposit, -row.amount);
        } else if (row.type == 'e') {
            move(row.account, -row.amount);
            move(row.deposit, row.amount);
        } else if (row.type == 't') {
            move(row.toAccount, row.amount);
            move(row.account, -row.amount);
        }
    }
    return static_cast<long long>(rows.size());
}

// ---- the window ----

class WindowRun {
public:
    WindowRun() {
        ProvidersOptions options;
        options.testRun = true;
        options.clock =
            std::make_shared<FixedClock>(QDateTime(QDate::fromString(today, Qt::ISODate), QTime(12, 0)));
        m_providers = std::make_unique<Providers>(options);
        // The daily automatic copy would take the database worker a few seconds in, in the middle of
        // whichever step runs then; the export itself is measured by the backup benchmark.
        m_providers->preferences()->setValue(automaticBackupsPreference, false);
        m_providers->accessModeProvider.useThisDevice();
        m_window = std::make_unique<RidevevUdu>(*m_providers, Brightness::light);
        m_window->resize(1100, 760);
        m_window->show();
    }

    Providers& providers() { return *m_providers; }
    AppRouter& router() { return m_window->router(); }

    // Looks on the page shown only: the whole window holds every section, and walking it at each check
    // would be counted as the window's time.
    template <typename W = QWidget> W* shown(const QString& key) const {
        QWidget* page = m_window->router().currentPage();
        for (W* widget : (page ? page : m_window.get())->findChildren<W*>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    // The first operation of the page the list shows, once it has arrived and is on screen.
    bool listShows(const OperationPageQuery& query) {
        const auto& state = m_providers->operationPageProvider(query).peek();
        if (state.loading || !state.hasData())
            return false;
        if (state.data->records.isEmpty())
            return true;
        return shown(QStringLiteral("operation-") + state.data->records.first().id) != nullptr;
    }

private:
    std::unique_ptr<Providers> m_providers;
    std::unique_ptr<RidevevUdu> m_window;
};

// Runs the event loop until `done` holds (two minutes at most), sleeping while nothing happens: the
// window thread's CPU time is then the window's own work, not the benchmark's polling. A slow beat
// wakes the loop for answers that arrive without an event on this thread.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer wall;
    wall.start();
    QTimer beat;
    beat.start(10);
    while (!done()) {
        if (wall.elapsed() > 120000) {
            std::printf("  (gave up waiting after 120 s)\n");
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs `action`, then the event loop until `done` holds.
Measure timed(const std::function<void()>& action, const std::function<bool()>& done) {
    if (stallWatch)
        stallWatch->takeLongestMs();
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    action();
    waitUntil(done);
    Measure measure{cpuSeconds() - cpu, double(wall.nsecsElapsed()) / 1e9, 0, statusMegabytes("VmRSS:")};
    if (stallWatch)
        measure.stallMs = stallWatch->takeLongestMs();
    return measure;
}

// Nothing left to do: no database task queued or running, nothing loading on the page shown, twice in a
// row a few milliseconds apart.
bool settled(WindowRun& run) {
    static int quietRounds = 0;
    const auto quiet = [&] {
        if (!databaseWorkersIdle() || QThreadPool::globalInstance()->activeThreadCount() > 0)
            return false;
        QWidget* page = run.router().currentPage();
        if (!page)
            return false;
        for (QWidget* progress : page->findChildren<QWidget*>(QStringLiteral("list-progress")))
            if (progress->isVisible())
                return false;
        return true;
    };
    if (!quiet()) {
        quietRounds = 0;
        return false;
    }
    if (++quietRounds < 3)
        return false;
    quietRounds = 0;
    return true;
}

// CPU and wall seconds of a start on an empty database, from exec to the home page shown, in a child.
Measure emptyStart(int argc, char* argv[], const QString& folder) {
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    if (const pid_t child = fork(); child == 0) {
        qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
        QApplication app(argc, argv);
        configureApplication(app);
        std::unique_ptr<WindowRun> run;
        const Measure start =
            timed([&] { run = std::make_unique<WindowRun>(); },
                  [&] { return run->shown(QStringLiteral("home-currency-RUB")) != nullptr; });
        (void)!write(ends[1], &start, sizeof start);
        _exit(0);
    }
    int status = 0;
    wait(&status);
    Measure start;
    (void)!read(ends[0], &start, sizeof start);
    return start;
}

} // namespace

int main(int argc, char* argv[]) {
    int operations = 10000;
    bool startOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--operations" && i + 1 < argc)
            operations = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--start-only")
            startOnly = true;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    QTemporaryDir emptyHome;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());

    std::printf("\nwindow benchmark, %d operations\n\n", operations);
    // The database, made in a child so that its memory is not counted below.
    QString file;
    {
        QCoreApplication::setApplicationName(QStringLiteral("vovavev"));
        file = appSupportDir() + QStringLiteral("/vovavev.sqlite");
    }
    if (const pid_t child = fork(); child == 0) {
        AppDatabase database(file);
        bench::fillSyntheticLedger(database, {operations, today, 5});
        database.close();
        _exit(0);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
    }

    // The floor, in a child of its own: its peak memory is read from the children's usage.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 1;
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer floorWall;
    floorWall.start();
    if (const pid_t child = fork(); child == 0) {
        const long long rows = runFloor(file.toStdString());
        (void)!write(pipeEnds[1], &rows, sizeof rows);
        _exit(0);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
    }
    const double floorWallSeconds = double(floorWall.nsecsElapsed()) / 1e9;
    long long floorRows = 0;
    (void)!read(pipeEnds[0], &floorRows, sizeof floorRows);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    floorCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    const double floorPeakMb = double(children.ru_maxrss) / 1024.0;
    const Measure empty = emptyStart(argc, argv, emptyHome.path());

    printHeader();
    print("floor: lean read, join, sort, every balance", {floorCpuSeconds, floorWallSeconds, 0, floorPeakMb},
          "(RSS: peak of the children)");
    print("start on an empty database -> home", empty);

    QApplication app(argc, argv);
    configureApplication(app);
    const double emptyWindowMb = statusMegabytes("VmRSS:");
    StallWatch watch;
    stallWatch = &watch;

    std::unique_ptr<WindowRun> run;
    const Measure start = timed([&] { run = std::make_unique<WindowRun>(); },
                                [&] { return run->shown(QStringLiteral("home-currency-RUB")) != nullptr; });
    print("start -> home shows balances", start);
    if (startOnly)
        return 0;

    OperationSelection everything;
    everything.today = today;
    print("open the operations list", timed([&] { run->router().go(QStringLiteral("/transactions")); },
                                            [&] {
                                                return run->listShows({0, everything});
                                            }));

    const auto pageBar = [&] { return run->shown(QStringLiteral("operations-page-bar")); };
    const auto clickNext = [&] {
        for (QAbstractButton* button : pageBar()->findChildren<QAbstractButton*>(QStringLiteral("page-next")))
            button->click();
    };
    print("next page of the operations list", timed(clickNext, [&] {
              return run->listShows({1, everything});
          }));
    print("next page again", timed(clickNext, [&] { return run->listShows({2, everything}); }));

    // The last page has no button of its own: the list's page provider is asked for it directly.
    const int last = pageCount(operations) - 1;
    print("last page (its provider, off screen)",
          timed(
              [&] {
                  run->providers().operationPageProvider({last, everything}).read();
              },
              [&] {
                  const auto& state = run->providers().operationPageProvider({last, everything}).peek();
                  return !state.loading && state.hasData();
              }));

    QLineEdit* search = run->shown<QLineEdit>(QStringLiteral("operation-search"));
    const auto searchFor = [&](const QString& text) {
        OperationSelection selection = everything;
        selection.query = text;
        selection.amountMinor = parseMoney(text);
        return timed([&] { search->setText(text); }, [&] { return run->listShows({0, selection}); });
    };
    if (search) {
        print("text search", searchFor(QStringLiteral("кафе")));
        print("amount search", searchFor(QStringLiteral("500")));
        print("clear the search", searchFor(QString()));
    } else {
        std::printf("  (no search field shown)\n");
    }

    // The form as a person opens it from a card ("Повторить"), then its save button.
    const auto firstPage = [&] {
        const auto& state = run->providers().operationPageProvider({0, everything}).peek();
        return state.hasData() ? state.data->records : QList<Operation>();
    };
    const QList<Operation> before = firstPage();
    if (before.isEmpty()) {
        std::printf("  (no operation to repeat)\n");
        return 1;
    }
    QAbstractButton* saveButton = nullptr;
    const Measure formOpen =
        timed([&] { run->router().push(QStringLiteral("/transactions/new?repeat=") + before.first().id); },
              [&] {
                  // Until its hints have arrived too: a person types before saving.
                  saveButton = run->shown<QAbstractButton>(QStringLiteral("operation-save"));
                  return saveButton && saveButton->isEnabled() && settled(*run);
              });
    print("open the operation form (repeat a card)", formOpen);
    const qint64 totalBefore = run->providers().operationPageProvider({0, everything}).peek().data->total;
    const int readsBefore = run->providers().ledgerStoreProvider.shared()->fullReads();
    // Under `valgrind --tool=callgrind --instr-atstart=no`, VOVAVEV_PROFILE_SAVE=1 profiles this step
    // alone.
    const bool profileSave = qEnvironmentVariable("VOVAVEV_PROFILE_SAVE") == QStringLiteral("1");
    if (profileSave)
        CALLGRIND_START_INSTRUMENTATION;
    const Measure save = timed(
        [&] { saveButton->click(); },
        [&] {
            if (run->router().path() != QStringLiteral("/transactions") || !run->listShows({0, everything}))
                return false;
            // The list counts one more; on a busy day the new row may sit below the first page.
            const auto& state = run->providers().operationPageProvider({0, everything}).peek();
            return state.hasData() && state.data->total == totalBefore + 1;
        });
    if (profileSave)
        CALLGRIND_STOP_INSTRUMENTATION;
    const std::string readsNote =
        "(whole-ledger reads: " +
        std::to_string(run->providers().ledgerStoreProvider.shared()->fullReads() - readsBefore) + ")";
    print("click \"Сохранить\" -> the list shows the row", save, readsNote.c_str());

    // Every section and the lists under "Ещё", each until nothing is left to load.
    const std::vector<std::pair<const char*, QString>> visits = {
        {"home", QStringLiteral("/")},
        {"plan", QStringLiteral("/plan")},
        {"analytics", QStringLiteral("/analytics")},
        {"more", QStringLiteral("/more")},
        {"accounts", QStringLiteral("/more/accounts")},
        {"budgets", QStringLiteral("/more/budgets")},
        {"summary", QStringLiteral("/more/summary")},
        {"reconciliation", QStringLiteral("/more/reconciliation")},
        {"recurring rules", QStringLiteral("/more/recurring")},
        {"catalog", QStringLiteral("/more/catalog")},
    };
    // Analytics puts its blocks on the page over a few turns of the event loop: done once the last is in.
    const auto figuresIn = [&] {
        auto* analytics = qobject_cast<AnalyticsScreen*>(run->router().currentPage());
        return !analytics || !analytics->rendering();
    };
    for (const auto& [name, location] : visits) {
        const std::string label = std::string("open ") + name;
        print(label.c_str(), timed([&, location = location] { run->router().go(location); },
                                   [&] { return settled(*run) && figuresIn(); }));
        if (location == QStringLiteral("/analytics"))
            for (const char* mode :
                 {"analytics-mode-weeks", "analytics-mode-months", "analytics-mode-days"}) {
                auto* segment = run->shown<QAbstractButton>(QString::fromLatin1(mode));
                if (!segment)
                    continue;
                const std::string switchLabel = std::string("switch analytics to ") + (mode + 15);
                print(switchLabel.c_str(),
                      timed([&] { segment->click(); }, [&] { return settled(*run) && figuresIn(); }));
            }
    }
    const double visitedMb = statusMegabytes("VmRSS:");

    // A save seen from the budgets sheet: the sheet is shown again from the kept ledger. The form opened
    // a second time and this save, after analytics and every other section have read the ledger, are
    // timed too.
    run->router().go(QStringLiteral("/transactions"));
    waitUntil([&] { return settled(*run); });
    const Measure formAgain =
        timed([&] { run->router().push(QStringLiteral("/transactions/new?repeat=") + before.first().id); },
              [&] {
                  saveButton = run->shown<QAbstractButton>(QStringLiteral("operation-save"));
                  return saveButton && saveButton->isEnabled() && settled(*run);
              });
    print("open the operation form again", formAgain);
    const qint64 totalBeforeSecond =
        run->providers().operationPageProvider({0, everything}).peek().data->total;
    const std::weak_ptr<const LedgerSnapshot> ledgerBefore =
        run->providers().ledgerStoreProvider.shared()->snapshot();
    // VOVAVEV_PROFILE_SAVE=2 profiles this save instead of the first.
    const bool profileSecondSave = qEnvironmentVariable("VOVAVEV_PROFILE_SAVE") == QStringLiteral("2");
    if (profileSecondSave)
        CALLGRIND_START_INSTRUMENTATION;
    const Measure secondSave = timed(
        [&] { saveButton->click(); },
        [&] {
            if (run->router().path() != QStringLiteral("/transactions") || !run->listShows({0, everything}))
                return false;
            const auto& state = run->providers().operationPageProvider({0, everything}).peek();
            return state.hasData() && state.data->total == totalBeforeSecond + 1;
        });
    if (profileSecondSave)
        CALLGRIND_STOP_INSTRUMENTATION;
    waitUntil([&] { return settled(*run); });
    print("save after every section -> the list shows it", secondSave,
          ledgerBefore.expired() ? "(the ledger before it let go)" : "(the ledger before it still held)");
    const double savedMb = statusMegabytes("VmRSS:");
    print("after a save: open budgets",
          timed([&] { run->router().go(QStringLiteral("/more/budgets")); }, [&] { return settled(*run); }));
    print("after a save: open home",
          timed([&] { run->router().go(QStringLiteral("/")); }, [&] { return settled(*run); }));

    // A statement of 100 000 rows over the ledger: the page read and every row checked, with the window's
    // longest stall; then the click to the list counting the rows added.
    constexpr int statementRows = 100000;
    const QString statement = home.filePath(QStringLiteral("statement.csv"));
    {
        QByteArray text = "Дата операции;Сумма операции;Валюта;Описание\r\n";
        for (int i = 0; i < statementRows; ++i)
            text += QDate(2015, 1, 1).addDays(i % 3000).toString(QStringLiteral("dd.MM.yyyy")).toUtf8() +
                    ";-" + QByteArray::number(1 + i % 5000) + ",00;RUB;" +
                    QStringLiteral("Магазин «Продукты» №%1").arg(i % 900).toUtf8() + "\r\n";
        QFile out(statement);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return 1;
    }
    run->router().go(QStringLiteral("/transactions"));
    waitUntil([&] { return settled(*run); });
    const auto summary = [&] {
        auto* label = run->shown<QLabel>(QStringLiteral("import-summary"));
        return label ? label->text() : QString();
    };
    const Measure checked =
        timed([&] { run->router().push(QStringLiteral("/transactions/import?file=") + statement); },
              [&] { return summary().startsWith(QStringLiteral("Будут добавлены")) && settled(*run); });
    print("open a 100 000-row CSV -> every row checked", checked, qPrintable(summary().section(u'.', 0, 0)));
    const qint64 totalBeforeImport =
        run->providers().operationPageProvider({0, everything}).peek().data->total;
    const int readsBeforeImport = run->providers().ledgerStoreProvider.shared()->fullReads();
    const Measure imported = timed(
        [&] {
            if (auto* button = run->shown<QAbstractButton>(QStringLiteral("import-run")))
                button->click();
        },
        [&] {
            if (run->router().path() != QStringLiteral("/transactions") || !settled(*run))
                return false;
            const auto& state = run->providers().operationPageProvider({0, everything}).peek();
            return state.hasData() && state.data->total > totalBeforeImport;
        });
    const std::string importNote =
        "(added " +
        std::to_string(run->providers().operationPageProvider({0, everything}).peek().data->total -
                       totalBeforeImport) +
        ", whole-ledger reads: " +
        std::to_string(run->providers().ledgerStoreProvider.shared()->fullReads() - readsBeforeImport) + ")";
    print("click \"Импортировать\" -> the list counts them", imported, importNote.c_str());

    std::printf("\n  resident memory: empty window %.0f MB, after every section %.0f MB (%.0f MB over the "
                "empty window; the floor's peak %.0f MB), peak %.0f MB\n",
                emptyWindowMb, visitedMb, visitedMb - emptyWindowMb, floorPeakMb, statusMegabytes("VmHWM:"));
    std::printf("  start minus the empty start: %.3f s CPU = %.2fx the floor\n", start.cpu - empty.cpu,
                floorCpuSeconds > 0 ? (start.cpu - empty.cpu) / floorCpuSeconds : 0.0);

    // The goals, each against the floor of the same ledger.
    const auto goal = [&](const char* what, double cpu, double limitPercent) {
        const double share = floorCpuSeconds > 0 ? 100.0 * cpu / floorCpuSeconds : 0.0;
        std::printf("| %-44s | %8.3f s | %7.1f %% | under %4.0f %% | %-3s |\n", what, cpu, share,
                    limitPercent, share < limitPercent ? "yes" : "no");
    };
    std::printf("\n  goals at %d operations (floor %.3f s CPU, peak %.0f MB):\n", operations, floorCpuSeconds,
                floorPeakMb);
    goal("open the form, first time", formOpen.cpu, 10);
    goal("open the form again", formAgain.cpu, 10);
    goal("save until the list shows it", save.cpu, 5);
    goal("save after every section", secondSave.cpu, 5);
    std::printf("| %-44s | %7.0f MB | floor %4.0f MB | %-11s | %-3s |\n",
                "memory over the empty window, walk and save", savedMb - emptyWindowMb, floorPeakMb,
                "no more", savedMb - emptyWindowMb <= floorPeakMb ? "yes" : "no");
    stallWatch = nullptr;
    run.reset();
    return 0;
}
