// The account server's client: what it sends, how it reads answers, and every way a call can fail.
#include "data/api_client.h"
#include "server_harness.h"
#include "sync_support.h"

#include <QTcpServer>
#include <atomic>
#include <chrono>

using namespace vovavev;
using namespace vovavev::test;
using Json = nlohmann::ordered_json;

namespace {

// The content type is a parameter because some tests label a body wrongly on purpose.
void answer(httplib::Response& response, int status, const std::string& body,
            const std::string& contentType = "application/json") {
    response.status = status;
    response.set_content(body, contentType.c_str());
}

} // namespace

TEST(ApiClient, SendsCompactJsonInOrderWithTheTokenOnlyWhenThereIsOne) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& response) {
        answer(response, 200, R"({"accessToken":"t-1","userId":"u-1","mustChangePassword":true})");
    });
    ApiClient client(clientOptions(server.url()));

    const ClientSession session = resultOf(client.login("anna01", "пароль 1", "device-a", "Ноутбук"));
    EXPECT_EQ(session, (ClientSession{"t-1", "u-1", true}));
    httplib::Request request = server.last();
    EXPECT_EQ(request.path, "/v1/login");
    EXPECT_EQ(request.get_header_value("Content-Type"), "application/json");
    EXPECT_FALSE(request.has_header("Authorization"));
    // The body is compared as text, not as parsed JSON, so the order of the fields, the absence of
    // spaces and Cyrillic written as plain UTF-8 are all part of the check.
    EXPECT_EQ(request.body, R"({"login":"anna01","password":"пароль 1","deviceId":"device-a",)"
                            R"("platform":"windows","deviceName":"Ноутбук"})");

    resultOf(client.logout("secret-token"));
    request = server.last();
    EXPECT_EQ(request.path, "/v1/logout");
    EXPECT_EQ(request.get_header_value("Authorization"), "Bearer secret-token");
    // A call without fields still sends an empty object, not an empty body.
    EXPECT_EQ(request.body, "{}");

    // An empty token leaves the header out altogether instead of sending "Bearer " with nothing
    // after it.
    resultOf(client.logout(QString()));
    EXPECT_FALSE(server.last().has_header("Authorization"));

    resultOf(client.removeDevice("tk", "session-9"));
    EXPECT_EQ(server.last().path, "/v1/devices/remove");
    EXPECT_EQ(server.last().body, R"({"sessionId":"session-9"})");
    resultOf(client.changePassword("tk", "один", "два"));
    EXPECT_EQ(server.last().path, "/v1/password");
    EXPECT_EQ(server.last().body, R"({"password":"один","repeat":"два"})");
    resultOf(client.requestCode("a@b.ru", "anna01"));
    EXPECT_EQ(server.last().body, R"({"email":"a@b.ru","login":"anna01"})");
}

TEST(ApiClient, AnswersAndRefusalsByStatusAndBody) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string contentType;
        std::optional<QString> failure; // none: the call succeeds with an empty object
    };
    // A hundred thousand nested lists are valid JSON, but a reader that goes one call deeper for
    // each level could run out of stack. The answer must end like any other that is not an object.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // What a server may put on screen is cut to 300 characters; a cut never splits a character in two.
    const std::string flood = R"({"error": ")" + std::string(140 * 1024, 'x') + "\"}";
    // The emoji takes two UTF-16 units, at positions 300 and 301. A cut after 300 units would keep
    // half of it, so the text is cut after 299 and then gets the ellipsis.
    const std::string floodEndingInEmoji = R"({"error": ")" + std::string(299, 'x') + "😀😀\"}";
    // The status is judged before the body: under 200 anything unreadable counts as an empty
    // object, while any other status here is a failure. The server's text is shown only if it is a
    // string that is not empty; otherwise requestFailedMessage stands in.
    const Case cases[] = {
        {"empty answer", 200, "", "application/json", std::nullopt},
        {"not JSON", 200, "<html>привет</html>", "text/html", std::nullopt},
        {"JSON but not an object", 200, "[1,2]", "application/json", std::nullopt},
        {"nesting no answer needs", 200, deep, "application/json", std::nullopt},
        {"500 with oops", 500, "oops", "text/plain", requestFailedMessage},
        {"an empty error", 500, R"({"error": ""})", "application/json", requestFailedMessage},
        {"an error that is no text", 403, R"({"error": 5})", "application/json", requestFailedMessage},
        {"the server's text", 400, R"({"error": "Неверный пароль"})", "application/json",
         QStringLiteral("Неверный пароль")},
        {"a redirect", 302, "", "application/json", requestFailedMessage},
        {"140 KB of error text", 400, flood, "application/json", QString(300, u'x') + QStringLiteral("…")},
        {"a cut inside a character", 400, floodEndingInEmoji, "application/json",
         QString(299, u'x') + QStringLiteral("…")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](const httplib::Request&, httplib::Response& response) {
            answer(response, c.status, c.body, c.contentType);
        });
        ApiClient client(clientOptions(server.url()));
        if (c.failure) {
            EXPECT_EQ(apiFailureOf(client.post("/v1/devices", Json::object())), *c.failure);
        } else {
            EXPECT_EQ(resultOf(client.post("/v1/devices", Json::object())), Json::object());
            // An empty object also has to suit the callers built on post: a device list without
            // entries, and a sign-out that needs nothing from the answer.
            EXPECT_TRUE(resultOf(client.devices("tk")).isEmpty());
            resultOf(client.logout("tk"));
        }
    }
}

