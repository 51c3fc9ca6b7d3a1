// The exchange itself against a scripted server: what a refused answer leaves behind, and that work on
// one database file never interleaves.
#include "data/access_stores.h"
#include "data/account_entry.h"
#include "data/backup_repository.h"
#include "support/temp_database.h"
#include "sync_support.h"

#include <atomic>
#include <chrono>

using namespace vovavev;
using namespace vovavev::test;
using Json = nlohmann::ordered_json;

namespace {

// Names the lists with no rows in them. The dark theme serves as a mark: finding it in the
// database shows that this state was applied.
const std::string emptyState = R"({"settings":{"theme":"dark","showKopecks":false},"banks":[],"accounts":[],)"
                               R"("categories":[],"transactions":[],"budgets":[],"recurringRules":[],)"
                               R"("recurringApplications":[],"actualBalances":[],"tasks":[],"taskMarks":[],)"
                               R"("planPayments":[],"planPaymentMarks":[]})";

// The empty state with one list holding these rows (and, when given, these settings).
std::string stateWith(const char* list, const char* rows, const char* settings = nullptr) {
    // The list should be one of emptyState's keys, since assigning to another name would add a new
    // key and leave the real list empty. Without settings the dark theme stays.
    Json state = Json::parse(emptyState);
    state[list] = Json::parse(rows);
    if (settings)
        state["settings"] = Json::parse(settings);
    return state.dump();
}

// A server of the full exchange only: answers every sync with the current text after the current delay,
// and counts what it saw.
class SyncScript {
public:
    // Requests that answerAsOldServer handles itself are not counted, so the counters speak only
    // of exchanges.
    SyncScript()
        : server([this](const httplib::Request& request, httplib::Response& response) {
              if (answerAsOldServer(request, response))
                  return;
              const int now = ++inFlight;
              int seen = maxInFlight.load();
              // Raises the maximum without losing a parallel update. With now = 2 and seen = 1 it
              // stores 2; if another thread stored 2 first, the exchange fails, seen becomes 2 and
              // the loop ends.
              while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
              std::string body;
              {
                  // The answer is read after the delay, so one set meanwhile is the one sent. The
                  // lock covers only the copy, as setAnswer runs on the test's thread.
                  std::lock_guard lock(mutex);
                  body = answer;
              }
              // Both counters change before the handler returns and the answer goes out, so a
              // client that has its answer is already counted, and its next request does not look
              // like an overlap.
              ++syncs;
              --inFlight;
              response.set_content(body, "application/json");
          }) {}

    void setAnswer(std::string text) {
        std::lock_guard lock(mutex);
        answer = std::move(text);
    }

    std::atomic<int> delayMs{0};
    std::atomic<int> syncs{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::mutex mutex;
    std::string answer = emptyState;
    // Declared last so that the counters, the mutex and the answer exist before the handler can
    // run and outlive the server.
    ScriptedServer server;
};

class AccountEntryTest : public ::testing::Test {
protected:
    AccountEntryTest()
        : api([this] { return std::make_shared<ApiClient>(clientOptions(script.server.url())); }),
          entry(api, [this] { return std::make_shared<AppDatabase>(temp.path()); }) {}

    // The database as the program has it open: a second object over the same file.
    std::shared_ptr<AppDatabase> open() { return std::make_shared<AppDatabase>(temp.path()); }

    // The export moment differs between snapshots, so it is cleared to let two of them compare
    // equal when their rows do.
    BackupDocument rows(AppDatabase& db) {
        BackupDocument document = BackupRepository(db).snapshot();
        document.exportedAt = {};
        return document;
    }
    bool hasSettingsRow(AppDatabase& db) { return db.select(db.settings()).one().has_value(); }

    // The type of failure a future ended with.
    template <typename T> std::string failureOf(QFuture<T> future) {
        // A future that never ends becomes a text that matches no expected failure, so the test
        // fails instead of blocking.
        if (!settleFuture(future))
            return "hung";
        try {
            // Rethrows the exception stored in the future. The specific handlers stand before
            // std::exception because the first one that matches wins.
            future.waitForFinished();
        } catch (const ApiException& failure) {
            return "api: " + failure.message().toStdString();
        } catch (const BackupException& failure) {
            return "backup: " + std::string(backupFailureName(failure.failure()));
        } catch (const std::exception& failure) {
            return std::string("other: ") + failure.what();
        }
        return "none";
    }

