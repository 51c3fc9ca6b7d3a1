// What the user waits for: the real window, offscreen, on a generated database, timed from inside the
// event loop from each action until the window shows its answer; and beside it, in the same run, the
// floor: a plain reader of the same file into compact structs that joins the names, sorts and computes
// every balance.
//
//     vovavev_window_timing [--operations N] [--start-only]
//
// --start-only stops after the window has started (for profiling the start alone).
//
// CPU seconds (user + system, every thread) are the figure to compare on a loaded machine; wall seconds
// and resident memory are printed too. The database is made and the floor is run in child processes, so
// the window's memory figures are its own.
#include "app/ridevev_udu.h"
#include "app/startup.h"
#include "core/money.h"
#include "data/database/app_database.h"
#include "data/database_provider.h"
#include "shared/navigation/app_router.h"
#include "synthetic_ledger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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
};

void print(const char* action, const Measure& m, const char* note = "") {
    std::printf("  %-44s cpu %7.3f s   wall %7.3f s %s\n", action, m.cpu, m.wall, note);
    std::fflush(stdout);
}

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
    char type; // e, i, t, o
    bool voided;
    std::string id;
};

int dayOf(const char* text) {
    return text ? std::atoi(text) * 10000 + std::atoi(text + 5) * 100 + std::atoi(text + 8) : 0;
}

// Reads the live operations and the names into compact rows, sorts them in display order and sums
// every account's balance up to today. Runs in a child; returns the number of rows read.
long long runFloor(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    const std::string user = localUserId.toStdString();
    std::unordered_map<std::string, int> accountIndex;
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
    std::unordered_map<std::string, int> categoryIndex;
    SQLite::Statement categories(db, R"(SELECT "id" FROM "categories" WHERE "userId" = ?)");
    categories.bind(1, user);
    while (categories.executeStep())
        categoryIndex.emplace(categories.getColumn(0).getString(), int(categoryIndex.size()));
    const auto indexIn = [](const std::unordered_map<std::string, int>& index, const SQLite::Column& c) {
        if (c.isNull())
            return -1;
        const auto found = index.find(c.getString());
        return found == index.end() ? -1 : found->second;
    };
    std::unordered_map<std::string, int> texts;
    std::vector<FloorRow> rows;
    SQLite::Statement select(db,
                             R"(SELECT "id", "type", "accountId", "toAccountId", "depositId", "categoryId",
        "amountMinor", "happenedOn", "happenedMinute", "description", "voidedAt", "createdAt"
        FROM "transactions" WHERE "userId" = ? AND "deletedAt" IS NULL)");
    select.bind(1, user);
    while (select.executeStep()) {
        FloorRow row;
        row.id = select.getColumn(0).getString();
        const std::string type = select.getColumn(1).getString();
        row.type = type == "expense" ? 'e' : type == "income" ? 'i' : type == "transfer" ? 't' : 'o';
        row.account = indexIn(accountIndex, select.getColumn(2));
        row.toAccount = indexIn(accountIndex, select.getColumn(3));
        row.deposit = indexIn(accountIndex, select.getColumn(4));
        row.category = indexIn(categoryIndex, select.getColumn(5));
        row.amount = select.getColumn(6).getInt64();
        row.day = dayOf(select.getColumn(7).getText());
        row.minute = select.getColumn(8).isNull() ? 0 : select.getColumn(8).getInt();
        row.description = texts.emplace(select.getColumn(9).getString(), int(texts.size())).first->second;
        row.voided = !select.getColumn(10).isNull();
        row.createdMs =
            QDateTime::fromString(QString::fromUtf8(select.getColumn(11).getText()), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(), [](const FloorRow& a, const FloorRow& b) {
        if (a.day != b.day)
            return a.day > b.day;
        if ((a.type == 't') != (b.type == 't'))
            return b.type == 't';
        const qint64 aWithin = a.type == 't' ? a.createdMs : a.minute;
        const qint64 bWithin = b.type == 't' ? b.createdMs : b.minute;
        if (aWithin != bWithin)
            return aWithin > bWithin;
        return a.id < b.id;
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
    return (long long)rows.size();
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
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    action();
    waitUntil(done);
    return {cpuSeconds() - cpu, double(wall.nsecsElapsed()) / 1e9};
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
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());

    std::printf("window benchmark, %d operations\n", operations);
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
    // The children's peak is the larger of the two; the floor reads more than the generator holds.
    const double floorCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    std::printf("  %-44s cpu %7.3f s   wall %7.3f s   (%lld rows; peak of the children %.0f MB)\n",
                "floor: plain read, join, sort, every balance", floorCpu, floorWallSeconds, floorRows,
                double(children.ru_maxrss) / 1024.0);

    QApplication app(argc, argv);
    configureApplication(app);
    std::printf("  resident memory before the window          %7.0f MB\n", statusMegabytes("VmRSS:"));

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

    // A save as the form makes it: the repository on the database, then the ledger's providers.
    const QList<AccountBalance> balances = *run->providers().accountListProvider(today).peek().data;
    const auto account = std::find_if(balances.cbegin(), balances.cend(), [](const AccountBalance& b) {
        return !b.account.archived && b.account.type != account_type::deposit;
    });
    auto categoriesRead = run->providers().onDatabase(run->providers().categoriesRepositoryProvider,
                                                      [](CategoriesRepository& r) { return r.listLive(); });
    categoriesRead.waitForFinished();
    QString incomeCategory;
    for (const Category& category : categoriesRead.result())
        if (category.kind == operation_type::income && !category.archived && incomeCategory.isEmpty())
            incomeCategory = category.id;
    if (account == balances.cend() || incomeCategory.isEmpty()) {
        std::printf("  (no account or income category to save to)\n");
        return 1;
    }
    const QString accountId = account->account.id;
    const auto save = [&](qint64 amount, QString& id) {
        OperationValues values{.accountId = accountId,
                               .amountMinor = amount,
                               .categoryId = incomeCategory,
                               .description = QStringLiteral("Сохранено в замере"),
                               .happenedMinute = 23 * 60 + 59,
                               .happenedOn = today,
                               .type = QStringLiteral("income")};
        auto future = run->providers().onDatabase(
            run->providers().transactionsRepositoryProvider,
            [values](TransactionsRepository& repository) { return repository.create(values); });
        waitUntil([&] { return future.isFinished(); });
        id = future.result().id;
        run->providers().invalidateLedger();
    };
    QString saved;
    print("save one operation -> list shows it",
          timed([&] { save(12345, saved); },
                [&] {
                    return !saved.isEmpty() && run->shown(QStringLiteral("operation-") + saved) != nullptr;
                }));

    run->router().go(QStringLiteral("/"));
    const qint64 before = account->balanceMinor;
    QString savedAgain;
    print("save one operation -> home balances",
          timed([&] { save(100, savedAgain); },
                [&] {
                    const auto& state = run->providers().accountListProvider(today).peek();
                    if (state.loading || !state.hasData())
                        return false;
                    for (const AccountBalance& b : *state.data)
                        if (b.account.id == accountId)
                            return b.balanceMinor != before;
                    return false;
                }));

    std::printf("  resident memory after browsing             %7.0f MB (peak %0.f MB)\n",
                statusMegabytes("VmRSS:"), statusMegabytes("VmHWM:"));
    run.reset();
    return 0;
}