// JSON text is UTF-8 whatever the content type claims: a label of another character set must not garble
// Cyrillic names.
TEST(ApiClient, ReadsEveryAnswerAsUtf8WhateverItsLabelSays) {
    for (const char* type :
         {"application/json; charset=ISO-8859-1", "application/json; charset=\"windows-1251\"",
          "application/json; charset=no-such-set", "application/json", "text/plain"}) {
        SCOPED_TRACE(type);
        ScriptedServer server([type](const httplib::Request&, httplib::Response& response) {
            answer(response, 200, "{\"message\":\"Письмо отправлено, café\"}", type);
        });
        ApiClient client(clientOptions(server.url()));
        EXPECT_EQ(resultOf(client.forgotPassword("a@b.ru")), QString::fromUtf8("Письмо отправлено, café"));
    }
    // 1000 characters are cut to 300 and one ellipsis is added, which makes 301. The limit covers
    // ordinary messages as well as errors.
    EXPECT_EQ(ApiClient::readForgotMessage({{"message", std::string(1000, 'y')}}).size(), 301);
}

TEST(ApiClient, ReadsSessionsMessagesAndDevicesByTheirRules) {
    // A number is accepted as text, so 7 becomes "7", but a flag must be a real boolean: the
    // string "true" reads as false.
    EXPECT_EQ(
        ApiClient::readSession(Json::parse(R"({"accessToken":7,"userId":"u","mustChangePassword":"true"})")),
        (ClientSession{"7", "u", false}));
    EXPECT_EQ(ApiClient::readSession(Json::object()), ClientSession{});

    EXPECT_EQ(ApiClient::readForgotMessage(Json::parse(R"({"message":"Письмо отправлено"})")),
              "Письмо отправлено");
    // A null message counts as absent and the error text takes its place, while a number is turned
    // into text. With neither field the result is empty and not a failure.
    EXPECT_EQ(ApiClient::readForgotMessage(Json::parse(R"({"message":null,"error":"Нет"})")), "Нет");
    EXPECT_EQ(ApiClient::readForgotMessage(Json::parse(R"({"message":12})")), "12");
    EXPECT_EQ(ApiClient::readForgotMessage(Json::object()), "");

    // One bad entry does not spoil the list: the string is skipped and the three objects are kept.
    // A null or missing name becomes empty, and "true" as text does not mark a device as current.
    const QList<AccountDevice> devices = ApiClient::readDevices(Json::parse(R"({"devices":[
        {"id":"s1","platform":"windows","name":null,"current":"true"},
        "not a device",
        {"id":"s2","platform":"android","name":"Телефон","current":true},
        {"id":"s3","platform":"ios"}]})"));
    EXPECT_EQ(devices, (QList<AccountDevice>{{"s1", "windows", "", false},
                                             {"s2", "android", "Телефон", true},
                                             {"s3", "ios", "", false}}));
    EXPECT_TRUE(ApiClient::readDevices(Json::parse(R"({"devices":{"id":"s1"}})")).isEmpty());
}

