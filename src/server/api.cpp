/*
 * Answers the server's calls: the path picks an entry of one endpoint table, and a Handler made
 * for that single request does the work. Small calls get a parsed JSON object, the two sync calls
 * the raw text. Storage is touched inside read or write transactions, while slow work, hashing
 * passwords and sending letters, stays between them; what was checked before such a pause is
 * checked again after it. A refusal is thrown as ApiError from any depth and turned into a status
 * and a JSON text at the outer edge. Password hashes of concurrent requests share one set of
 * slots.
 */
#include "server/api.h"

#include "core/input_format.h"
#include "core/json_nesting.h"
#include "core/record_kinds.h"
#include "server/request_stream.h"
#include "server/server_log.h"
#include "server/sync_request.h"

#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <set>
#include <thread>

namespace vovavev::server {

namespace {

using Json = nlohmann::ordered_json;

constexpr Millis kMinute = 60'000;
// Times are in milliseconds, so this is 15 * 60'000 = 900'000. The registration letter also states
// the 15 minutes in words, so the two change together.
constexpr Millis kCodeLifetime = 15 * kMinute;
// Once five wrong tries are counted for a code it is refused, even if the next try is right.
constexpr int kCodeTries = 5;
// The gap must be at least this long: a request 59'999 ms after the last code is refused, one
// after 60'000 ms passes.
constexpr Millis kCodeInterval = kMinute;
// A window that slides with the request, not a fixed quarter of an hour: failures are counted from
// m_now minus this. The text of kTooManyLogins repeats the length.
constexpr Millis kLoginWindow = 15 * kMinute;
// Per login from one client, and a higher bound per login from all clients: a stranger cannot lock the
// owner out, and a guesser spread over many addresses is still slowed.
constexpr int kLoginFailuresFromClient = 10;
constexpr int kLoginFailuresFromAll = 50;
// Letters (codes and temporary passwords), so that the server cannot be made a source of spam.
constexpr Millis kMailWindow = 60 * kMinute;
constexpr int kMailRequestsPerClient = 10;
constexpr int kLettersInTotal = 100;
// Every call but the sync carries a few short texts.
constexpr std::size_t kSmallBodyBytes = 16 * 1024;
// The exchange of changes moves at most this much each way, whatever the size of the account.
constexpr std::size_t kChangesBodyBytes = 16u * 1024 * 1024;
// Handed to the request reader as the bound for /v1/sync/changes; /v1/sync has its own, far higher
// one below.
constexpr std::size_t kMaxChanges = 1000;
// Both the page size when a device names none and the ceiling for the one it names.
constexpr std::size_t kMaxPageRows = 2000;
constexpr std::size_t kPageBytes = 4u * 1024 * 1024;
// The full-state call is bounded by its body alone; this only keeps the count a sane number.
constexpr std::size_t kMaxOldSyncChanges = 1'000'000;
// The letter and kRecoveryMessage both promise one hour in words, so a change here needs new texts
// there.
constexpr Millis kTemporaryPasswordLifetime = 60 * kMinute;
constexpr Millis kRecoveryInterval = kMinute;
constexpr std::size_t kMinPasswordLength = 8;
// Counted in characters. The check of a sign-in compares bytes instead and allows four for each
// character, the most UTF-8 needs.
constexpr std::size_t kMaxPasswordLength = 256;
// Counted in characters, so a name of 40 Cyrillic letters passes although it takes 80 bytes.
constexpr std::size_t kMaxDeviceNameLength = 40;
constexpr std::size_t kMaxShortText = 256;
// Deeper JSON than any request needs would only cost stack when it is written again.
constexpr int kMaxJsonDepth = 64;

// One text for a malformed or unknown login, a wrong password and an unknown token, so the answer
// does not tell which of them it was.
const char* const kWrongLogin = "Неверный логин или пароль";
const char* const kDeviceRemoved = "Это устройство убрано из аккаунта. Войдите снова";
const char* const kMustChange = "Сначала задайте новый пароль";
// Also one text for several cases: no code, an expired one, one with its tries used up and a wrong
// one.
const char* const kWrongCode = "Код неверный или устарел";
const char* const kTooManyLogins = "Слишком много неудачных попыток входа. Попробуйте снова через 15 минут";
const char* const kTooManyMailRequests =
    "С вашего адреса запрошено слишком много писем. Попробуйте через час";
const char* const kTooManyLetters = "Сервер отправил слишком много писем за этот час. Попробуйте позже";
const char* const kRecoveryMessage =
    "Если эта почта зарегистрирована, на неё отправлен временный пароль. Он действует один час";

// Not derived from std::exception, so a handler that catches std::exception does not swallow a
// refusal, and the outer edge can tell a refusal from a failure.
struct ApiError {
    int status;
    std::string message;
};

// Being noreturn, it lets callers go on after a check as if the condition held, for example by
// dereferencing an optional.
[[noreturn]] void fail(int status, const std::string& message) {
    throw ApiError{status, message};
}

// The depth is measured on the text before it is parsed, so a body nested too deeply never becomes
// a tree.
Json parseBody(const std::string& body) {
    if (!jsonNestingWithin(body, kMaxJsonDepth))
        fail(400, "Неверный запрос: слишком глубокая вложенность JSON");
    // The false turns off the parser's exceptions: a syntax error gives a discarded value, which
    // gets a refusal of its own instead of the general server error.
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        fail(400, "Неверный запрос: тело не является JSON");
    // The handlers look members up by name, so valid JSON such as a list or a bare number is
    // refused here.
    if (!parsed.is_object())
        fail(400, "Неверный запрос: ожидается объект JSON");
    return parsed;
}

// Returns a reference into the body, so the body must outlive the result. A missing member and a
// null one are refused alike, while an empty string passes and is left to the caller.
const std::string& text(const Json& body, const char* name) {
    const auto found = body.find(name);
    if (found == body.end() || found->is_null())
        fail(400, std::string("Неверный запрос: нет поля «") + name + "»");
    if (!found->is_string())
        fail(400, std::string("Неверный запрос: поле «") + name + "» должно быть строкой");
    return found->get_ref<const std::string&>();
}

// Counts the bytes that start a character: in UTF-8 the following bytes have the form 10xxxxxx and
// are skipped. "Да" is four bytes and counts as 2.
std::size_t characters(const std::string& utf8) {
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The size is checked in bytes before the conversion, so an oversized text is not normalized at
// all. Empty means the login is unusable; each caller chooses its own refusal.
std::optional<std::string> login(const std::string& raw) {
    if (raw.size() > kMaxShortText)
        return std::nullopt;
    const auto normal = normalizeLogin(QString::fromStdString(raw));
    return normal ? std::optional(normal->toStdString()) : std::nullopt;
}

// Works like login above, with a wider bound of 1024 bytes.
std::optional<std::string> email(const std::string& raw) {
    if (raw.size() > kMaxShortText * 4)
        return std::nullopt;
    const auto normal = normalizeEmail(QString::fromStdString(raw));
    return normal ? std::optional(normal->toStdString()) : std::nullopt;
}

std::string reply(const Json& object) {
    return object.dump();
}

// The answer of both sign-in and password change. The token leaves in plain form here; the session
// record holds just its digest, so it cannot be shown again later.
Json sessionAnswer(const std::string& token, const SessionRecord& session) {
    return Json{{"accessToken", token},
                {"userId", session.accountId},
                {"mustChangePassword", session.mustChangePassword}};
}

std::string bearerToken(const std::string& authorization) {
    static const std::string scheme = "bearer ";
    // An empty result stands for any unusable header. The comparison is <=, so the scheme without
    // a token after it is refused too.
    if (authorization.size() <= scheme.size() || authorization.size() > 512)
        return {};
    // The scheme is compared without regard to case: "Bearer abc" and "BEARER abc" both give
    // "abc". Only the header's letters are lowered, so the constant must stay in lower case.
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i])
            return {};
    return authorization.substr(scheme.size());
}

// The caller's session, or the refusal the program acts on: an unknown token and a removed device each
// have their own text.
SessionRecord authenticate(StorageTransaction& tx, const std::string& authorization,
                           bool duringPasswordChange) {
    const std::string token = bearerToken(authorization);
    if (token.empty())
        fail(401, kWrongLogin);
    // Sessions are stored under the digest of their token, so the presented token is digested in
    // the same way before the lookup.
    const auto session = tx.sessionByToken(secretDigest(token));
    if (!session)
        fail(401, kWrongLogin);
    // A removed session is still found, because removing a device marks the record instead of
    // deleting it. That is what allows a text of its own here.
    if (session->removedAt)
        fail(401, kDeviceRemoved);
    // Signing out, changing the password and deleting the account pass true. A session that still
    // has to set a password is stopped here on the device list, device removal and both sync
    // calls.
    if (session->mustChangePassword && !duringPasswordChange)
        fail(403, kMustChange);
    return *session;
}

// Whether the password opens the account: its own password, or an unexpired temporary one.
enum class PasswordMatch { none, main, temporary };

// Tested before the stored code is read, so a text that cannot be a code does not use up one of
// the tries.
bool isSixDigits(const std::string& code) {
    return code.size() == 6 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// State that outlives a single request: the Api owns one of these and each Handler refers to it.
struct Api::Shared {
    // The decoy is the hash of a random password nobody is told, made with the same cost as real
    // ones so that checking it takes the same work. The slots follow the cores within 2 to 8: an
    // unknown count, reported as 0, gives 2, and 32 cores give 8.
    explicit Shared(PasswordCost cost)
        : decoyHash(hashPassword(newPassword(), cost)),
          hashSlots(std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 2, 8)) {}
    // Checked against when a login is unknown, so that its refusal costs what a wrong password costs and
    // the time of the answer does not tell which logins exist.
    std::string decoyHash;
    // Each password hash takes tens of megabytes; more at once than the machine has cores only adds
    // memory, so the others wait their turn (and a flood of sign-ins cannot take gigabytes).
    std::counting_semaphore<> hashSlots;
};

namespace {

// Holds one hashing slot for the length of a scope, so the slot comes back on an early return or
// an exception as well.
class HashSlot {
public:
    // Blocks the calling thread until a slot is free.
    explicit HashSlot(std::counting_semaphore<>& free) : m_slots(free) { m_slots.acquire(); }
    ~HashSlot() { m_slots.release(); }
    // A copy would release a second time for a single acquire and let more hashes run than there
    // are slots.
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;

private:
    std::counting_semaphore<>& m_slots;
};

// Serves one request and is then dropped. It keeps references to the caller's strings and the
// Api's members, so it must not outlive the call that created it.
class Handler {
public:
    Handler(Storage& storage, Mailer& mailer, const ApiOptions& options, Api::Shared& shared,
            const std::string& authorization, const std::string& client)
        : m_storage(storage), m_mailer(mailer), m_options(options), m_shared(shared),
          m_authorization(authorization), m_client(client), m_now(options.clock()) {}