    SyncScript script;
    TempDatabase temp{TempDatabase::defaultNow(), QStringLiteral("vovavev-account.sqlite")};
    ValueProvider<ApiClient> api;
    AccountEntry entry;
};

} // namespace

// Feeds bad answers to a filled database and then to an emptied one, and checks that the rows are
// the same afterwards.
TEST_F(AccountEntryTest, AnAnswerTheDatabaseRefusesChangesNothing) {
    temp->ensureLocalContour();
    std::shared_ptr<AppDatabase> db = open();
    resultOf(entry.exchange(db, "tk", true)); // the server's empty state replaces the cash account
    temp->ensureLocalContour();
    const BackupDocument before = rows(temp.db());
    // Dark comes from the server's state, so this shows that the first exchange was applied and
    // that the second ensureLocalContour left the settings alone.
    ASSERT_EQ(before.settings.theme, "dark");

    struct Case {
        const char* what;
        std::string answer;
        std::string failure;
    };
    // The first answer pairs a broken account with a valid light theme: if the settings were kept
    // when the row fails, the snapshot would no longer say dark. The second has complete columns
    // but points at an account and a category that do not exist. The last two fail as an API
    // error, not as a refused backup.
    const Case cases[] = {
        {"a row missing its columns", stateWith("accounts", R"([{"id":"a1"}])", R"({"theme":"light"})"),
         "backup: foreign"},
        {"an operation of an account that is not there",
         stateWith(
             "transactions",
             R"([{"id":"t1","type":"income","accountId":"nowhere","categoryId":"nowhere","amountMinor":5,)"
             R"("happenedOn":"2024-05-01","createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"}])"),
         "backup: rejected"},
        {"no JSON at all", "<html>", "api: Не удалось синхронизировать"},
        {"a list of the wrong type", R"({"accounts":"none"})", "api: Не удалось синхронизировать"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.setAnswer(c.answer);
        EXPECT_EQ(failureOf(entry.exchange(db, "tk", true)), c.failure);
        EXPECT_EQ(rows(*db), before);
    }

    // An emptied database stays empty: not even the seed rows of the apply are left behind.
    temp->clearRows();
    script.setAnswer(cases[0].answer);
    EXPECT_EQ(failureOf(entry.exchange(db, "tk", true)), "backup: foreign");
    EXPECT_FALSE(hasSettingsRow(*db));
}

// Asks for five pieces of work while the first is held by the delay, and counts the requests that
// reach the server.
TEST_F(AccountEntryTest, ExchangesAskedForMeanwhileWaitAndRunOnce) {
    script.delayMs = 300;
    std::shared_ptr<AppDatabase> db = open();
    QFuture<void> running = entry.exchange(db, "tk", true);
    QFuture<void> second = entry.exchange(db, "tk", true);
    // Has another database object over the same file and a different flag, yet is expected to join
    // the waiting second exchange instead of making a request of its own.
    QFuture<void> third = entry.exchange(open(), "tk", false);
    QFuture<void> byPull = entry.pull("tk", std::nullopt, true, "user-1");
    // The pull stands between this and the earlier exchanges, so it cannot join them: 1 running +
    // 1 joined + 1 pull + 1 here = 4.
    QFuture<void> afterPull = entry.exchange(db, "tk", true);
    for (QFuture<void>* future : {&running, &second, &third, &byPull, &afterPull})
        resultOf(*future);
    // The running one, the two joined ones as one, the pull, and the one after it.
    EXPECT_EQ(script.syncs, 4);
    // Two requests at the server at once would have made this 2.
    EXPECT_EQ(script.maxInFlight, 1);
}

// If the emptying ran ahead of the delayed answer, applying that answer would bring back the
// settings row and bank b1.
TEST_F(AccountEntryTest, EmptyingWaitsForTheRunningExchangeSoNothingComesBack) {
    temp->ensureLocalContour();
    script.delayMs = 300;
    script.setAnswer(stateWith("banks", R"([{"id":"b1","name":"Банк","createdAt":"2024-05-01T10:00:00Z",)"
                                        R"("updatedAt":"2024-05-01T10:00:00Z"}])"));
    QFuture<void> exchanged = entry.exchange(open(), "tk", true);
    QFuture<void> discarded = entry.discard();
    resultOf(exchanged);
    resultOf(discarded);
    EXPECT_FALSE(hasSettingsRow(temp.db()));
    EXPECT_EQ(temp->select(temp->banks()).count(), 0);
}

// The account is added before the bank, but the bank comes out first, so the order is that of the
// document's lists and not of the calls here. Comparing the dumped text also fixes the order of
// the keys, which ordered_json keeps.
TEST_F(AccountEntryTest, TheSentChangesCarryEveryRowInDocumentOrder) {
    BackupDocument document;
    document.accounts.push_back(
        Json::parse(R"({"id":"a1","createdAt":"c","updatedAt":"u","deletedAt":null})"));
    document.banks.push_back(Json::parse(R"({"id":"b1","createdAt":"c","updatedAt":"u","deletedAt":"d"})"));
    const Json changes = syncChanges(document);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].dump(),
              R"({"kind":"banks","id":"b1","createdAt":"c","updatedAt":"u","deletedAt":"d",)"
              R"("body":{"id":"b1","createdAt":"c","updatedAt":"u","deletedAt":"d"}})");
    EXPECT_EQ(changes[1]["kind"], "accounts");
    // A live row carries deletedAt as null instead of leaving the key out.
    EXPECT_TRUE(changes[1]["deletedAt"].is_null());
}

