#pragma once

#include "ui/support/app_fixture.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace vovavev::test {

// The account server as the program's pages meet it: a scripted answer per path on a 127.0.0.1 port, whose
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

    // The port is known only once listen has succeeded, so the address is published last.
    ScriptedAccountServer() : m_previous(qgetenv("VOVAVEV_SERVER_URL")) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
        qputenv("VOVAVEV_SERVER_URL",
                QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()).toUtf8());
    }
    // An unset variable and an empty one both read back as empty, so both end as unset.
    ~ScriptedAccountServer() {
        if (m_previous.isEmpty())
            qunsetenv("VOVAVEV_SERVER_URL");
        else
            qputenv("VOVAVEV_SERVER_URL", m_previous);
    }

    // Paths without an answer get 200 and an empty object, except the exchange of changes, which an
    // older server does not know (404): the program then takes the full state from /v1/sync, whose answers
    // the tests script.
    void answer(const QString& path, Answer answer) { m_answers[path] = std::move(answer); }
    const QList<Request>& requests() const { return m_requests; }
    // Before the first request this gives an empty Request, so a check on its path fails instead
    // of reading past the list.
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
        const Answer answer =
            m_answers.contains(request.path) || request.path != QLatin1String("/v1/sync/changes")
                ? m_answers.value(request.path)
                : Answer{404, QByteArray(R"({"error":"Нет такого адреса"})")};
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

// The state of an empty account with these settings: every list that a backup must have, empty.
inline QByteArray emptyAccountStateWith(const QByteArray& settings) {
    return R"({"settings":)" + settings +
           R"(,"banks":[],"accounts":[],"categories":[],"transactions":[],"budgets":[],"recurringRules":[],)"
           R"("recurringApplications":[],"actualBalances":[]})";
}
inline const QByteArray emptyAccountState = emptyAccountStateWith(R"({"theme":"system","showKopecks":true})");

// Signed in to an account on the scripted server, on the home section.
inline void signIn(AppFixture& app, ScriptedAccountServer& server) {
    server.answer(
        "/v1/login",
        {200, QByteArray(R"({"accessToken":"token-1","userId":"user-1","mustChangePassword":false})")});
    server.answer("/v1/sync", {200, emptyAccountState});
    app.type("access-login-name", "anna01");
    app.type("access-password", "secret12");
    app.click("access-login");
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/"; })) << app.location().toStdString();
    ASSERT_EQ(app.providers().accessModeProvider.read(), AccessMode::account);
}

} // namespace vovavev::test