    std::string login(const Json& body);
    std::string logout();
    std::string requestCode(const Json& body);
    std::string confirmCode(const Json& body);
    std::string changePassword(const Json& body);
    std::string forgotPassword(const Json& body);
    std::string devices();
    std::string removeDevice(const Json& body);
    std::string deleteAccount(const Json& body);
    std::string sync(std::string&& body);
    std::string syncChanges(std::string&& body);

private:
    SyncRequest readSync(std::string&& body, std::size_t maxChanges);

    // The storage takes a callback without a result, so the value is carried out through a
    // captured variable. T therefore has to be default constructible. A refusal thrown by the work
    // passes through to the caller.
    template <typename T> T read(const std::function<T(StorageTransaction&)>& work) {
        T result{};
        m_storage.read([&](StorageTransaction& tx) { result = work(tx); });
        return result;
    }
    void write(const std::function<void(StorageTransaction&)>& work) { m_storage.write(work); }

    // Refuses when the login has met its limit, and otherwise counts this attempt as a failure before the
    // slow password check, so that overlapping guesses meet the limit too; a success takes it back.
    void countLoginAttempt(StorageTransaction& tx, const std::string& login) {
        // Reads the failures since the start of the window, for this client and for all clients
        // together.
        const auto failures = tx.loginFailuresSince(login, m_client, m_now - kLoginWindow);
        // With ten failures in the window the eleventh attempt of a client is refused. A refused
        // attempt is not recorded, so repeating it does not prolong the lock.
        if (failures.fromClient >= kLoginFailuresFromClient || failures.total >= kLoginFailuresFromAll)
            fail(429, kTooManyLogins);
        tx.addLoginFailure(login, m_client, m_now, m_now - kLoginWindow);
    }