TEST(ApiClient, ReadsTheSyncAnswerAndRefusesOneThatIsNoAccountState) {
    // The lists a backup may leave out may be missing or null here too.
    Json bareAnswer = Json::parse(emptyAccountAnswer());
    bareAnswer.erase("settings");
    bareAnswer.erase("banks");
    bareAnswer["tasks"] = nullptr;
    // A bank with nothing but an id passes, so this reader checks the shape of the lists and
    // leaves the fields of their rows alone.
    bareAnswer["banks"] = Json::array({Json{{"id", "b"}}});
    const SyncSnapshot bare = ApiClient::readSyncSnapshot(bareAnswer);
    EXPECT_EQ(bare.theme, "system");
    EXPECT_TRUE(bare.showKopecks);
    EXPECT_TRUE(bare.rows.tasks.empty());
    ASSERT_EQ(bare.rows.banks.size(), 1u);
    EXPECT_EQ(bare.rows.banks[0]["id"], "b");

    // An unknown theme is passed on as it came, while a showKopecks that is no boolean falls back
    // to true.
    const SyncSnapshot odd = ApiClient::readSyncSnapshot(
        Json::parse(emptyAccountAnswer(R"({"theme":"sepia","showKopecks":"no"})")));
    EXPECT_EQ(odd.theme, "sepia");
    EXPECT_TRUE(odd.showKopecks);
    const SyncSnapshot dark = ApiClient::readSyncSnapshot(
        Json::parse(emptyAccountAnswer(R"({"theme":"dark","showKopecks":false})")));
    EXPECT_EQ(dark.theme, "dark");
    EXPECT_FALSE(dark.showKopecks);

    // Reading these as empty lists would empty the account database.
    std::vector<Json> broken = {Json::object(), Json::parse(R"({"ok":true})"),
                                Json::parse(R"({"error":"Сервер занят"})")};
    // These seven lists are required, unlike tasks and banks above. Each is tried once missing and
    // once null, which adds fourteen answers to the three that have no lists at all.
    for (const char* list : {"accounts", "categories", "transactions", "budgets", "recurringRules",
                             "recurringApplications", "actualBalances"}) {
        Json missing = Json::parse(emptyAccountAnswer());
        missing.erase(list);
        broken.push_back(missing);
        Json null = Json::parse(emptyAccountAnswer());
        null[list] = nullptr;
        broken.push_back(null);
    }
    // An optional list may be absent but not of another type, so tasks as a string is refused. An
    // object in place of a list is refused too, and so is a list with one entry that is no object.
    for (const auto& [list, value] : {std::pair<const char*, Json>{"tasks", "x"},
                                      {"accounts", {{"id", "a"}}},
                                      {"transactions", Json::parse(R"([{"id":"t"}, 5])")}}) {
        Json wrong = Json::parse(emptyAccountAnswer());
        wrong[list] = value;
        broken.push_back(wrong);
    }
    for (const Json& answer : broken) {
        try {
            ApiClient::readSyncSnapshot(answer);
            ADD_FAILURE() << answer.dump() << " was read";
        } catch (const ApiException& failure) {
            EXPECT_EQ(failure.message(), syncFailedMessage) << answer.dump();
        }
    }
}

