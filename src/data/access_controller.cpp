/*
 * Runs sign-in, registration, password change, sign-out and account deletion as asynchronous
 * steps, and moves the access mode as they succeed. Checks made on the device answer with a ready
 * future; otherwise a shared promise is resolved from the callbacks of the server call. Login and
 * password change both end in openAccount, which pulls the account's data before switching to
 * account mode. The session in m_session links the steps, and every way of signing out resets it
 * before the account's data is discarded.
 */
#include "data/access_controller.h"

#include "core/input_format.h"
#include "state/when_finished.h"

#include <QPromise>
#include <QRegularExpression>
#include <memory>

namespace vovavev {

namespace {

using Outcome = AccessController::Outcome;
using OutcomePromise = std::shared_ptr<QPromise<Outcome>>;

// This value is what the access store keeps between runs; with a different text, a choice saved
// earlier would no longer be recognised and start() would go to the gate.
const QString localChoice = QStringLiteral("local");
const QString loginMessage = QStringLiteral("Укажите логин");
const QString emailMessage = QStringLiteral("Укажите почту");
const QString deviceNameMessage = QStringLiteral("Укажите название устройства");
const QString codeMessage = QStringLiteral("Код неверный или устарел");
const QString wrongPasswordMessage = QStringLiteral("Неверный пароль");
const QString accountDeletedMessage = QStringLiteral("Аккаунт удалён");
constexpr qsizetype maxDeviceNameLength = 40;

// Wraps an outcome known before any server call, so that refused input and real calls look alike
// to the caller.
QFuture<Outcome> ready(Outcome outcome) {
    return QtFuture::makeReadyFuture(std::move(outcome));
}

// The promise is started here because a result has to be added to a running one. It is shared
// since QPromise cannot be copied, while the success and failure callbacks both need it.
OutcomePromise newOutcome() {
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    return promise;
}

// Ends the operation: the result is added before finish(), as a finished promise takes no more
// results. Each path through an operation should come here or to refuse() once.
void resolve(const OutcomePromise& promise, Outcome outcome) {
    promise->addResult(std::move(outcome));
    promise->finish();
}

// Server and network failures become the returned message; anything else passes on.
void refuse(const OutcomePromise& promise, std::exception_ptr error) {
    // Rethrowing is the way to sort a std::exception_ptr by its type.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& failure) {
        resolve(promise, failure.message());
    } catch (...) {
        // The future has to be finished as well, or those waiting for it would not be told of the
        // exception.
        promise->setException(std::current_exception());
        promise->finish();
    }
}

// Lets a second operation settle the promise of the first, so the caller of login() or
// changePassword() holds one future that also covers the opening of the account.
void forward(QFuture<Outcome> future, QObject* context, const OutcomePromise& promise) {
    whenFinished(
        future, context, [promise](const Outcome& outcome) { resolve(promise, outcome); },
        [promise](std::exception_ptr error) { refuse(promise, error); });
}

// Without a password in the server's answer the text points to the mail; otherwise it shows the
// password itself.
QString confirmedNotice(const QString& initialPassword) {
    if (initialPassword.isEmpty())
        return QStringLiteral("Регистрация подтверждена. Начальный пароль отправлен на почту.");
    return QStringLiteral("Регистрация подтверждена. Начальный пароль: %1. После входа задайте свой.")
        .arg(initialPassword);
}

} // namespace

AccessController::AccessController(AccessDependencies dependencies)
    : Notifier<AccessMode>(AccessMode::boot), m_deps(dependencies) {}

void AccessController::start() {
    // Any stored value other than the local choice, an empty one included, leads to the gate.
    setState(m_deps.accessStore.read().read() == localChoice ? AccessMode::local : AccessMode::gate);
}

void AccessController::useThisDevice() {
    m_deps.accessStore.read().write(localChoice);
    setState(AccessMode::local);
}

void AccessController::backToSignIn() {
    // Clears the stored choice, so the next start() shows the gate again.
    m_deps.accessStore.read().write(QString());
    setState(AccessMode::gate);
}

