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

// Every failure that the server or the network reports; the message is for the user. The status is the
// HTTP status of the answer, 0 when there was none (no connection) or it does not matter.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, int status = 0)
        : m_message(std::move(message)), m_text(m_message.toStdString()), m_status(status) {}
    const QString& message() const { return m_message; }
    int status() const { return m_status; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
    int m_status = 0;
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

// One request of the exchange that follows the changes (POST /v1/sync/changes).
struct SyncChangesRequest {
    std::optional<QString> epoch; // none without a cursor
    std::optional<qint64> cursor; // the last sequence number applied; none for the whole state
    nlohmann::ordered_json changes = nlohmann::ordered_json::array(); // up to 1000 change records
    std::optional<SyncSettings> settings;
    std::optional<int> limit; // the most rows wanted in the answer
};

// A row of the server's answer: its list, its number in the account's sequence and the record.
struct SyncChangesRow {
    std::string kind;
    qint64 seq = 0;
    BackupRecord body;
};

// A change of the request that the server did not store, with its reason for the user.
struct SyncRefusal {
    std::string kind;
    std::string id;
    QString error;
};

struct SyncChangesAnswer {
    std::optional<QDateTime> serverTime; // UTC
    QString epoch;
    bool full = false;
    // The account's settings; none when the answer had none.
    std::optional<QString> theme;
    std::optional<bool> showKopecks;
    std::optional<QString> settingsUpdatedAt;
    bool hasSettings = false;
    std::vector<SyncRefusal> refused;
    std::vector<SyncChangesRow> rows;
    qint64 cursor = 0;
    bool more = false;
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
    // The same with the body's bytes as they are; the answer's bytes for a status below 400. JSON text is
    // UTF-8 whatever character set the answer's content type names.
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

    // The same pieces for the exchange that follows the changes. The reader bounds the answer (counts,
    // sizes, numbers) and fails with syncFailedMessage for one that is not of its shape. A row whose kind
    // this program does not know is kept: the caller leaves it out and says so.
    static QByteArray syncChangesBody(const SyncChangesRequest& request);
    QFuture<QByteArray> syncChangesBytes(const QString& token, const QByteArray& body);
    static SyncChangesAnswer readSyncChangesAnswer(const QByteArray& utf8);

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