TEST(ApiClient, ReadsTheAnswerOfTheChangesAndRefusesOneNotOfItsShape) {
    const std::string good =
        R"({"serverTime":"2024-05-01T10:00:00.000Z","epoch":"e1","full":true,)"
        R"("settings":{"theme":"dark","showKopecks":false,"updatedAt":"2024-05-01T09:00:00.000Z"},)"
        R"("refused":[{"kind":"banks","id":"b1","error":"Название длинное"}],)"
        R"("rows":[{"kind":"accounts","seq":7,"body":{"id":"a1","name":"Карта"}},{"kind":"future","seq":8,"body":{}}],)"
        R"("cursor":8,"more":true})";
    // The cursor equals the highest seq in the answer, 8, and more says that further rows wait
    // behind it. A row of an unknown kind is still returned, so the reader does not fail on kinds
    // it does not know.
    const SyncChangesAnswer read = ApiClient::readSyncChangesAnswer(QByteArray::fromStdString(good));
    EXPECT_EQ(read.epoch, "e1");
    EXPECT_TRUE(read.full);
    EXPECT_TRUE(read.more);
    EXPECT_EQ(read.cursor, 8);
    EXPECT_EQ(read.theme, "dark");
    EXPECT_EQ(read.showKopecks, false);
    EXPECT_EQ(read.settingsUpdatedAt, "2024-05-01T09:00:00.000Z");
    ASSERT_EQ(read.refused.size(), 1u);
    EXPECT_EQ(read.refused[0].error, "Название длинное");
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].seq, 7);
    EXPECT_EQ(read.rows[0].body["name"], "Карта");
    EXPECT_EQ(read.rows[1].kind, "future") << "left for the caller to leave out";

    // Makes a copy of the good answer with one field changed, so each broken case differs from an
    // accepted one in a single place. A discarded value means that the key is removed; null could
    // not serve for that, being a JSON value itself.
    auto with = [&](const char* key, const Json& value) {
        Json answer = Json::parse(good);
        if (value.is_discarded())
            answer.erase(key);
        else
            answer[key] = value;
        return QByteArray::fromStdString(answer.dump());
    };
    const Json missing(Json::value_t::discarded);
    // The full state of the older call is valid in its own place but has none of this answer's
    // fields. Refusing it keeps the two kinds of exchange from being mistaken for each other.
    const std::pair<const char*, QByteArray> broken[] = {
        {"not JSON", "<html>"},
        {"the full state of the older call", QByteArray::fromStdString(emptyAccountAnswer())},
        {"no epoch", with("epoch", missing)},
        {"an empty epoch", with("epoch", "")},
        {"a cursor below zero", with("cursor", -1)},
        {"a cursor with a fraction", with("cursor", 1.5)},
        {"no rows", with("rows", missing)},
        {"rows that are no list", with("rows", Json::object())},
        {"a row that is no object", with("rows", Json::array({1}))},
        {"a row without a body", with("rows", Json::array({Json{{"kind", "banks"}, {"seq", 1}}}))},
        {"more than a flag", with("more", "yes")},
        {"a refusal without an id", with("refused", Json::array({Json{{"kind", "banks"}}}))},
        {"too many rows",
         with("rows", Json(std::vector<Json>(10001, Json{{"kind", "banks"}, {"body", Json::object()}})))},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        try {
            ApiClient::readSyncChangesAnswer(bytes);
            ADD_FAILURE() << "read";
        } catch (const ApiException& failure) {
            EXPECT_EQ(failure.message(), syncFailedMessage);
        }
    }
}

TEST(ApiClient, AFailureCarriesTheStatusOfTheAnswer) {
    ScriptedServer server(
        [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    ApiClient client(clientOptions(server.url()));
    QFuture<QByteArray> call = client.syncChangesBytes("tk", "{}");
    // The future is settled first; waitForFinished then rethrows the stored exception here, where
    // its status can be read along with its message.
    ASSERT_TRUE(settleFuture(call));
    try {
        call.waitForFinished();
        ADD_FAILURE() << "succeeded";
    } catch (const ApiException& failure) {
        EXPECT_EQ(failure.status(), 404);
        EXPECT_EQ(failure.message(), requestFailedMessage);
    }
    ApiClient nowhere(clientOptions(QUrl("http://127.0.0.1:1")));
    QFuture<QByteArray> lost = nowhere.syncChangesBytes("tk", "{}");
    ASSERT_TRUE(settleFuture(lost));
    try {
        lost.waitForFinished();
        ADD_FAILURE() << "succeeded";
    } catch (const ApiException& failure) {
        // Status 0 means that no answer came at all, so a caller can tell a lost connection from a
        // server that replied with an error such as 404.
        EXPECT_EQ(failure.status(), 0);
        EXPECT_EQ(failure.message(), noInternetMessage);
    }
}

TEST(ApiClient, AFailedConnectionIsAMissingInternet) {
    // The system picks a free port for the probe. Closing it leaves a port on which nothing
    // listens, so the connection is refused at once and no timeout has to run out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    ApiClient client(clientOptions(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port))));
    EXPECT_EQ(apiFailureOf(client.login("anna01", "x", "d", "n")), noInternetMessage);
    EXPECT_EQ(apiFailureOf(client.sync("tk", Json::array())), noInternetMessage);
}

TEST(ApiClient, AnUntrustedCertificateIsAFailedConnection) {
    server::test::TempFolder folder;
    const auto cert = folder.path() / "cert.pem";
    const auto key = folder.path() / "key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                key.string() + "' -out '" + cert.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
    server::test::HarnessOptions options;
    options.tlsCert = cert.string();
    options.tlsKey = key.string();
    server::test::ServerHarness server(options);

    ApiClient client(clientOptions(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port()))));
    EXPECT_EQ(apiFailureOf(client.requestCode("anna@example.ru", "anna01")), noInternetMessage);
    // The handshake fails before the request is sent, so the server has no letter to write.
    EXPECT_TRUE(server.mailer().letters().empty());
}