    // Refuses when this client or the whole server has sent its share of letters this hour, and
    // otherwise counts the request.
    void countMailRequest(StorageTransaction& tx, bool sending) {
        const auto requests = tx.mailRequestsSince(m_client, m_now - kMailWindow);
        // The client's own limit comes first and holds for requests that send nothing too.
        if (requests.fromClient >= kMailRequestsPerClient)
            fail(429, kTooManyMailRequests);
        // The bound for the whole server matters just when a letter is about to go out. Otherwise
        // the request goes on and is recorded with sending false.
        if (sending && requests.sentTotal >= kLettersInTotal)
            fail(429, kTooManyLetters);
        tx.addMailRequest(m_client, sending, m_now, m_now - kMailWindow);
    }

    // May wait for a slot and is slow by design, so callers run it outside their transactions.
    std::string hash(const std::string& password) {
        HashSlot slot(m_shared.hashSlots);
        return hashPassword(password, m_options.passwordCost);
    }

    // Like hash, called between transactions. The account is passed as an optional on purpose: an
    // unknown login has to come in here too instead of being refused earlier.
    PasswordMatch matchPassword(const std::optional<AccountRecord>& account, const std::string& password) {
        // Texts no accepted password can match are refused before a slot is taken. The bound is
        // 256 * 4 = 1024 bytes.
        if (password.empty() || password.size() > kMaxPasswordLength * 4)
            return PasswordMatch::none;
        HashSlot slot(m_shared.hashSlots);
        if (!account) {
            // The result is ignored; what counts is the time the check takes.
            verifyPassword(m_shared.decoyHash, password);
            return PasswordMatch::none;
        }
        if (verifyPassword(account->passwordHash, password))
            return PasswordMatch::main;
        // The temporary password is tried second and never replaces the main one. It must be set
        // and not expired; at the exact millisecond of expiry it no longer opens the account.
        if (!account->tempPasswordHash.empty() && m_now < account->tempPasswordExpiresAt &&
            verifyPassword(account->tempPasswordHash, password))
            return PasswordMatch::temporary;
        return PasswordMatch::none;
    }

    // The login is part of the digested text, so a code sent for one login does not fit another.
    // The key matters because six digits give just a million values, which a plain digest would
    // not hide.
    std::string codeDigest(const std::string& login, const std::string& code) const {
        return keyedDigest(m_options.codeKey, "registration:" + login + ":" + code);
    }

