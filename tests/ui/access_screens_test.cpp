// The sign-in, registration, code, recovery and new-password pages: their own refusals are shown at
// once, without a call to the server; the rest goes to a scripted server on 127.0.0.1.
#include "data/api_client.h"
#include "data/database_provider.h"
#include "features/access/server_address_line.h"
#include "support/app_fixture.h"

#include <QApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

TEST(GateScreen, RefusesABadLoginAnEmptyPasswordAndABlankDeviceNameWithoutCallingTheServer) {
    AppFixture::Options options;
    options.testRun = false; // a device with no name yet
    AppFixture app(options);
    ASSERT_EQ(app.location(), "/access");
    EXPECT_TRUE(app.isShown("access-device-name"));

    struct Case {
        const char* login;
        const char* password;
        const char* deviceName;
        const char* error;
    };
    for (const Case& c : {Case{"ab", "пароль", "Ноутбук", "Укажите логин"},
                          Case{"anna01", "", "Ноутбук", "Неверный логин или пароль"},
                          Case{"anna01", "пароль", "   ", "Укажите название устройства"}}) {
        SCOPED_TRACE(c.error);
        app.get<QLineEdit>("access-login-name")->clear();
        app.get<QLineEdit>("access-password")->clear();
        app.get<QLineEdit>("access-device-name")->clear();
        app.type("access-login-name", c.login);
        app.type("access-password", c.password);
        app.type("access-device-name", c.deviceName);
        app.click("access-login");
        EXPECT_EQ(app.text("access-error"), c.error);
        // Not busy: no call was started.
        EXPECT_TRUE(app.get<QPushButton>("access-login")->isEnabled());
    }
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::gate);
}

TEST(GateScreen, ADeviceWithANameIsNotAskedForItAndTheNoticeIsShown) {
    AppFixture app;
    EXPECT_FALSE(app.isShown("access-device-name"));
    EXPECT_FALSE(app.isShown("access-notice"));
    app.providers().accessNoticeProvider.set("Аккаунт удалён");
    app.settle();
    EXPECT_TRUE(app.isShown("access-notice"));
    EXPECT_EQ(app.text("access-notice"), "Аккаунт удалён");
}

namespace {

// The account server as these pages meet it: a scripted answer per path on a 127.0.0.1 port, whose
// address the program under test takes from its environment. It answers on the window's thread, while
// the test waits in the event loop.
class ScriptedAccountServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
    };
    struct Request {
        QString path;
        QByteArray headers;
        QByteArray body;
    };

    ScriptedAccountServer() : m_previous(qgetenv("VOVAVEV_SERVER_URL")) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
        qputenv("VOVAVEV_SERVER_URL", QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()).toUtf8());
    }
    ~ScriptedAccountServer() {
        if (m_previous.isEmpty())
            qunsetenv("VOVAVEV_SERVER_URL");
        else
            qputenv("VOVAVEV_SERVER_URL", m_previous);
    }

    void answer(const QString& path, Answer answer) { m_answers[path] = std::move(answer); }
    const QList<Request>& requests() const { return m_requests; }
    Request last() const { return m_requests.isEmpty() ? Request{} : m_requests.last(); }

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headersEnd = buffer.indexOf("\r\n\r\n");
        if (headersEnd < 0)
            return;
        const QByteArray headers = buffer.left(headersEnd);
        qsizetype length = 0;
        for (const QByteArray& line : headers.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headersEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = headers.left(headers.indexOf('\r')).split(' ');
        Request request{QString::fromUtf8(requestLine.value(1)), headers, buffer.mid(headersEnd + 4, length)};
        buffer.remove(0, headersEnd + 4 + length);
        m_requests.append(request);
        const Answer answer = m_answers.value(request.path);
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        reply += "Content-Type: application/json; charset=utf-8\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
    QByteArray m_previous;
};

void clearAndType(AppFixture& app, const QString& key, const QString& text) {
    app.get<QLineEdit>(key)->clear();
    app.type(key, text);
}

} // namespace