TEST(ApiClient, PlainHttpGoesOnlyToThisComputer) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Loopback is judged by the whole host: all of 127.x.x.x, ::1 and localhost pass, but
    // localhost.example.org merely begins with the word and does not. Other hosts need https, and
    // schemes other than these two are refused even for a local address.
    for (const Case& c : {Case{"http://127.0.0.1:8080", true}, Case{"http://127.8.0.1", true},
                          Case{"http://localhost:8080", true}, Case{"http://[::1]:8080", true},
                          Case{"https://sync.example.org", true}, Case{"http://sync.example.org", false},
                          Case{"http://10.0.0.5:8080", false}, Case{"http://localhost.example.org", false},
                          Case{"ftp://127.0.0.1", false}, Case{"file:///tmp/x", false}, Case{"", false}})
        EXPECT_EQ(serverUrlAllowed(QUrl(c.url)), c.allowed) << c.url;

    // Refused before anything is sent: the future has failed already.
    ApiClient client(clientOptions(QUrl("http://192.0.2.10:8080")));
    QFuture<ClientSession> refused = client.login("anna01", "пароль", "d", "n");
    // The future is checked before any waiting: the refusal is decided inside login itself,
    // without a connection attempt.
    EXPECT_TRUE(refused.isFinished());
    EXPECT_EQ(apiFailureOf(refused), plainHttpRefusedMessage);
}

TEST(ApiClient, TheServerAddressComesFromTheEnvironmentThenThePreference) {
    EXPECT_EQ(serverUrlFrom("https://a.example.org", "https://b.example.org"), QUrl("https://a.example.org"));
    EXPECT_EQ(serverUrlFrom("", "https://b.example.org"), QUrl("https://b.example.org"));
    EXPECT_EQ(serverUrlFrom("  ", " "), QUrl(defaultServerUrl));
    EXPECT_EQ(serverUrlFrom("http://[bad", ""), QUrl(defaultServerUrl));
}

TEST(ApiClient, AHungOrTricklingAnswerEndsAsAFailedConnection) {
    // The flag is set by the test and read on the server's thread. Without it the handler would
    // sleep its full 300 * 10 ms = 3 seconds and hold up the end of the test.
    std::atomic<bool> stop{false};
    ScriptedServer silent([&](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 300 && !stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answer(response, 200, "{}");
    });
    ApiClientOptions options = clientOptions(silent.url());
    options.transferTimeoutMs = 200;
    ApiClient hung(options);
    EXPECT_EQ(apiFailureOf(hung.devices("tk")), noInternetMessage);
    stop = true;

    ScriptedServer trickle([](const httplib::Request&, httplib::Response& response) {
        // A whole answer in the end ("{" + spaces + "}"), but only after about two seconds.
        response.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            if (!sink.is_writable())
                return false;
            // Forty single bytes at 50 ms each take about 2000 ms. Data keeps arriving, so a limit
            // on silence is no help; totalTimeoutMs ends the call after 400 ms although the answer
            // would have been valid in the end.
            if (offset >= 40) {
                sink.write("}", 1);
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return sink.write(offset == 0 ? "{" : " ", 1);
        });
    });
    options = clientOptions(trickle.url());
    options.totalTimeoutMs = 400;
    ApiClient slow(options);
    EXPECT_EQ(apiFailureOf(slow.sync("tk", Json::array())), noInternetMessage);
}

