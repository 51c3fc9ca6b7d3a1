#pragma once

#include "domain/backup.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vovavev {

// The failure texts of the account server's client that callers compare.
inline const QString noInternetMessage = QStringLiteral("Для входа нужен интернет");
inline const QString requestFailedMessage = QStringLiteral("Не удалось выполнить запрос");
inline const QString syncFailedMessage = QStringLiteral("Не удалось синхронизировать");
inline const QString plainHttpRefusedMessage = QStringLiteral("Адрес сервера должен начинаться с https://");
inline const QString deviceRemovedMessage =
    QStringLiteral("Это устройство убрано из аккаунта. Войдите снова");
inline const QString wrongLoginMessage = QStringLiteral("Неверный логин или пароль");

// Every failure that the server or the network reports; the message is for the user.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message) : m_message(std::move(message)), m_text(m_message.toStdString()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
};

struct ClientSession {
    QString accessToken;
    QString userId;
    bool mustChangePassword = false;
    bool operator==(const ClientSession&) const = default;
};

struct AccountDevice {
    QString id; // the server's session id of that device
    QString platform;
    QString name;
    bool current = false;
    bool operator==(const AccountDevice&) const = default;
};

// The server's whole state of the account.
struct SyncSnapshot {
    QString theme = QStringLiteral("system");
    bool showKopecks = true;
    // When those settings were chosen, as the server sent it; none from a server that keeps no stamp.
    std::optional<QString> settingsUpdatedAt;
    // The server's clock when it answered (UTC); none from a server that does not say.
    std::optional<QDateTime> serverTime;
    // The twelve row lists, in the backup document's fields of the same names (its settings and
    // exportedAt are not used).
    BackupDocument rows;
};

// The settings row as a device sends it in a sync: the server keeps the newer of its own and these.
struct SyncSettings {
    QString theme;
    bool showKopecks = true;
    QString updatedAt; // the stamp text, 2024-05-01T10:20:30.481Z
};

// The server address: VOVAVEV_SERVER_URL when set, else the stored preference, else the default.
inline const QString defaultServerUrl = QStringLiteral("http://127.0.0.1:8080");
QUrl serverUrlFrom(const QString& environment, const QString& preference);
// Whether the program talks to that address: https anywhere, plain http only to this computer.
bool serverUrlAllowed(const QUrl& url);

struct ApiClientOptions {
    QUrl baseUrl = QUrl(defaultServerUrl);
    // A call that moves no data for this long ends as a failed connection.
    int transferTimeoutMs = 30000;
    // And so does one that takes longer than this as a whole (a trickle of bytes never ends otherwise).
    int totalTimeoutMs = 10 * 60 * 1000;
    // No answer of the server comes near this; a larger one is refused before it is read whole.
    qint64 maxAnswerBytes = 256ll * 1024 * 1024;
};

// The program's only network client: JSON over HTTPS (plain HTTP to loopback hosts only) to the account
// server, one POST per call, all through one QNetworkAccessManager. Every call is made and finishes on
// the thread that owns the client; failures arrive as ApiException in the future.
class ApiClient final : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit ApiClient(ApiClientOptions options = {}, QObject* parent = nullptr);

    const QUrl& baseUrl() const { return m_options.baseUrl; }

    // One request: the path appended to the base URL, the body as compact JSON, the bearer token when it
    // is not empty. The answer object (an empty one for an answer that is not a JSON object) for a status
    // below 400; above, the answer's "error" text, cut to a few hundred characters, is the failure's
    // message.
    QFuture<Json> post(const QString& path, const Json& body, const QString& token = {});
    // The same with the body's bytes as they are; the answer's bytes, as UTF-8, for a status below 400.
    QFuture<QByteArray> postBytes(const QString& path, const QByteArray& body, const QString& token = {});

    QFuture<ClientSession> login(const QString& login, const QString& password, const QString& deviceId,
                                 const QString& deviceName);
    QFuture<void> logout(const QString& token);
    QFuture<void> requestCode(const QString& email, const QString& login);
    // The initial password of the new account when the answer has one, else empty text.
    QFuture<QString> confirmCode(const QString& login, const QString& code);
    QFuture<ClientSession> changePassword(const QString& token, const QString& password,
                                          const QString& repeat);
    QFuture<QString> forgotPassword(const QString& email);
    QFuture<QList<AccountDevice>> devices(const QString& token);
    QFuture<void> removeDevice(const QString& token, const QString& sessionId);
    QFuture<void> deleteAccount(const QString& token, const QString& password);
    // changes: the array of change records; settings, when given, go as the request's "settings". An
    // answer that is not the state of an account (not an object, a list a backup must have missing or
    // null, a list that is not an array, a row that is not an object) fails with syncFailedMessage, so a
    // broken answer never empties the account database.
    QFuture<SyncSnapshot> sync(const QString& token, const Json& changes,
                               const std::optional<SyncSettings>& settings = std::nullopt);
    // The pieces of sync, so that the exchange of a large account builds the request and reads the answer
    // off the window thread: the request body, the call, and the reading of the answer's bytes.
    static QByteArray syncRequestBody(const Json& changes, const std::optional<SyncSettings>& settings);
    QFuture<QByteArray> syncBytes(const QString& token, const QByteArray& body);
    static SyncSnapshot readSyncAnswer(const QByteArray& utf8);

    // The readings of the answers, apart from the network.
    static ClientSession readSession(const Json& answer);
    static QString readForgotMessage(const Json& answer);
    static QList<AccountDevice> readDevices(const Json& answer);
    static SyncSnapshot readSyncSnapshot(Json answer);

private:
    ApiClientOptions m_options;
    QNetworkAccessManager m_manager;
};

} // namespace vovavev