    Storage& m_storage;
    Mailer& m_mailer;
    const ApiOptions& m_options;
    Api::Shared& m_shared;
    const std::string& m_authorization;
    const std::string& m_client;
    // Read once when the handler is made, so the checks, expiry times and stamps of one request
    // agree even if a password hash has to wait in between.
    Millis m_now;
};

// Two write transactions with the password check between them: the first counts the attempt and
// reads the account, the second takes the count back and stores the session.
std::string Handler::login(const Json& body) {
    const std::string& rawLogin = text(body, "login");
    const std::string& password = text(body, "password");
    const std::string& deviceId = text(body, "deviceId");
    const std::string& platform = text(body, "platform");
    const std::string& rawName = text(body, "deviceName");
    // The device fields are checked before the attempt is counted, so a malformed request costs
    // none of the ten tries.
    if (deviceId.empty() || deviceId.size() > kMaxShortText)
        fail(400, "Неверный запрос: нет идентификатора устройства");
    if (platform.empty() || platform.size() > 40)
        fail(400, "Неверный запрос: нет платформы устройства");
    // A name above 256 bytes skips the trimming because it is refused below anyway: at four bytes
    // a character it still has at least 65 characters, above the limit of 40.
    const std::string deviceName =
        rawName.size() > kMaxShortText ? rawName : QString::fromStdString(rawName).trimmed().toStdString();
    if (deviceName.empty() || characters(deviceName) > kMaxDeviceNameLength)
        fail(400, "Укажите название устройства");
    // Qualified, because the plain name would find this member function instead of the normalizing
    // one.
    const auto name = server::login(rawLogin);
    if (!name)
        fail(401, kWrongLogin);

    std::optional<AccountRecord> account;
    // Counting and reading share one write transaction, which ends before the slow check starts.
    write([&](StorageTransaction& tx) {
        countLoginAttempt(tx, *name);
        account = tx.accountByLogin(*name);
    });
    const PasswordMatch match = matchPassword(account, password);
    if (match == PasswordMatch::none) {
        logLine("sign-in refused for login " + *name);
        fail(401, kWrongLogin);
    }
    const std::string token = newAccessToken();
    SessionRecord session;
    write([&](StorageTransaction& tx) {
        // The account is read again, as it may have been deleted while the password was checked
        // outside a transaction.
        const auto current = tx.accountById(account->id);
        if (!current)
            fail(401, kWrongLogin);
        // Takes back this client's failures, the one counted above for this very attempt among
        // them.
        tx.clearLoginFailuresFrom(*name, m_client);
        session.id = newUuid();
        session.accountId = current->id;
        session.tokenDigest = secretDigest(token);
        session.deviceId = deviceId;
        session.platform = platform;
        session.deviceName = deviceName;
        // Two sources force a new password: the flag of the account, set when it is created with a
        // mailed password, and a sign-in with a temporary password, which marks just this session.
        session.mustChangePassword = current->mustChangePassword || match == PasswordMatch::temporary;
        session.createdAt = m_now;
        tx.putSession(session);
    });
    logLine("signed in: login " + *name + ", session " + session.id);
    return reply(sessionAnswer(token, session));
}

// A session that still has to change its password may sign out as well. The record is deleted, not
// marked as removed.
std::string Handler::logout() {
    write([&](StorageTransaction& tx) {
        const auto session = authenticate(tx, m_authorization, true);
        tx.deleteSession(session.id);
    });
    return reply(Json::object());
}

// The code is stored first and mailed afterwards, so a code that arrives can be confirmed at once.
// A failed delivery is undone by deleting the stored code.
std::string Handler::requestCode(const Json& body) {
    const auto address = email(text(body, "email"));
    const auto name = server::login(text(body, "login"));
    if (!address)
        fail(400, "Укажите почту");
    if (!name)
        fail(400, "Укажите логин");
    const std::string code = newConfirmationCode();
    // Only the digest is stored; the code itself goes into the letter. It expires at m_now +
    // 900'000 and starts with no wrong tries.
    CodeRecord record{*name, *address, codeDigest(*name, code), m_now, m_now + kCodeLifetime, 0};
    write([&](StorageTransaction& tx) {
        tx.deleteCodesExpiredBefore(m_now);
        // These refusals come before the request is counted, so a taken login or a request made
        // too soon does not use up the client's share of letters.
        if (tx.accountByLogin(*name))
            fail(409, "Этот логин уже занят");
        if (tx.accountByEmail(*address))
            fail(409, "Эта почта уже зарегистрирована");
        if (const auto last = tx.lastCodeAt(*name, *address); last && m_now - *last < kCodeInterval)
            fail(429, "Новый код можно запросить через минуту");
        // Counted before sending, so a letter that fails to go out still uses up part of the
        // hourly share.
        countMailRequest(tx, true);
        tx.putCode(record);
    });
    try {
        m_mailer.send(
            {*address, "Код регистрации в Vovavev",
             "Ваш код для регистрации логина " + *name + ": " + code +
                 "\n\nКод действует 15 минут. Если вы не регистрировались, просто удалите это письмо.\n"});
    } catch (const std::exception& error) {
        logLine("registration code for login " + *name + " not delivered: " + error.what());
        write([&](StorageTransaction& tx) {
            // The digest is compared because a newer code may have been stored for the login while
            // the mail was failing, and that one must stay.
            if (const auto stored = tx.code(*name); stored && stored->codeDigest == record.codeDigest)
                tx.deleteCode(*name);
        });
        fail(503, "Не удалось отправить письмо с кодом. Попробуйте позже");
    }
    logLine("registration code sent for login " + *name);
    return reply(Json{{"message", "Код отправлен на почту"}});
}

// Turns a mailed code into an account: the code is checked in a read, the password is hashed
// outside any transaction, and a write checks again before it inserts.
std::string Handler::confirmCode(const Json& body) {
    const auto name = server::login(text(body, "login"));
    const std::string& code = text(body, "code");
    if (!name)
        fail(400, "Укажите логин");
    if (!isSixDigits(code))
        fail(400, kWrongCode);
    const auto stored =
        read<std::optional<CodeRecord>>([&](StorageTransaction& tx) { return tx.code(*name); });
    // A code is already expired at the millisecond of expiresAt. One with five wrong tries is
    // refused before it is compared.
    if (!stored || stored->expiresAt <= m_now || stored->wrongTries >= kCodeTries)
        fail(400, kWrongCode);
    if (!sameSecret(stored->codeDigest, codeDigest(*name, code))) {
        // The wrong try gets a transaction of its own and the refusal is thrown after it has
        // ended, so the count is not written by a transaction that an exception leaves.
        write([&](StorageTransaction& tx) { tx.countWrongCode(*name); });
        fail(400, kWrongCode);
    }
    const std::string password = newPassword();
    AccountRecord account;
    account.id = newUuid();
    account.login = *name;
    account.email = stored->email;
    // Hashed here so that the write transaction below stays short.
    account.passwordHash = hash(password);
    // The server made this password and mails it, so it serves just to sign in and set an own one.
    account.mustChangePassword = true;
    account.createdAt = m_now;
    write([&](StorageTransaction& tx) {
        // Checked again under the write lock: the same code is used once, and logins and addresses stay
        // unique.
        const auto again = tx.code(*name);
        // The digest differs if a new code was requested meanwhile, and the tries may have run out
        // through wrong guesses made in parallel.
        if (!again || again->codeDigest != stored->codeDigest || again->wrongTries >= kCodeTries)
            fail(400, kWrongCode);
        if (tx.accountByLogin(*name))
            fail(409, "Этот логин уже занят");
        if (tx.accountByEmail(account.email))
            fail(409, "Эта почта уже зарегистрирована");
        tx.insertAccount(account);
        // Deleted in the transaction that inserts the account, so a second request with the same
        // code finds nothing and is refused.
        tx.deleteCode(*name);
    });
    logLine("account created for login " + *name);
    try {
        m_mailer.send({account.email, "Начальный пароль Vovavev",
                       "Аккаунт " + *name + " создан. Начальный пароль: " + password +
                           "\n\nПосле первого входа задайте свой пароль.\n"});
    } catch (const std::exception& error) {
        // The password is in the answer as well, so the account stays usable.
        logLine("initial password letter for login " + *name + " not delivered: " + error.what());
    }
    // The plain password exists just in this answer and the letter; storage has its hash.
    return reply(Json{{"initialPassword", password}});
}

std::string Handler::changePassword(const Json& body) {
    const std::string& password = text(body, "password");
    const std::string& repeat = text(body, "repeat");
    // The session is checked first, so a caller without one learns nothing about the password
    // rules and causes no hashing. The flag read here is not used; the call is made for its
    // refusal.
    read<bool>(
        [&](StorageTransaction& tx) { return authenticate(tx, m_authorization, true).mustChangePassword; });
    if (password != repeat)
        fail(400, "Пароли не совпадают");
    if (characters(password) < kMinPasswordLength)
        fail(400, "Пароль должен быть не короче 8 символов");
    if (characters(password) > kMaxPasswordLength)
        fail(400, "Пароль должен быть не длиннее 256 символов");
    // Hashing runs between the check above and the transaction below, so it does not hold the
    // storage.
    const std::string newHash = hash(password);
    const std::string token = newAccessToken();
    SessionRecord fresh;
    write([&](StorageTransaction& tx) {
        // Checked a second time, because the device may have been removed while the hash was being
        // made.
        const auto session = authenticate(tx, m_authorization, true);
        tx.setPassword(session.accountId, newHash, false);
        // The new session keeps the account and device data of the caller and gets its own id,
        // token and time. The device must go on with the token from this answer.
        fresh = session;
        fresh.id = newUuid();
        fresh.tokenDigest = secretDigest(token);
        fresh.mustChangePassword = false;
        fresh.createdAt = m_now;
        tx.putSession(fresh);
    });
    logLine("password changed, session " + fresh.id);
    return reply(sessionAnswer(token, fresh));
}

std::string Handler::forgotPassword(const Json& body) {
    const auto address = email(text(body, "email"));
    if (!address)
        fail(400, "Укажите почту");
    // The same answer whether or not the address is known, and at most one letter a minute; every
    // request counts towards the client's letters, so that the limit does not tell known addresses either.
    std::optional<AccountRecord> account;
    bool sending = false;
    write([&](StorageTransaction& tx) {
        account = tx.accountByEmail(*address);
        // The account is tested first, since an unknown address leaves it empty. A request 30
        // seconds after the last temporary password gets the usual answer but no letter.
        sending = account && m_now - account->tempPasswordSentAt >= kRecoveryInterval;
        // Counted in the same transaction that decides about sending, so parallel requests cannot
        // pass the limit on an outdated count.
        countMailRequest(tx, sending);
    });
    if (sending) {
        const std::string password = newPassword();
        const std::string temporaryHash = hash(password);
        // Stored before the letter goes out, so the mailed password works on arrival. The last two
        // values are its expiry, m_now + 3'600'000, and the sending time that the one-minute rule
        // compares with.
        write([&](StorageTransaction& tx) {
            tx.setTemporaryPassword(account->id, temporaryHash, m_now + kTemporaryPasswordLifetime, m_now);
        });
        try {
            m_mailer.send({*address, "Временный пароль Vovavev",
                           "Временный пароль для входа в аккаунт " + account->login + ": " + password +
                               "\n\nОн действует один час; после входа задайте новый пароль. Прежний пароль "
                               "тоже действует, пока вы его не смените.\n"});
            logLine("temporary password sent for login " + account->login);
        } catch (const std::exception& error) {
            // Only logged: an error status here would show that the address is registered.
            logLine("temporary password for login " + account->login + " not delivered: " + error.what());
        }
    }
    return reply(Json{{"message", kRecoveryMessage}});
}

std::string Handler::devices() {
    SessionRecord caller;
    std::vector<SessionRecord> sessions;
    // The caller and the list come from one transaction, so they describe the same state.
    m_storage.read([&](StorageTransaction& tx) {
        caller = authenticate(tx, m_authorization, false);
        sessions = tx.liveSessions(caller.accountId);
    });
    Json list = Json::array();
    // The caller's own session is marked as current so that the program can tell it from the
    // others.
    for (const auto& s : sessions)
        list.push_back(Json{
            {"id", s.id}, {"platform", s.platform}, {"name", s.deviceName}, {"current", s.id == caller.id}});
    return reply(Json{{"devices", std::move(list)}});
}

std::string Handler::removeDevice(const Json& body) {
    const std::string& sessionId = text(body, "sessionId");
    write([&](StorageTransaction& tx) {
        const auto caller = authenticate(tx, m_authorization, false);
        // An empty or oversized id is not looked up and ends in the same refusal as an unknown
        // one.
        const auto target =
            sessionId.empty() || sessionId.size() > kMaxShortText ? std::nullopt : tx.session(sessionId);
        // An unknown session, one of another account and one already removed get the same 404, so
        // the answer does not tell whether a foreign id exists. The caller's own session is not
        // excluded.
        if (!target || target->accountId != caller.accountId || target->removedAt)
            fail(404, "Устройство не найдено");
        // Marked, not deleted, so that the device's next call can be told it was removed.
        tx.markSessionRemoved(target->id, m_now);
    });
    logLine("session " + sessionId + " removed from its account");
    return reply(Json::object());
}

// Needs the password besides the session, and counts the attempt against the same limits as a
// sign-in. A session that still has to change its password may delete the account too, and an
// unexpired temporary password is accepted.
std::string Handler::deleteAccount(const Json& body) {
    const std::string& password = text(body, "password");
    std::optional<AccountRecord> account;
    write([&](StorageTransaction& tx) {
        const auto session = authenticate(tx, m_authorization, true);
        account = tx.accountById(session.accountId);
        if (!account)
            fail(401, kWrongLogin);
        countLoginAttempt(tx, account->login);
    });
    if (matchPassword(account, password) == PasswordMatch::none)
        fail(403, "Неверный пароль");
    write([&](StorageTransaction& tx) {
        // The session is checked again after the slow password check and must still belong to the
        // account whose password was checked.
        const auto session = authenticate(tx, m_authorization, true);
        if (session.accountId != account->id)
            fail(401, kWrongLogin);
        tx.deleteAccount(account->id);
        // Clears the failures of the login without naming a client, the attempt counted above
        // included.
        tx.clearLoginFailures(account->login);
    });
    logLine("account deleted for login " + account->login);
    return reply(Json::object());
}

// Every change of a request, refused with its reason or merged, in the order that puts rows referred to
// before the rows that refer to them. `lost` gets the changes whose device copy is not the current version.
void mergeChanges(StorageTransaction& tx, const std::string& accountId,
                  const std::vector<SyncChange>& changes, std::int64_t seenSeq, Json& refused,
                  std::vector<const RowWrite*>& lost) {
    // Positions are sorted, not the changes themselves, which are const and are pointed at by the
    // steps and by `lost`.
    std::vector<std::size_t> order(changes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort is stable: changes of the same rank keep the order of the request.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return referenceRank(changes[a].row.kind) < referenceRank(changes[b].row.kind);
    });
    // The changes refused for a rule of their own take no part in the merge.
    std::vector<MergeStep> steps;
    steps.reserve(changes.size());
    for (const std::size_t index : order) {
        const SyncChange& change = changes[index];
        if (change.fault)
            continue;
        MergeStep& step = steps.emplace_back();
        // Points into the request, so the changes must outlive the merge; `lost` relies on the
        // same.
        step.row = &change.row;
        step.references.reserve(change.references.size());
        for (const auto& reference : change.references)
            step.references.push_back({reference.kind, reference.id});
    }
    const std::vector<MergeStepResult> results = tx.mergeSteps(accountId, steps, seenSeq);
    // Moves on just for changes that became a step. With the order 2, 0, 1 and a fault in change
    // 0, result 0 belongs to change 2 and result 1 to change 1.
    std::size_t next = 0;
    for (const std::size_t index : order) {
        const SyncChange& change = changes[index];
        const RowWrite& row = change.row;
        std::optional<std::string> fault = change.fault;
        const MergeStepResult* result = fault ? nullptr : &results.at(next++);
        const std::string where = "список «" + row.kind + "», id «" + row.id + "»";
        if (result && result->missingReference) {
            // The index is valid for the change as well, because the step's references were copied
            // in the same order.
            const auto& reference = change.references.at(*result->missingReference);
            fault = where + ", поле «" + reference.key + "»: нет записи «" + reference.id + "» в списке «" +
                    reference.kind + "»";
        } else if (result && result->placeHolder) {
            fault =
                where + ": уже есть действующая запись «" + *result->placeHolder + "» с теми же значениями";
        }
        // A refused change is reported and never counts as lost. The reports follow the merge
        // order, not that of the request.
        if (fault) {
            refused.push_back(Json{{"kind", row.kind}, {"id", row.id}, {"error", *fault}});
            continue;
        }
        // What the device holds is not the current version: it lost, or its stamp was set back to now.
        if (result->outcome != MergeOutcome::stored || change.clamped)
            lost.push_back(&row);
    }
}

SettingsRecord mergeSettings(StorageTransaction& tx, const std::string& accountId,
                             const std::optional<SettingsChange>& change) {
    SettingsRecord settings = tx.settings(accountId);
    // The later stamp wins, compared in microseconds; on a tie the stored settings stay. Settings
    // without a stamp were never set, so the first change is taken whatever its time.
    if (change && (!settings.updatedAt || change->updatedAtMicros > settings.updatedAtMicros)) {
        settings.theme = change->theme;
        settings.showKopecks = change->showKopecks;
        settings.updatedAt = change->updatedAt;
        settings.updatedAtMicros = change->updatedAtMicros;
        tx.putSettings(accountId, settings);
    }
    // The settings in force, whether or not the change won, so the device can adopt them as they
    // are.
    return settings;
}

std::string settingsText(const SettingsRecord& settings) {
    // The stamp stays null until the account has settings of its own.
    Json json{{"theme", settings.theme}, {"showKopecks", settings.showKopecks}, {"updatedAt", nullptr}};
    if (settings.updatedAt)
        json["updatedAt"] = *settings.updatedAt;
    return json.dump();
}

// The optional members of an exchange of changes, each checked before anything is stored.
struct ChangesPosition {
    std::optional<std::string> epoch;
    std::optional<std::int64_t> cursor;
    std::size_t limit = kMaxPageRows;
};

// A missing member and a null one both leave the default. Wrong types and ranges are refused
// before the caller opens its transaction, so nothing is stored for such a request.
ChangesPosition readPosition(const Json& rest) {
    ChangesPosition position;
    if (const auto epoch = rest.find("epoch"); epoch != rest.end() && !epoch->is_null()) {
        if (!epoch->is_string() || epoch->get_ref<const std::string&>().size() > kMaxShortText)
            fail(400, "Неверный запрос: «epoch» должно быть строкой");
        position.epoch = epoch->get<std::string>();
    }
    if (const auto cursor = rest.find("cursor"); cursor != rest.end() && !cursor->is_null()) {
        // The order matters: an unsigned value above INT64_MAX would turn into another number when
        // read as signed, so it is caught before the sign is tested.
        if (!cursor->is_number_integer() ||
            (cursor->is_number_unsigned() && cursor->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) ||
            cursor->get<std::int64_t>() < 0)
            fail(400, "Неверный запрос: «cursor» должно быть целым числом не меньше 0");
        position.cursor = cursor->get<std::int64_t>();
    }
    if (const auto limit = rest.find("limit"); limit != rest.end() && !limit->is_null()) {
        // The JSON library keeps integers as signed or unsigned, so both forms are tested. 0, -1
        // and 1.5 are all refused.
        const bool positive = limit->is_number_unsigned()
                                  ? limit->get<std::uint64_t>() > 0
                                  : limit->is_number_integer() && limit->get<std::int64_t>() > 0;
        if (!positive)
            fail(400, "Неверный запрос: «limit» должно быть целым числом больше 0");
        // Cut down while still 64 bits wide, before the cast to size_t: 5000 becomes 2000, 50
        // stays 50.
        position.limit = std::size_t(std::min<std::uint64_t>(limit->get<std::uint64_t>(), kMaxPageRows));
    }
    return position;
}

// Turns both kinds of reader errors into a 400 with the reader's text. The current time is passed
// in microseconds, hence the factor 1000.
SyncRequest Handler::readSync(std::string&& body, std::size_t maxChanges) {
    SyncRequest request;
    try {
        request = readSyncRequest(body, maxChanges, m_now * 1000);
    } catch (const SyncRequestError& error) {
        fail(400, error.what());
    } catch (const RequestShapeError& error) {
        fail(400, error.what());
    }
    // Swapping with an empty string gives the memory back at once, where clear() may keep it. The
    // body can be many megabytes and the merge is still to come.
    std::string().swap(body);
    return request;
}

// The exchange without a cursor: merges what the device sends and answers with the account's rows
// of every kind.
std::string Handler::sync(std::string&& body) {
    const SyncRequest request = readSync(std::move(body), kMaxOldSyncChanges);
    std::string answer;
    // The merge and the answer share one transaction, so the rows sent back include exactly what
    // this request changed.
    write([&](StorageTransaction& tx) {
        const auto session = authenticate(tx, m_authorization, false);
        Json refused = Json::array();
        std::vector<const RowWrite*> lost;
        // This call has no cursor: a live edit of any deleted row loses.
        mergeChanges(tx, session.accountId, request.changes, 0, refused, lost);
        const SettingsRecord settings = mergeSettings(tx, session.accountId, request.settings);
        // The stored bodies are compact JSON already; they go into the answer as they are.
        // The server's clock, so a device can tell its user when its own runs far off.
        answer =
            "{\"serverTime\":\"" + formatInstant(m_now * 1000) + "\",\"settings\":" + settingsText(settings);
        for (const auto kind : kRecordKinds) {
            answer += ",\"";
            answer += kind;
            answer += "\":[";
            bool first = true;
            // Each row is appended as it comes from the storage, without being parsed or gathered
            // in a list first.
            tx.forEachRow(session.accountId, kind, [&](std::string_view row) {
                if (!first)
                    answer += ',';
                answer += row;
                first = false;
            });
            answer += ']';
        }
        answer += ",\"refused\":" + refused.dump() + '}';
    });
    return answer;
}

// The exchange by cursor: merges the changes, then sends one page of rows the device has not seen,
// plus the current version of each row whose change lost.
std::string Handler::syncChanges(std::string&& body) {
    const SyncRequest request = readSync(std::move(body), kMaxChanges);
    const ChangesPosition position = readPosition(request.rest);
    std::string answer;
    write([&](StorageTransaction& tx) {
        const auto session = authenticate(tx, m_authorization, false);
        const std::string& account = session.accountId;
        // Read before the merge: it marks the line between rows of others and rows stored by this
        // request.
        const AccountHead before = tx.accountHead(account);
        // A cursor counts only within its epoch; one beyond the head is from another state of the account.
        const bool full =
            !position.cursor || position.epoch != before.epoch || *position.cursor > before.lastSeq;
        // A full exchange starts from 0. The merge gets the same number as the state the device
        // has seen.
        const std::int64_t seen = full ? 0 : *position.cursor;
        Json refused = Json::array();
        std::vector<const RowWrite*> lost;
        mergeChanges(tx, account, request.changes, seen, refused, lost);
        const SettingsRecord settings = mergeSettings(tx, account, request.settings);

        // Rows stored by this request have seqs above the head it started from: the device has them.
        RowPage page = tx.rowsAfter(account, seen, before.lastSeq, position.limit, kPageBytes);
        // Taken before lost rows are added to the page, as it must name the last row in sequence.
        // Say the head was 100, the cursor 90 and three changes are stored as 101 to 103: the page
        // covers 91 to 100, and if it is complete the new cursor is 103, which skips the device's
        // own rows.
        const std::int64_t cursor = page.more ? page.rows.back().seq : tx.accountHead(account).lastSeq;
        // Holds the seqs already on the page, so a lost row that is there anyway is not sent
        // twice.
        std::set<std::int64_t> sent;
        for (const auto& row : page.rows)
            sent.insert(row.seq);
        std::vector<RowKey> lostKeys;
        lostKeys.reserve(lost.size());
        for (const RowWrite* row : lost)
            lostKeys.push_back({row->kind, row->id});
        // These rows go beyond the page limits and may lie outside its range, since the device
        // must replace its copy now. A key without a current row gives an empty entry, which is
        // skipped.
        for (auto& current : tx.currentRows(account, lostKeys))
            if (current && sent.insert(current->seq).second)
                page.rows.push_back(std::move(*current));
        // The added rows went to the end, so the order by seq is restored.
        std::sort(page.rows.begin(), page.rows.end(),
                  [](const SeqRow& a, const SeqRow& b) { return a.seq < b.seq; });

        answer = "{\"serverTime\":\"" + formatInstant(m_now * 1000) +
                 "\",\"epoch\":" + Json(before.epoch).dump() + ",\"full\":" + (full ? "true" : "false") +
                 ",\"settings\":" + settingsText(settings) + ",\"refused\":" + refused.dump() + ",\"rows\":[";
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const SeqRow& row = page.rows[i];
            if (i > 0)
                answer += ',';
            answer += "{\"kind\":\"" + row.kind + "\",\"seq\":" + std::to_string(row.seq) + ",\"body\":";
            // The stored body is JSON already; running it through a string value would quote it a
            // second time.
            answer += row.body;
            answer += '}';
        }
        answer +=
            "],\"cursor\":" + std::to_string(cursor) + ",\"more\":" + (page.more ? "true" : "false") + '}';
    });
    return answer;
}