TEST(ApiClient, AnAnswerAboveTheBoundIsRefused) {
    // The spaces keep the JSON valid, so the size alone is the reason for the refusal: 12 + 5000 +
    // 2 = 5014 bytes against a bound of 1000.
    const std::string big = R"({"devices":[)" + std::string(5000, ' ') + "]}";
    ScriptedServer sized(
        [&](const httplib::Request&, httplib::Response& response) { answer(response, 200, big); });
    // A chunked answer announces no length, so the bound has to hold while the bytes arrive as
    // well. Up to 500 bytes go out per call, and the limit is passed in the third.
    ScriptedServer chunked([&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/json", [&](size_t offset, httplib::DataSink& sink) {
                if (offset >= big.size())
                    sink.done();
                else
                    sink.write(big.data() + offset, std::min<size_t>(500, big.size() - offset));
                return true;
            });
    });
    for (ScriptedServer* server : {&sized, &chunked}) {
        ApiClientOptions options = clientOptions(server->url());
        options.maxAnswerBytes = 1000;
        ApiClient client(options);
        EXPECT_EQ(apiFailureOf(client.devices("tk")), requestFailedMessage);
    }
}

TEST(ApiClient, ARedirectIsNotFollowedSoTheTokenStaysHere) {
    ScriptedServer elsewhere(
        [](const httplib::Request&, httplib::Response& response) { answer(response, 200, "{}"); });
    ScriptedServer redirecting([&](const httplib::Request&, httplib::Response& response) {
        // With 307 a client that follows repeats the same method and body at the new address. The
        // count of zero on the other server shows that neither the request nor its token went
        // there.
        response.status = 307;
        response.set_header("Location",
                            "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/v1/devices");
    });
    ApiClient client(clientOptions(redirecting.url()));
    EXPECT_EQ(apiFailureOf(client.devices("secret")), requestFailedMessage);
    EXPECT_EQ(elsewhere.count(), 0);
}

TEST(ApiClient, SpeaksToTheRealServer) {
    server::test::ServerHarness server;
    ApiClient client(clientOptions(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()))));
    resultOf(client.requestCode("anna@example.ru", "Anna01"));
    const std::string code = server::test::sixDigitsIn(server.mailer().lastTo("anna@example.ru").body);
    EXPECT_EQ(apiFailureOf(client.confirmCode("anna01", "000000")), "Код неверный или устарел");
    const QString initial = resultOf(client.confirmCode("anna01", QString::fromStdString(code)));
    EXPECT_FALSE(initial.isEmpty());

    EXPECT_EQ(apiFailureOf(client.login("anna01", "не тот", "device-a", "Ноутбук")), wrongLoginMessage);
    const ClientSession first = resultOf(client.login("anna01", initial, "device-a", "Ноутбук"));
    EXPECT_TRUE(first.mustChangePassword);
    // Until the initial password is replaced the token is good for changing it, but the server
    // refuses the device list. The refusal has its own text, distinct from that of a wrong login.
    EXPECT_EQ(apiFailureOf(client.devices(first.accessToken)), "Сначала задайте новый пароль");
    // The change returns a session of its own, and the calls below use its token. The user id
    // stays the same, and the list still shows one device, so the change does not register the
    // computer a second time.
    const ClientSession session =
        resultOf(client.changePassword(first.accessToken, "новый пароль", "новый пароль"));
    EXPECT_FALSE(session.mustChangePassword);
    EXPECT_EQ(session.userId, first.userId);

    const QList<AccountDevice> devices = resultOf(client.devices(session.accessToken));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].name, "Ноутбук");
    EXPECT_EQ(devices[0].platform, "windows");
    EXPECT_TRUE(devices[0].current);

    const SyncSnapshot empty = resultOf(client.sync(session.accessToken, Json::array()));
    EXPECT_EQ(empty.theme, "system");
    EXPECT_TRUE(empty.rows.accounts.empty());
    EXPECT_FALSE(resultOf(client.forgotPassword("anna@example.ru")).isEmpty());
    EXPECT_EQ(apiFailureOf(client.deleteAccount(session.accessToken, "не тот")), "Неверный пароль");
    resultOf(client.deleteAccount(session.accessToken, "новый пароль"));
    // After the deletion the token no longer opens anything, and the answer is the same
    // wrongLoginMessage as for a wrong password.
    EXPECT_EQ(apiFailureOf(client.devices(session.accessToken)), wrongLoginMessage);
}
