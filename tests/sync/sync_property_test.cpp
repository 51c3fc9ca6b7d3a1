// Several program instances on one account, doing random work through their repositories and exchanging
// in random order, while some of them stay offline, answers are lost on the way back and the server
// process is killed and started again. At the end every device holds what the server holds, no deleted
// row is live again, and no edit was lost (each row is at least as new as any version a device made).
#include "account_device.h"
#include "running_server.h"

#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <map>
#include <random>

using namespace vovavev;
using namespace vovavev::test;
using Json = nlohmann::ordered_json;
using server::test::RunningServer;

namespace {

// Between the devices and the server: forwards every request, and drops the answers of as many sync
// calls as the test asks for after the server has done the work, as a broken connection would.
class LossyProxy {
public:
    LossyProxy() {
        m_server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            httplib::Client client("127.0.0.1", m_target.load());
            client.set_read_timeout(60, 0);
            httplib::Headers headers;
            if (request.has_header("Authorization"))
                headers.emplace("Authorization", request.get_header_value("Authorization"));
            const auto answer = client.Post(request.path, headers, request.body, "application/json");
            const bool sync = request.path.rfind("/v1/sync", 0) == 0;
            if (!answer || (sync && m_losses.load() > 0 && m_losses.fetch_sub(1) > 0)) {
                response.status = 502;
                response.set_content(R"({"error":"Для входа нужен интернет"})", "application/json");
                return;
            }
            response.status = answer->status;
            response.set_content(answer->body, "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LossyProxy() {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    void setTarget(int port) { m_target = port; }
    void loseNextAnswers(int count) { m_losses = count; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<int> m_target{0};
    std::atomic<int> m_losses{0};
    int m_port = 0;
};

// Whether the device's exchange succeeded; a failure (no server, a lost answer) is what the test provokes.
bool synced(Device& device) {
    return !resultOf(device.p().accountSyncProvider.syncBeforeSignOut()).has_value();
}

std::string text(const BackupRecord& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool deleted(const BackupRecord& record) {
    const auto it = record.find("deletedAt");
    return it != record.end() && !it->is_null();
}

// kind + '/' + id -> record, for every row of the document.
std::map<std::string, BackupRecord> byKey(const BackupDocument& document) {
    std::map<std::string, BackupRecord> rows;
    for (const BackupList& list : backupLists())
        for (const BackupRecord& record : document.*list.records)
            rows.emplace(std::string(list.name) + "/" + text(record, "id"), record);
    return rows;
}

class SyncProperty : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string store = server::test::testStore();
        if (!store.empty())
            m_storeArguments = {"--store", store};
        startServer();
    }

    void startServer() {
        m_server = std::make_unique<RunningServer>(m_data.path(), m_storeArguments);
        m_proxy.setTarget(m_server->port);
    }
    void killServer() {
        m_server->killNow();
        m_server.reset();
        m_proxy.setTarget(0);
    }

    // The newest letter's six-digit code or password line, read from the server's outbox.
    std::string newestLetter() {
        std::filesystem::path newest;
        for (const auto& entry : std::filesystem::directory_iterator(m_data.path() / "outbox"))
            if (newest.empty() || entry.path().filename() > newest.filename())
                newest = entry.path();
        std::ifstream in(newest);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void signUp(Device& device) {
        ASSERT_EQ(resultOf(device.access().requestCode("anna@example.ru", "anna01")), std::nullopt);
        const std::string code = server::test::sixDigitsIn(newestLetter());
        ASSERT_EQ(resultOf(device.access().confirmCode(QString::fromStdString(code))), std::nullopt);
        const QString notice = device.p().accessNoticeProvider.read().value_or(QString());
        const QString start = QStringLiteral("Начальный пароль: ");
        const QString initial = notice.mid(notice.indexOf(start) + start.size()).section(u'.', 0, 0);
        ASSERT_EQ(
            resultOf(device.access().login(device.id(), "Устройство " + device.id(), "anna01", initial)),
            std::nullopt);
        ASSERT_EQ(resultOf(device.access().changePassword(kPassword, kPassword)), std::nullopt);
        ASSERT_EQ(device.access().read(), AccessMode::account);
    }
    void signIn(Device& device) {
        ASSERT_EQ(
            resultOf(device.access().login(device.id(), "Устройство " + device.id(), "anna01", kPassword)),
            std::nullopt);
        ASSERT_EQ(device.access().read(), AccessMode::account);
    }

    // Every version of every row a device has made or received: the newest stamp, and whether it was ever
    // deleted.
    void remember(Device& device) {
        for (const auto& [key, record] : byKey(device.openRows())) {
            Seen& seen = m_seen[key];
            seen.updatedAt = std::max(seen.updatedAt, text(record, "updatedAt"));
            seen.everDeleted = seen.everDeleted || deleted(record);
        }
    }

    struct Seen {
        std::string updatedAt;
        bool everDeleted = false;
    };

    server::test::TempFolder m_data;
    std::vector<std::string> m_storeArguments;
    LossyProxy m_proxy;
    std::unique_ptr<RunningServer> m_server;
    std::map<std::string, Seen> m_seen;
};

// One random piece of work on the device's own live rows.
void work(Device& device, std::mt19937& random) {
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const auto accounts = device.on(device.p().accountsRepositoryProvider,
                                    [](AccountsRepository& r) { return r.liveAccounts(); });
    const auto categories = device.on(device.p().categoriesRepositoryProvider,
                                      [](CategoriesRepository& r) { return r.listLive(); });
    const auto operations = device.on(device.p().transactionsRepositoryProvider,
                                      [](TransactionsRepository& r) { return r.listLive(); });
    const int choice = pick(10);
    if (accounts.size() < 2 || choice == 0) {
        const QString name = QStringLiteral("Счёт %1 %2").arg(device.id()).arg(pick(1000));
        device.on(device.p().accountsRepositoryProvider, [name](AccountsRepository& r) {
            return r.create(
                {.bankName = "Банк", .color = "blue", .currencyCode = "RUB", .name = name, .type = "card"});
        });
    } else if (categories.isEmpty() || choice == 1) {
        const QString name = QStringLiteral("Статья %1").arg(pick(1000));
        device.on(device.p().categoriesRepositoryProvider, [name](CategoriesRepository& r) {
            return r.insert({.color = "green", .iconKey = "work", .kind = "expense", .name = name});
        });
    } else if (operations.isEmpty() || choice <= 4) {
        const QString account = accounts.at(pick(int(accounts.size()))).id;
        const QString category = categories.at(pick(int(categories.size()))).id;
        const qint64 amount = 100 + pick(100000);
        device.on(device.p().transactionsRepositoryProvider, [=](TransactionsRepository& r) {
            return r.create({.accountId = account,
                             .amountMinor = amount,
                             .categoryId = category,
                             .happenedMinute = 600,
                             .happenedOn = "2024-05-01",
                             .type = "expense"});
        });
    } else {
        const Operation& operation = operations.at(pick(int(operations.size())));
        const QString id = operation.id;
        if (choice <= 6) {
            OperationValues values{.accountId = operation.accountId,
                                   .amountMinor = operation.amountMinor + 1 + pick(500),
                                   .categoryId = operation.categoryId,
                                   .description = QStringLiteral("правка %1").arg(pick(1000)),
                                   .happenedMinute = operation.happenedMinute,
                                   .happenedOn = operation.happenedOn,
                                   .type = operation.type};
            device.on(device.p().transactionsRepositoryProvider,
                      [id, values](TransactionsRepository& r) { return r.update(id, values); });
        } else if (choice <= 8) {
            const bool voided = !operation.voidedAt.has_value();
            device.on(device.p().transactionsRepositoryProvider, [id, voided](TransactionsRepository& r) {
                r.setVoided(id, voided);
                return 0;
            });
        } else {
            device.on(device.p().transactionsRepositoryProvider, [id](TransactionsRepository& r) {
                r.softDelete(id);
                return 0;
            });
        }
    }
}

} // namespace

TEST_F(SyncProperty, DevicesThatExchangeInAnyOrderEndEqualToTheServerAndLoseNothing) {
    std::vector<std::unique_ptr<Device>> devices;
    for (const char* id : {"a", "b", "c"})
        devices.push_back(std::make_unique<Device>(m_proxy.port(), QString::fromLatin1(id)));
    std::vector<bool> offline(devices.size(), false);
    signUp(*devices[0]);
    for (size_t i = 1; i < devices.size(); ++i)
        signIn(*devices[i]);

    // VOVAVEV_SYNC_SEED runs another history, for a search by hand.
    const QByteArray seed = qgetenv("VOVAVEV_SYNC_SEED");
    std::mt19937 random(seed.isEmpty() ? 20270104u : seed.toUInt());
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    constexpr int steps = 160;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const size_t which = size_t(pick(int(devices.size())));
        Device& device = *devices[which];
        const int roll = pick(20);
        if (roll < 11) {
            work(device, random);
            remember(device);
        } else if (roll < 17) {
            if (!offline[which] && m_server) {
                if (pick(5) == 0)
                    m_proxy.loseNextAnswers(1);
                synced(device);
                remember(device);
            }
        } else if (roll < 19) {
            offline[which] = !offline[which];
        } else if (m_server && step < steps - 20) {
            killServer();
        }
        if (!m_server && pick(4) == 0)
            startServer();
    }

    if (!m_server)
        startServer();
    m_proxy.loseNextAnswers(0);
    // Two rounds: what the last device sent reaches the first one in the second.
    for (int round = 0; round < 2; ++round)
        for (auto& device : devices)
            ASSERT_TRUE(synced(*device)) << device->id().toStdString();

    const auto first = byKey(devices[0]->openRows());
    for (size_t i = 1; i < devices.size(); ++i)
        EXPECT_TRUE(byKey(devices[i]->openRows()) == first) << "device " << devices[i]->id().toStdString();
    for (const auto& [key, seen] : m_seen) {
        SCOPED_TRACE(key);
        const auto found = first.find(key);
        ASSERT_NE(found, first.end()) << "a row some device held is gone";
        if (seen.everDeleted) {
            // A deletion wins over the edits of devices that had not seen it, newer or not.
            EXPECT_TRUE(deleted(found->second)) << "a deleted row is live again";
        } else {
            EXPECT_GE(text(found->second, "updatedAt"), seen.updatedAt) << "a newer version was lost";
        }
    }
    // And what the devices hold is the server's state: a device that has never synced takes it whole.
    Device fresh(m_proxy.port(), QStringLiteral("d"));
    signIn(fresh);
    ASSERT_TRUE(synced(fresh));
    EXPECT_TRUE(byKey(fresh.openRows()) == first);
}