// The clock used when the options bring none.
Millis systemMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The eleven endpoints: the path list and the dispatch are this one table.
// The sync calls take the raw body, which they read one change at a time.
struct Endpoint {
    std::string_view path;
    // Null for the sync calls, which set the next member instead; the dispatcher therefore tests
    // that one first.
    std::string (*call)(Handler& handler, const Json& body);
    std::string (*sync)(Handler& handler, std::string&& body) = nullptr;
};

// The lambdas capture nothing, which is what lets them convert to plain function pointers.
const Endpoint kEndpoints[] = {
    {"/v1/login", [](Handler& h, const Json& body) { return h.login(body); }},
    {"/v1/logout", [](Handler& h, const Json&) { return h.logout(); }},
    {"/v1/register/code", [](Handler& h, const Json& body) { return h.requestCode(body); }},
    {"/v1/register/confirm", [](Handler& h, const Json& body) { return h.confirmCode(body); }},
    {"/v1/password", [](Handler& h, const Json& body) { return h.changePassword(body); }},
    {"/v1/password/forgot", [](Handler& h, const Json& body) { return h.forgotPassword(body); }},
    {"/v1/devices", [](Handler& h, const Json&) { return h.devices(); }},
    {"/v1/devices/remove", [](Handler& h, const Json& body) { return h.removeDevice(body); }},
    {"/v1/account/delete", [](Handler& h, const Json& body) { return h.deleteAccount(body); }},
    {"/v1/sync", nullptr, [](Handler& h, std::string&& body) { return h.sync(std::move(body)); }},
    {"/v1/sync/changes", nullptr,
     [](Handler& h, std::string&& body) { return h.syncChanges(std::move(body)); }},
};