QFuture<Outcome> AccessController::login(const QString& deviceId, const QString& deviceName,
                                         const QString& login, const QString& password) {
    // The same checks as the sign-in screen, so nothing malformed reaches the server.
    const auto normalLogin = normalizeLogin(login);
    if (!normalLogin)
        return ready(loginMessage);
    const QString name = deviceName.trimmed();
    // The length is taken after trimming: 40 UTF-16 units pass, 41 are refused.
    if (name.isEmpty() || name.size() > maxDeviceNameLength)
        return ready(deviceNameMessage);
    // An empty password gets the wrong-login text without a call to the server.
    if (password.isEmpty())
        return ready(wrongLoginMessage);
    const OutcomePromise promise = newOutcome();
    whenFinished(
        m_deps.apiClient.read().login(*normalLogin, password, deviceId, name), this,
        [this, promise](const ClientSession& session) {
            // Stored before the branch, because both openAccount() and changePassword() work from
            // m_session.
            m_session = session;
            if (session.mustChangePassword) {
                setState(AccessMode::mustChange);
                // Counts as success although no account is open yet: the mode tells the screen to
                // ask for a new password, and changePassword() carries on from there.
                resolve(promise, std::nullopt);
                return;
            }
            forward(openAccount(), this, promise);
        },
        [promise](std::exception_ptr error) { refuse(promise, error); });
    return promise->future();
}

// Pulls the account's data with the current session and then opens the account. If the pull fails
// with anything but a BackupException, the mode stays as it was and the session is kept, so the
// opening can be tried again.
QFuture<Outcome> AccessController::openAccount() {
    if (!m_session)
        return ready(wrongLoginMessage);
    // A copy, because m_session may be reset or replaced while the pull is running; its token is
    // compared when the answer arrives.
    const ClientSession session = *m_session;
    const std::optional<QString> owner = m_deps.accountOwner.read().read();
    // Read once before the pull, so that the callback clears the mark only if this pull was
    // started with it set.
    const bool restorePending = m_deps.accountRestore.read().pending();
    const OutcomePromise promise = newOutcome();
    // failure: why the server's answer could not be stored, or none when it was.
    auto open = [this, promise, session](bool restoreDone, std::optional<QString> failure) {
        // Signed out meanwhile: the account stays closed.
        if (!m_session || m_session->accessToken != session.accessToken) {
            resolve(promise, wrongLoginMessage);
            return;
        }
        // A pull whose answer could not be stored passes false, so a pending restore stays marked
        // for the next opening.
        if (restoreDone)
            m_deps.accountRestore.read().clear();
        // The owner is recorded before the mode changes, so listeners to account mode already find
        // it in the store.
        m_deps.accountOwner.read().write(session.userId);
        // Overwritten at each opening, so a good one removes the failure of an earlier one.
        m_openFailure = std::move(failure);
        setState(AccessMode::account);
        resolve(promise, std::nullopt);
    };
    whenFinished(
        m_deps.accountEntry.read().pull(session.accessToken, owner, !restorePending, session.userId), this,
        [open, restorePending] { open(restorePending, std::nullopt); },
        [promise, open](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const BackupException&) {
                // An answer the device cannot store (a row of an older server, say) must not lock the user
                // out: the account opens on the data it had, and the settings page says what failed.
                open(false, refusedAnswerMessage(std::current_exception()));
            } catch (...) {
                refuse(promise, std::current_exception());
            }
        });
    return promise->future();
}

QFuture<Outcome> AccessController::requestCode(const QString& email, const QString& login) {
    const auto normalEmail = normalizeEmail(email);
    if (!normalEmail)
        return ready(emailMessage);
    const auto normalLogin = normalizeLogin(login);
    if (!normalLogin)
        return ready(loginMessage);
    const OutcomePromise promise = newOutcome();
    whenFinished(
        m_deps.apiClient.read().requestCode(*normalEmail, *normalLogin), this,
        [this, promise, registration = PendingRegistration{*normalEmail, *normalLogin}] {
            // Remembered only once the server has accepted the request, and before the caller
            // hears of success, since confirmCode() takes the login from here.
            m_deps.pendingRegistration.set(registration);
            resolve(promise, std::nullopt);
        },
        [promise](std::exception_ptr error) { refuse(promise, error); });
    return promise->future();
}