TEST(RegisterScreen, RefusesABadEmailOrLoginThenRequestsTheCodeAndOpensTheCodePage) {
    ScriptedAccountServer server;
    AppFixture app;
    app.click("access-register");
    ASSERT_EQ(app.location(), "/access/register");
    EXPECT_TRUE(app.showsText("Регистрация"));
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-email"); }));
    EXPECT_TRUE(app.showsText(
        "Английские буквы и цифры, от 6 до 12 символов. Регистр не важен. Спецсимволы нельзя."));

    struct Case {
        const char* email;
        const char* login;
        const char* error;
    };
    for (const Case& c : {Case{"", "anna01", "Укажите почту"}, Case{"anna@", "anna01", "Укажите почту"},
                          Case{"anna@mail.ru", "", "Укажите логин"},
                          Case{"anna@mail.ru", "anna", "Укажите логин"}}) {
        SCOPED_TRACE(c.email + std::string(" / ") + c.login);
        clearAndType(app, "access-email", c.email);
        clearAndType(app, "access-login-name", c.login);
        app.click("access-request-code");
        EXPECT_EQ(app.text("access-error"), c.error);
        EXPECT_TRUE(app.get<QPushButton>("access-request-code")->isEnabled());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // A refusal of the server is shown and nothing moves on.
    server.answer("/v1/register/code", {409, QByteArray(R"({"error":"Логин занят"})")});
    clearAndType(app, "access-login-name", "Anna01");
    app.click("access-request-code");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Логин занят"; }));
    EXPECT_EQ(app.location(), "/access/register");
    EXPECT_TRUE(app.get<QPushButton>("access-request-code")->isEnabled());

    // Enter in the login field asks again; the login goes in its normal form.
    server.answer("/v1/register/code", {});
    app.get<QLineEdit>("access-login-name")->setFocus();
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access/code"; }));
    EXPECT_TRUE(server.last().body.contains("\"login\":\"anna01\"")) << server.last().body.toStdString();
    EXPECT_EQ(app.text("access-pending-login"), "anna01");
}

TEST(CodeScreen, RefusesAShortCodeThenConfirmsAndShowsTheInitialPasswordOnSignIn) {
    ScriptedAccountServer server;
    AppFixture app;
    app.providers().pendingRegistrationProvider.set(PendingRegistration{"anna@mail.ru", "anna01"});
    app.push("/access/code");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-code"); }));
    EXPECT_EQ(app.text("access-pending-login"), "anna01");

    // Only digits get in, at most six of them.
    app.type("access-code", "12a3-4");
    EXPECT_EQ(app.text("access-code"), "1234");
    app.click("access-confirm-code");
    EXPECT_EQ(app.text("access-error"), "Код неверный или устарел");
    EXPECT_TRUE(server.requests().isEmpty());

    server.answer("/v1/register/confirm", {400, QByteArray(R"({"error":"Код неверный или устарел"})")});
    clearAndType(app, "access-code", "123456");
    app.click("access-confirm-code");
    ASSERT_TRUE(app.waitFor([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(app.waitFor([&] { return app.get<QPushButton>("access-confirm-code")->isEnabled(); }));
    EXPECT_EQ(app.text("access-error"), "Код неверный или устарел");
    EXPECT_EQ(app.location(), "/access/code");

    server.answer("/v1/register/confirm", {200, QByteArray(R"({"initialPassword":"Qw7rty12"})")});
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; }));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-notice"); }));
    EXPECT_TRUE(app.text("access-notice").contains("Qw7rty12"));
}

TEST(CodeScreen, WithoutARegistrationUnderWayAsksForTheLogin) {
    ScriptedAccountServer server;
    AppFixture app;
    app.push("/access/code");
    EXPECT_EQ(app.text("access-pending-login"), "Укажите логин");
    app.type("access-code", "123456");
    app.click("access-confirm-code");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Укажите логин"; }));
    EXPECT_TRUE(server.requests().isEmpty());
    app.click("access-register");
    EXPECT_EQ(app.location(), "/access/register");
}

TEST(ForgotScreen, RefusesABadEmailAndShowsWhatTheServerAnswers) {
    ScriptedAccountServer server;
    AppFixture app;
    app.click("access-forgot");
    ASSERT_EQ(app.location(), "/access/forgot");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-email"); }));

    app.type("access-email", "anna");
    app.click("access-send-link");
    EXPECT_EQ(app.text("access-error"), "Укажите почту");
    EXPECT_TRUE(server.requests().isEmpty());

    server.answer("/v1/password/forgot", {200, QByteArray(R"({"message":"Ссылка отправлена на почту"})")});
    clearAndType(app, "access-email", "Anna@Mail.ru");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Ссылка отправлена на почту"; }));
    EXPECT_TRUE(server.last().body.contains("anna@mail.ru")) << server.last().body.toStdString();

    server.answer("/v1/password/forgot", {429, QByteArray(R"({"error":"Слишком много попыток"})")});
    app.click("access-send-link");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Слишком много попыток"; }));
    EXPECT_TRUE(app.get<QPushButton>("access-send-link")->isEnabled());
    app.click("access-sign-in");
    EXPECT_EQ(app.location(), "/access");
}

TEST(ChangePasswordScreen, OpensAfterASignInWithTheInitialPasswordShowsRefusalsAndSignsOut) {
    ScriptedAccountServer server;
    server.answer("/v1/login",
                  {200, QByteArray(R"({"accessToken":"token-1","userId":"user-1","mustChangePassword":true})")});
    AppFixture app;
    app.type("access-login-name", "anna01");
    app.type("access-password", "Qw7rty12");
    app.click("access-login");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access/password"; }));
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-new-password"); }));
    EXPECT_EQ(app.get<QLineEdit>("access-new-password")->echoMode(), QLineEdit::Password);

    // The texts go as typed; the server judges them.
    server.answer("/v1/password", {400, QByteArray(R"({"error":"Пароли не совпадают"})")});
    app.type("access-new-password", " secret1 ");
    app.type("access-repeat-password", "secret2");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Пароли не совпадают"; }));
    EXPECT_TRUE(server.last().body.contains("\" secret1 \"")) << server.last().body.toStdString();
    EXPECT_TRUE(server.last().headers.contains("Bearer token-1"));
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::mustChange);

    // Deleting the account asks for the password; cancelled, nothing goes to the server.
    const qsizetype asked = server.requests().size();
    app.click("access-delete");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-delete-password"); }));
    app.click("access-delete-cancel");
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("access-delete-password"); }));
    EXPECT_EQ(server.requests().size(), asked);

    server.answer("/v1/account/delete", {403, QByteArray(R"({"error":"Неверный пароль"})")});
    app.click("access-delete");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-delete-password"); }));
    app.type("access-delete-password", "wrong");
    app.click("access-delete-forever");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Неверный пароль"; }));
    EXPECT_TRUE(server.last().body.contains("\"wrong\"")) << server.last().body.toStdString();
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::mustChange);

    app.click("access-logout");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; }));
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::gate);
}