// Has to name the same paths as the table entries with a sync function; a new one needs adding in
// both places.
bool isSyncPath(std::string_view path) {
    return path == "/v1/sync" || path == "/v1/sync/changes";
}

// The match is exact, so "/v1/login/" is unknown. The pointer goes into the static table and stays
// valid; null means no such path.
const Endpoint* findEndpoint(std::string_view path) {
    const auto found = std::find_if(std::begin(kEndpoints), std::end(kEndpoints),
                                    [path](const Endpoint& endpoint) { return endpoint.path == path; });
    return found == std::end(kEndpoints) ? nullptr : found;
}

} // namespace

Api::Api(Storage& storage, Mailer& mailer, ApiOptions options)
    : m_storage(storage), m_mailer(mailer), m_options(std::move(options)) {
    // Filled in before any handler exists, because each one reads its time through this function.
    if (!m_options.clock)
        m_options.clock = systemMillis;
    // A random key lasts as long as this object: codes mailed before a restart no longer match
    // afterwards. Setting a key keeps them valid.
    if (m_options.codeKey.empty())
        m_options.codeKey = newAccessToken();
    // Comes last because it needs the final password cost. It hashes the decoy, so construction
    // takes as long as one password hash.
    m_shared = std::make_unique<Shared>(m_options.passwordCost);
}

