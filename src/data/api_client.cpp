/*
 * Turns account operations into JSON POST requests and their answers into typed values or an
 * ApiException. The named calls build a body and go through post or syncBytes to postBytes, which
 * does the sending, applies the address, size and time limits and sorts the outcome by connection
 * and status. Answers come back through continuations bound to the client, where static readers
 * pick out the fields. Session, device and message readers put up with missing fields, while the
 * two sync readers throw when a part they depend on has the wrong shape. Calls share just the
 * options and the network manager, so several can be in flight at once.
 */
#include "data/api_client.h"

#include "core/json_nesting.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace vovavev {

namespace {

using Json = nlohmann::ordered_json;

// No answer of the server nests deeper than a few levels; deeper JSON would only cost stack when the
// records are copied or written again.
constexpr int maxAnswerDepth = 64;

// Strings must be handled before dump(), which would put quotes around them. Other types keep
// their JSON spelling, so 42 becomes "42" and true becomes "true".
QString textForm(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// A missing key and a null both give empty text, so callers cannot tell the two apart.
QString textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? QString() : textForm(*found);
}

// The type is checked before get<bool>(), which throws on anything but a boolean. A 1 or the
// string "true" therefore counts as false.
bool isTrue(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Bad input of whatever kind ends as an empty object, so the caller meets it as missing members
// and applies its own rule: an empty field, a fallback message or a sync failure. The nesting
// check has to come before the parse, since it works on the raw text and spares building a deep
// tree.
Json answerObject(const QByteArray& utf8Body) {
    if (!jsonNestingWithin(std::string_view(utf8Body.constData(), size_t(utf8Body.size())), maxAnswerDepth))
        return Json::object();
    // With the last argument false the parser returns a discarded value for malformed text instead
    // of throwing.
    Json parsed = Json::parse(utf8Body.constBegin(), utf8Body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Json::object();
    return parsed;
}

// What a server may put on screen: a few hundred characters, so an error text of any size neither floods
// the sign-in page nor hides what the program says around it.
QString serverMessage(const std::string& text) {
    constexpr qsizetype maxLength = 300;
    QString message = QString::fromStdString(text);
    if (message.size() > maxLength) {
        // Lengths are UTF-16 units, and a cut between the halves of a surrogate pair would leave a
        // broken character. For a 400-unit text with a high surrogate at index 299, the cut moves
        // to 299 and the result is 299 units plus the ellipsis. A text of exactly 300 units is
        // returned whole.
        qsizetype cut = maxLength;
        if (message.at(cut - 1).isHighSurrogate())
            --cut;
        message = message.left(cut) + QStringLiteral("…");
    }
    return message;
}

// Ends a started promise with status 0, which is for failures where the HTTP status is absent or
// of no use to the caller. Failures that carry a status set their exception directly in postBytes.
template <typename T> void fail(QPromise<T>& promise, const QString& message) {
    promise.setException(std::make_exception_ptr(ApiException(message)));
    promise.finish();
}

} // namespace

// The first candidate that is not blank and parses strictly wins, so a malformed environment value
// falls through to the preference. Whether the address may be used is not decided here:
// serverUrlAllowed does that when a request is made.
QUrl serverUrlFrom(const QString& environment, const QString& preference) {
    for (const QString& text : {environment, preference}) {
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        if (!text.trimmed().isEmpty() && url.isValid())
            return url;
    }
    return QUrl(defaultServerUrl);
}

bool serverUrlAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // A token never crosses a network in the clear.
    const QString host = url.host().toLower();
    // The name is compared as text because QHostAddress parses literal addresses and does no name
    // lookup.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ApiClient::ApiClient(ApiClientOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    // Certificates are checked by default; a bad one fails the handshake like any broken connection.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The continuation runs in the client's thread and is skipped when postBytes fails, so its
// ApiException reaches the returned future unchanged. A successful status with a body that is not
// an object still succeeds, with an empty object.
QFuture<Json> ApiClient::post(const QString& path, const Json& body, const QString& token) {
    return postBytes(path, QByteArray::fromStdString(body.dump()), token)
        .then(this, [](const QByteArray& answer) { return answerObject(answer); });
}

QFuture<QByteArray> ApiClient::postBytes(const QString& path, const QByteArray& body, const QString& token) {
    // The promise is shared with the finished handler, which outlives this call. If that handler
    // is destroyed without having run, the promise's destructor cancels the future, so nobody
    // waits on it forever.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QFuture<QByteArray> future = promise->future();

    QString base = m_options.baseUrl.toString();
    if (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + path);
    if (!serverUrlAllowed(m_options.baseUrl) || !serverUrlAllowed(url)) {
        fail(*promise, plainHttpRefusedMessage);
        return future;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(m_options.transferTimeoutMs);

    QNetworkReply* reply = m_manager.post(request, body);
    // Shared by the size checks and the finished handler. An abort looks like a cancelled
    // operation, which the handler would report as a missing connection; this flag lets it report
    // a failed request instead. It must be set before abort(), because abort() itself emits
    // finished.
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = m_options.maxAnswerBytes;
    auto refuseIfTooLarge = [reply, tooLarge, limit](qint64 size) {
        if (size > limit && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    };
    // A declared length over the limit ends the call as soon as the headers arrive. A size equal
    // to the limit is accepted.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseIfTooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            refuseIfTooLarge(length.toLongLong());
    });
    // Counts what has really arrived, which covers answers that declare no length.
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [refuseIfTooLarge](qint64 received, qint64) { refuseIfTooLarge(received); });

    // The transfer timeout starts again whenever data moves, so this single-shot timer bounds the
    // whole call. It belongs to the reply and is deleted with it. Its abort leaves tooLarge false,
    // so the caller gets the missing connection message.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
    deadline->start(m_options.totalTimeoutMs);

    // The order of the checks matters: the size refusal comes first because its abort would also
    // match the connection test, and the status is trusted only after the connection test has
    // passed. Each branch finishes the promise exactly once. deleteLater() keeps the reply
    // readable until control returns to the event loop.
    connect(reply, &QNetworkReply::finished, this, [reply, promise, tooLarge] {
        reply->deleteLater();
        if (*tooLarge) {
            fail(*promise, requestFailedMessage);
            return;
        }
        // A status alone does not prove a whole answer, since the connection can break after the
        // headers. RemoteHostClosedError (2) under status 200 is therefore a connection failure,
        // while a 404 arrives as ContentNotFoundError (203), lies outside the range and goes on to
        // the status branches.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Failures below the HTTP layer (no connection, a broken one, TLS, timeouts, proxies, a garbled
        // answer) are all a missing connection for the user.
        const bool connectionFailed = !status.isValid() || (error > QNetworkReply::NoError && error < 200) ||
                                      error == QNetworkReply::ProtocolFailure;
        if (connectionFailed) {
            fail(*promise, noInternetMessage);
            return;
        }
        const int code = status.toInt();
        // JSON text is UTF-8 (RFC 8259 8.1): a charset in the content type is not trusted to say otherwise.
        const QByteArray answer = reply->readAll();
        // The body is parsed leniently, so an HTML error page or an empty body falls back to the
        // general message. The status travels with the exception, letting callers tell refusals
        // apart without comparing texts.
        if (code >= 400) {
            const Json refusal = answerObject(answer);
            const auto found = refusal.find("error");
            const bool hasText =
                found != refusal.end() && found->is_string() && !found->get_ref<const std::string&>().empty();
            promise->setException(std::make_exception_ptr(ApiException(
                hasText ? serverMessage(found->get_ref<const std::string&>()) : requestFailedMessage, code)));
            promise->finish();
            return;
        }
        if (code >= 300) {
            // Redirects are not followed: the token must not travel to another address.
            promise->setException(std::make_exception_ptr(ApiException(requestFailedMessage, code)));
            promise->finish();
            return;
        }
        // The bytes are handed on unparsed, so a body that is not JSON counts as success here and
        // is judged by whoever reads it.
        promise->addResult(answer);
        promise->finish();
    });
    return future;
}

// Sent without a token, as this is one of the calls that yields one. The texts go out as given,
// with no trimming or check for blanks.
QFuture<ClientSession> ApiClient::login(const QString& login, const QString& password,
                                        const QString& deviceId, const QString& deviceName) {
    Json body = Json::object();
    body["login"] = utf8(login);
    body["password"] = utf8(password);
    body["deviceId"] = utf8(deviceId);
    body["platform"] = "windows";
    body["deviceName"] = utf8(deviceName);
    return post(QStringLiteral("/v1/login"), body).then(this, [](const Json& answer) {
        return readSession(answer);
    });
}

// The empty continuation drops the answer's content but still lets a failure through to the
// caller.
QFuture<void> ApiClient::logout(const QString& token) {
    return post(QStringLiteral("/v1/logout"), Json::object(), token).then(this, [](const Json&) {});
}

QFuture<void> ApiClient::requestCode(const QString& email, const QString& login) {
    Json body = Json::object();
    body["email"] = utf8(email);
    body["login"] = utf8(login);
    return post(QStringLiteral("/v1/register/code"), body).then(this, [](const Json&) {});
}

QFuture<QString> ApiClient::confirmCode(const QString& login, const QString& code) {
    Json body = Json::object();
    body["login"] = utf8(login);
    body["code"] = utf8(code);
    return post(QStringLiteral("/v1/register/confirm"), body).then(this, [](const Json& answer) {
        // Just a string is accepted here, unlike in textOf, so a number or an object is never
        // shown as a password.
        const auto found = answer.find("initialPassword");
        return found != answer.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                           : QString();
    });
}

// Both texts are sent as they are and not compared here. The answer is read as a complete session,
// so the caller receives its accessToken along with the cleared or still set mustChangePassword.
QFuture<ClientSession> ApiClient::changePassword(const QString& token, const QString& password,
                                                 const QString& repeat) {
    Json body = Json::object();
    body["password"] = utf8(password);
    body["repeat"] = utf8(repeat);
    return post(QStringLiteral("/v1/password"), body, token).then(this, [](const Json& answer) {
        return readSession(answer);
    });
}

QFuture<QString> ApiClient::forgotPassword(const QString& email) {
    Json body = Json::object();
    body["email"] = utf8(email);
    return post(QStringLiteral("/v1/password/forgot"), body).then(this, [](const Json& answer) {
        return readForgotMessage(answer);
    });
}

QFuture<QList<AccountDevice>> ApiClient::devices(const QString& token) {
    return post(QStringLiteral("/v1/devices"), Json::object(), token).then(this, [](const Json& answer) {
        return readDevices(answer);
    });
}

// The sessionId is the id of an AccountDevice from devices(), not the deviceId that was given to
// login.
QFuture<void> ApiClient::removeDevice(const QString& token, const QString& sessionId) {
    Json body = Json::object();
    body["sessionId"] = utf8(sessionId);
    return post(QStringLiteral("/v1/devices/remove"), body, token).then(this, [](const Json&) {});
}

QFuture<void> ApiClient::deleteAccount(const QString& token, const QString& password) {
    Json body = Json::object();
    body["password"] = utf8(password);
    return post(QStringLiteral("/v1/account/delete"), body, token).then(this, [](const Json&) {});
}

// An exception thrown by the reader inside the continuation becomes the future's failure, so
// callers handle a malformed answer in the same way as a network error. The body is built and the
// answer parsed in the client's thread.
QFuture<SyncSnapshot> ApiClient::sync(const QString& token, const Json& changes,
                                      const std::optional<SyncSettings>& settings) {
    return syncBytes(token, syncRequestBody(changes, settings)).then(this, [](const QByteArray& answer) {
        return readSyncAnswer(answer);
    });
}

QByteArray ApiClient::syncRequestBody(const Json& changes, const std::optional<SyncSettings>& settings) {
    // Written piece by piece: the changes of a large account are not copied once more into a body object.
    std::string body = "{\"changes\":" + changes.dump();
    // Without settings the member is left out entirely, not sent as null. Each inner pair starts
    // with a string, which makes the braces build a JSON object rather than an array.
    if (settings)
        body += ",\"settings\":" + Json{{"theme", settings->theme.toStdString()},
                                        {"showKopecks", settings->showKopecks},
                                        {"updatedAt", settings->updatedAt.toStdString()}}
                                       .dump();
    body += '}';
    return QByteArray::fromStdString(body);
}

QFuture<QByteArray> ApiClient::syncBytes(const QString& token, const QByteArray& body) {
    return postBytes(QStringLiteral("/v1/sync"), body, token);
}

SyncSnapshot ApiClient::readSyncAnswer(const QByteArray& utf8) {
    return readSyncSnapshot(answerObject(utf8));
}

// The epoch and cursor are written even when unset, as null, while settings and limit are left
// out. A request with nothing set gives {"epoch":null,"cursor":null,"changes":[]}.
QByteArray ApiClient::syncChangesBody(const SyncChangesRequest& request) {
    std::string body = "{\"epoch\":";
    // Going through dump() adds the quotes and escapes special characters, which plain joining
    // would not.
    body += request.epoch ? Json(request.epoch->toStdString()).dump() : std::string("null");
    body += ",\"cursor\":";
    body += request.cursor ? std::to_string(*request.cursor) : std::string("null");
    body += ",\"changes\":" + request.changes.dump();
    if (request.settings)
        body += ",\"settings\":" + Json{{"theme", request.settings->theme.toStdString()},
                                        {"showKopecks", request.settings->showKopecks},
                                        {"updatedAt", request.settings->updatedAt.toStdString()}}
                                       .dump();
    if (request.limit)
        body += ",\"limit\":" + std::to_string(*request.limit);
    body += '}';
    return QByteArray::fromStdString(body);
}

QFuture<QByteArray> ApiClient::syncChangesBytes(const QString& token, const QByteArray& body) {
    return postBytes(QStringLiteral("/v1/sync/changes"), body, token);
}

// The epoch, the cursor and the rows are mandatory, and a wrong type there throws. The server time
// and settings fields are optional, and an unusable one is left unset. Text that is not a JSON
// object reaches this point as an empty object and so fails on the missing epoch.
SyncChangesAnswer ApiClient::readSyncChangesAnswer(const QByteArray& utf8) {
    // Far above what the server sends in one answer (2000 rows, 1000 refusals), low enough that a broken
    // answer cannot make the device hold a table in memory.
    constexpr size_t maxRows = 10000;
    constexpr size_t maxRefusals = 10000;
    // Counted in UTF-8 bytes, not characters, as it is compared with std::string sizes. It bounds
    // the epoch and the kind of a row.
    constexpr size_t maxKeyText = 256;
    auto broken = [] { return ApiException(syncFailedMessage); };
    Json answer = answerObject(utf8);
    auto member = [&](const char* key) -> Json* {
        const auto found = answer.find(key);
        return found == answer.end() ? nullptr : &*found;
    };
    SyncChangesAnswer read;
    const Json* epoch = member("epoch");
    if (!epoch || !epoch->is_string() || epoch->get_ref<const std::string&>().empty() ||
        epoch->get_ref<const std::string&>().size() > maxKeyText)
        throw broken();
    read.epoch = QString::fromStdString(epoch->get<std::string>());
    const Json* cursor = member("cursor");
    // A missing cursor, one that backupWholeNumber gives no value for and a negative one fail
    // alike; 0 is accepted.
    const std::optional<qint64> cursorValue = cursor ? backupWholeNumber(*cursor) : std::nullopt;
    if (!cursorValue || *cursorValue < 0)
        throw broken();
    read.cursor = *cursorValue;
    // Missing or null means false, but another type such as 1 or "true" throws, because reading it
    // as false could end an exchange that has more rows to fetch.
    for (auto [key, flag] : {std::pair{"full", &read.full}, std::pair{"more", &read.more}}) {
        const Json* value = member(key);
        if (value && !value->is_boolean() && !value->is_null())
            throw broken();
        *flag = value && value->is_boolean() && value->get<bool>();
    }
    if (const Json* stamp = member("serverTime"); stamp && stamp->is_string())
        if (const auto instant = parseBackupInstantText(stamp->get_ref<const std::string&>()))
            read.serverTime = backupInstantToDateTime(*instant);
    // hasSettings is set for an object of any content, even an empty one. The fields stay unset
    // unless present with the right type, so the caller can tell a value the server sent from one
    // it did not.
    if (const Json* settings = member("settings"); settings && settings->is_object()) {
        read.hasSettings = true;
        if (const auto theme = settings->find("theme"); theme != settings->end() && theme->is_string())
            read.theme = QString::fromStdString(theme->get<std::string>());
        if (const auto kopecks = settings->find("showKopecks");
            kopecks != settings->end() && kopecks->is_boolean())
            read.showKopecks = kopecks->get<bool>();
        if (const auto stamp = settings->find("updatedAt"); stamp != settings->end() && stamp->is_string())
            read.settingsUpdatedAt = QString::fromStdString(stamp->get<std::string>());
    }
    // The list may be missing or null, but one bad entry fails the whole answer: without its kind
    // and id a refusal could not be matched to the change that was sent.
    if (Json* refused = member("refused"); refused && !refused->is_null()) {
        if (!refused->is_array() || refused->size() > maxRefusals)
            throw broken();
        for (const Json& element : *refused) {
            if (!element.is_object())
                throw broken();
            const auto kind = element.find("kind");
            const auto id = element.find("id");
            if (kind == element.end() || !kind->is_string() || id == element.end() || !id->is_string())
                throw broken();
            read.refused.push_back(
                {kind->get<std::string>(), id->get<std::string>(), textOf(element, "error")});
            // Shortened in place after the entry is stored. A missing reason stays empty text.
            QString& error = read.refused.back().error;
            error = serverMessage(error.toStdString());
        }
    }
    // An answer with nothing new must still carry an empty array; a missing or null list throws.
    Json* rows = member("rows");
    if (!rows || !rows->is_array() || rows->size() > maxRows)
        throw broken();
    read.rows.reserve(rows->size());
    // The elements are taken by mutable reference so that each body can be moved out instead of
    // copied. The parsed answer is not read again afterwards.
    for (Json& element : *rows) {
        if (!element.is_object())
            throw broken();
        const auto kind = element.find("kind");
        const auto body = element.find("body");
        if (kind == element.end() || !kind->is_string() ||
            kind->get_ref<const std::string&>().size() > maxKeyText || body == element.end() ||
            !body->is_object())
            throw broken();
        // A missing or unusable number becomes 0 and the row is kept, unlike the cursor, where the
        // same input throws.
        const auto seq = element.find("seq");
        const std::optional<qint64> seqValue = seq == element.end() ? std::nullopt : backupWholeNumber(*seq);
        read.rows.push_back({kind->get<std::string>(), seqValue.value_or(0), std::move(*body)});
    }
    return read;
}

// Missing fields do not fail: an empty object gives empty texts and false, so a caller that needs
// a token has to check for an empty one.
ClientSession ApiClient::readSession(const Json& answer) {
    return {textOf(answer, "accessToken"), textOf(answer, "userId"), isTrue(answer, "mustChangePassword")};
}

// "message" wins over "error", and null counts as missing. An empty string does not, so
// {"message":"","error":"x"} gives empty text. A value that is not a string is shown as its JSON
// text, cut to the same length.
QString ApiClient::readForgotMessage(const Json& answer) {
    for (const char* key : {"message", "error"}) {
        const auto found = answer.find(key);
        if (found != answer.end() && !found->is_null())
            return found->is_string() ? serverMessage(found->get_ref<const std::string&>())
                                      : serverMessage(found->dump());
    }
    return {};
}

// A missing list gives no devices, and elements that are not objects are skipped rather than
// failing the rest. A numeric id of 7 is read as "7".
QList<AccountDevice> ApiClient::readDevices(const Json& answer) {
    QList<AccountDevice> devices;
    const auto list = answer.find("devices");
    if (list == answer.end() || !list->is_array())
        return devices;
    for (const Json& element : *list) {
        if (!element.is_object())
            continue;
        devices.append({textOf(element, "id"), textOf(element, "platform"), textOf(element, "name"),
                        isTrue(element, "current")});
    }
    return devices;
}

// The answer is taken by value so that its records can be moved into the snapshot. Settings that
// are missing or of the wrong type keep the defaults of SyncSnapshot, so here, unlike in
// readSyncChangesAnswer, they look the same as values the server sent.
SyncSnapshot ApiClient::readSyncSnapshot(Json answer) {
    SyncSnapshot snapshot;
    if (const auto settings = answer.find("settings"); settings != answer.end() && settings->is_object()) {
        if (const auto theme = settings->find("theme"); theme != settings->end() && theme->is_string())
            snapshot.theme = QString::fromStdString(theme->get<std::string>());
        if (const auto kopecks = settings->find("showKopecks");
            kopecks != settings->end() && kopecks->is_boolean())
            snapshot.showKopecks = kopecks->get<bool>();
        if (const auto stamp = settings->find("updatedAt"); stamp != settings->end() && stamp->is_string())
            snapshot.settingsUpdatedAt = QString::fromStdString(stamp->get<std::string>());
    }
    if (const auto stamp = answer.find("serverTime"); stamp != answer.end() && stamp->is_string())
        if (const auto instant = parseBackupInstantText(stamp->get_ref<const std::string&>()))
            snapshot.serverTime = backupInstantToDateTime(*instant);
    // The table from backupLists() drives the loop, so a list added there is read here without a
    // change to this method.
    for (const BackupList& list : backupLists()) {
        const auto found = answer.find(list.name);
        // The state of an account has every list a backup must have: an answer without them ({"ok":true},
        // an error under status 200) would otherwise replace the account with nothing.
        if (found == answer.end() || found->is_null()) {
            // An optional list that is missing or null leaves its records empty, but one that is
            // present with another type still throws below.
            if (list.required)
                throw ApiException(syncFailedMessage);
            continue;
        }
        if (!found->is_array())
            throw ApiException(syncFailedMessage);
        // The table entry holds a pointer to a member of BackupDocument, which picks the vector
        // this list fills.
        BackupRecords& records = snapshot.rows.*list.records;
        records.reserve(found->size());
        for (Json& element : *found) {
            // Throwing here discards the partly filled local snapshot, so the caller gets either a
            // whole state or none.
            if (!element.is_object())
                throw ApiException(syncFailedMessage);
            records.push_back(std::move(element));
        }
    }
    return snapshot;
}

} // namespace vovavev