QFuture<Outcome> AccessController::confirmCode(const QString& code) {
    const std::optional<PendingRegistration> pending = m_deps.pendingRegistration.read();
    // No code was requested in this run, so there is no login to confirm.
    if (!pending)
        return ready(loginMessage);
    static const QRegularExpression sixDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    // The code is not trimmed: "123456" passes, while "12345" and "123456 " are refused without a
    // server call.
    if (!sixDigits.match(code).hasMatch())
        return ready(codeMessage);
    const OutcomePromise promise = newOutcome();
    whenFinished(
        m_deps.apiClient.read().confirmCode(pending->login, code), this,
        [this, promise](const QString& initialPassword) {
            // The notice is set before the outcome, so it is in place when the caller reacts.
            m_deps.accessNotice.set(confirmedNotice(initialPassword));
            resolve(promise, std::nullopt);
        },
        [promise](std::exception_ptr error) { refuse(promise, error); });
    return promise->future();
}

QFuture<Outcome> AccessController::changePassword(const QString& password, const QString& repeat) {
    if (!m_session) {
        // Without a session no password can be changed, so the user is sent back to sign in.
        setState(AccessMode::gate);
        return ready(wrongLoginMessage);
    }
    // The password needs no change or was changed already; this repeats just the opening, for
    // example after a pull that failed.
    if (!m_session->mustChangePassword)
        return openAccount();
    const OutcomePromise promise = newOutcome();
    // Both texts go as typed: the server alone checks them.
    whenFinished(
        m_deps.apiClient.read().changePassword(m_session->accessToken, password, repeat), this,
        [this, promise](const ClientSession& session) {
            // The new session replaces the old one first, so the pull in openAccount() uses its
            // token.
            m_session = session;
            forward(openAccount(), this, promise);
        },
        [promise](std::exception_ptr error) { refuse(promise, error); });
    return promise->future();
}

QFuture<void> AccessController::logout() {
    // Copied before the reset, after which accessToken() is empty.
    const QString token = accessToken();
    m_session.reset();
    // The open database goes back to the local one before the account file is emptied.
    setState(AccessMode::gate);
    m_deps.accountOwner.read().write(std::nullopt);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto tellServer = [this, token, promise] {
        if (token.isEmpty()) {
            promise->finish();
            return;
        }
        // A failure here changes nothing: the device is signed out anyway.
        whenFinished(
            m_deps.apiClient.read().logout(token), this, [promise] { promise->finish(); },
            [promise](std::exception_ptr) { promise->finish(); });
    };
    // The server is told whether or not the discard worked. A discard error is put in the promise
    // first, and tellServer then finishes it, so the caller sees that error once the server call
    // has ended.
    whenFinished(m_deps.accountEntry.read().discard(), this, tellServer,
                 [promise, tellServer](std::exception_ptr error) {
                     promise->setException(error);
                     tellServer();
                 });
    return promise->future();
}

QFuture<Outcome> AccessController::deleteAccount(const QString& password) {
    if (!m_session)
        return ready(wrongPasswordMessage);
    const OutcomePromise promise = newOutcome();
    // The device drops the account only after the server has deleted it; a refusal, such as for a
    // wrong password, leaves session and mode untouched.
    whenFinished(
        m_deps.apiClient.read().deleteAccount(m_session->accessToken, password), this,
        [this, promise] {
            whenFinished(
                dropAccount(accountDeletedMessage), this, [promise] { resolve(promise, std::nullopt); },
                [promise](std::exception_ptr error) { refuse(promise, error); });
        },
        [promise](std::exception_ptr error) { refuse(promise, error); });
    return promise->future();
}

QFuture<void> AccessController::noteSyncError(const QString& message) {
    // Compared by exact text, so these two constants must match what the sync reports.
    if (message != deviceRemovedMessage && message != wrongLoginMessage)
        return QtFuture::makeReadyFuture();
    return dropAccount(message);
}

// Signs out without telling the server, for a session that is already gone there. Unlike logout(),
// it also clears the restore mark and leaves a notice saying why.
QFuture<void> AccessController::dropAccount(const QString& message) {
    m_session.reset();
    setState(AccessMode::gate);
    m_deps.accountOwner.read().write(std::nullopt);
    m_deps.accountRestore.read().clear();
    QFuture<void> discarded = m_deps.accountEntry.read().discard();
    // Set without waiting for the discard, whose end or error reaches the caller through the
    // returned future.
    m_deps.accessNotice.set(message);
    return discarded;
}

} // namespace vovavev