// Defined here, where Shared is a complete type, as deleting it through the unique_ptr requires.
Api::~Api() = default;

// With a largest of 8 MiB, /v1/sync may use 8 MiB, /v1/sync/changes is cut from 16 to 8 MiB and
// the other paths get 16 KiB. Unknown paths get the small limit too.
std::size_t Api::bodyLimit(std::string_view path, std::size_t largest) {
    if (path == "/v1/sync")
        return largest;
    return std::min(largest, path == "/v1/sync/changes" ? kChangesBodyBytes : kSmallBodyBytes);
}

// Lets the caller turn a request away before its body is read, which matters for the large sync
// bodies. Empty means go on.
std::optional<ApiReply> Api::refusalBeforeBody(std::string_view path, const std::string& authorization) {
    if (!knownPath(path))
        return error(404, kUnknownPath);
    if (!isSyncPath(path))
        return std::nullopt;
    try {
        // The same check the sync handlers make. They repeat it in their own transaction, since
        // the device may be removed while the body arrives.
        m_storage.read([&](StorageTransaction& tx) { authenticate(tx, authorization, false); });
    } catch (const ApiError& refusal) {
        return error(refusal.status, refusal.message);
    } catch (const std::exception& failure) {
        logLine(std::string("checking a sync token failed: ") + failure.what());
        return error(500, "Ошибка сервера. Попробуйте позже");
    }
    return std::nullopt;
}