TEST_F(AccountEntryTest, EraseWithoutNetworkKeepsTheRestoreFlagForTheNextExchange) {
    temp->ensureLocalContour();
    auto restore = makeMemoryAccountRestoreStore();
    api.setFactory([] {
        ApiClientOptions options = clientOptions(QUrl("http://127.0.0.1:1"));
        return std::make_shared<ApiClient>(options);
    });
    // Drops any client already made, so the next read uses the factory above, whose port is
    // expected to refuse connections.
    api.invalidate();
    std::shared_ptr<AppDatabase> db = open();
    // The erase is expected to finish without a failure although the server cannot be reached; the
    // pending flag is what remains of the undone part.
    resultOf(entry.eraseOpenDatabase("tk", true, db, restore));
    EXPECT_TRUE(restore->pending());
    // Reset to the first-start state: the settings row and the cash account only.
    EXPECT_EQ(rows(*db).accounts.size(), 1u);

    // In local mode only the reset happens, and the flag is not touched.
    auto untouched = makeMemoryAccountRestoreStore();
    resultOf(entry.eraseOpenDatabase("tk", false, db, untouched));
    EXPECT_FALSE(untouched->pending());
}

// Writes a bank between the sending of the changes and the arrival of the answer, which would
// otherwise replace the local rows with a state that lacks it.
TEST_F(AccountEntryTest, ARowWrittenWhileTheServerAnswersIsKeptAndSentAgain) {
    temp->ensureLocalContour();
    script.delayMs = 400;
    std::shared_ptr<AppDatabase> db = open();
    QFuture<void> exchanged = entry.exchange(db, "tk", true);
    // A request in flight means its changes have already been gathered, so the bank written next
    // cannot be in it. The delay keeps the answer back long enough for the write.
    ASSERT_TRUE(waitUntil([&] { return script.inFlight > 0; }, futureTimeoutMs));
    resultOf(db->run([raw = db.get()] {
        const QDateTime now = raw->nowUtc();
        raw->insert(
            raw->banks(),
            {.id = raw->newId(), .name = QStringLiteral("Новый банк"), .createdAt = now, .updatedAt = now});
    }));
    resultOf(exchanged);
    // The first answer, which lacks the bank, was dropped; the second exchange sent the bank along.
    EXPECT_EQ(script.syncs, 2);
    // The script answers with the empty state both times, so the bank is looked for in the last
    // request and not in the database.
    EXPECT_NE(script.server.last().body.find("Новый банк"), std::string::npos);
}