TEST(ServerAddress, TypedAddressesAreCheckedAsHttpOrHttpsToThisComputer) {
    const struct {
        const char* typed;
        const char* problem; // empty: accepted
    } cases[] = {{"https://cash.example.org", ""},
                 {"http://127.0.0.1:8080", ""},
                 {"http://localhost:9000", ""},
                 {"http://192.168.1.5:8080", "Адрес сервера должен начинаться с https://"},
                 {"ftp://cash.example.org", "Укажите адрес вида https://example.org"},
                 {"cash.example.org", "Укажите адрес вида https://example.org"},
                 {"   ", "Укажите адрес вида https://example.org"}};
    for (const auto& c : cases)
        EXPECT_EQ(serverAddressProblem(QString::fromUtf8(c.typed)).value_or(QString()), QString::fromUtf8(c.problem))
            << c.typed;
}

// "Изменить" on the sign-in page: a wrong address stays in the dialog with its error; a good one is kept
// and the next calls go there.
TEST(ServerAddress, ChangedOnTheSignInPageAndKeptForTheNextCalls) {
    const QByteArray previous = qgetenv("VOVAVEV_SERVER_URL");
    qunsetenv("VOVAVEV_SERVER_URL");
    {
        AppFixture app;
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-server-change"); }));
        EXPECT_EQ(app.text("access-server-address"), "Сервер: http://127.0.0.1:8080");
        app.click("access-server-change");
        auto* url = app.get<QLineEdit>("access-server-url");
        ASSERT_TRUE(url);
        url->setText("http://192.168.1.5:8080");
        app.click("access-server-save");
        EXPECT_TRUE(app.isShown("access-server-url")) << "a refused address keeps the dialog open";
        EXPECT_TRUE(app.showsText("Адрес сервера должен начинаться с https://"));
        url->setText("https://cash.example.org ");
        app.click("access-server-save");
        EXPECT_TRUE(app.waitFor([&] { return !app.isShown("access-server-url"); }));
        EXPECT_EQ(app.text("access-server-address"), "Сервер: https://cash.example.org");
        EXPECT_EQ(app.providers().serverAddressProvider.read().read(), "https://cash.example.org");
        EXPECT_EQ(app.providers().apiClientProvider.read().baseUrl(), QUrl("https://cash.example.org"));
    }
    if (!previous.isNull())
        qputenv("VOVAVEV_SERVER_URL", previous);
}