bool Api::knownPath(std::string_view path) {
    return findEndpoint(path) != nullptr;
}

// The views point at string literals, so they stay valid without the Api.
std::vector<std::string_view> Api::paths() {
    std::vector<std::string_view> all;
    for (const Endpoint& endpoint : kEndpoints)
        all.push_back(endpoint.path);
    return all;
}

ApiReply Api::error(int status, const std::string& message) {
    return {status, Json{{"error", message}}.dump()};
}

ApiReply Api::handle(std::string_view path, std::string body, const std::string& authorization,
                     const std::string& client) {
    try {
        const Endpoint* endpoint = findEndpoint(path);
        if (!endpoint)
            fail(404, kUnknownPath);
        // Made anew for each request, which also fixes the request's time.
        Handler handler(m_storage, m_mailer, m_options, *m_shared, authorization, client);
        if (endpoint->sync)
            return {200, endpoint->sync(handler, std::move(body))};
        const Json request = parseBody(body);
        // The parsed tree holds its own copy of the texts, so the raw body can go before the
        // handler runs.
        std::string().swap(body);
        return {200, endpoint->call(handler, request)};
    } catch (const ApiError& refusal) {
        // The refusal's text is meant for the user and goes out unchanged.
        return error(refusal.status, refusal.message);
    } catch (const std::exception& failure) {
        // The details go to the log alone; the client gets a general text, as the message of an
        // exception may describe internals.
        logLine("request to " + std::string(path) + " failed: " + failure.what());
        return error(500, "Ошибка сервера. Попробуйте позже");
    }
}

} // namespace vovavev::server
