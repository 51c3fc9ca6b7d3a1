#pragma once

#include "data/access_stores.h"
#include "data/account_entry.h"
#include "data/api_client.h"
#include "state/notifier.h"

#include <QFuture>
#include <optional>

namespace vovavev {

enum class AccessMode { boot, gate, local, mustChange, account };

// The registration under way: set when a code was requested.
struct PendingRegistration {
    QString email;
    QString login;
    bool operator==(const PendingRegistration&) const = default;
};

class PendingRegistrationNotifier final : public Notifier<std::optional<PendingRegistration>> {
public:
    void set(std::optional<PendingRegistration> registration) { setState(std::move(registration)); }
};

// A message for the sign-in screen; replaced by the next one, never cleared.
class AccessNoticeNotifier final : public Notifier<std::optional<QString>> {
public:
    void set(const QString& message) { setState(message); }
};

// What the controller works with; all owned by the provider container.
struct AccessDependencies {
    ValueProvider<AccessStore>& accessStore;
    ValueProvider<AccountOwnerStore>& accountOwner;
    ValueProvider<AccountRestoreStore>& accountRestore;
    ValueProvider<ApiClient>& apiClient;
    ValueProvider<AccountEntry>& accountEntry;
    PendingRegistrationNotifier& pendingRegistration;
    AccessNoticeNotifier& accessNotice;
};

// Decides whether the program works on this device only or with a server account, and holds the server
// session of this run (in memory only). Starts in boot; start() reads the stored choice.
//
// Operations that can fail for the user give a message, or none on success; failures of the server and
// the network become that message, any other error passes on in the future.
class AccessController final : public Notifier<AccessMode> {
public:
    using Outcome = std::optional<QString>;

    explicit AccessController(AccessDependencies dependencies);

    void start();
    void useThisDevice();
    void backToSignIn();

    QFuture<Outcome> login(const QString& deviceId, const QString& deviceName, const QString& login,
                           const QString& password);
    QFuture<Outcome> requestCode(const QString& email, const QString& login);
    QFuture<Outcome> confirmCode(const QString& code);
    QFuture<Outcome> changePassword(const QString& password, const QString& repeat);
    // Signed out at once; the account database is emptied and the server told after.
    QFuture<void> logout();
    QFuture<Outcome> deleteAccount(const QString& password);
    // Signs the device out for the two messages that mean the session is gone; ignores the rest.
    QFuture<void> noteSyncError(const QString& message);

    const std::optional<ClientSession>& session() const { return m_session; }
    // Why the last opening of the account could not store the server's answer (the account opened on
    // the data it had); none when it could.
    const std::optional<QString>& openFailure() const { return m_openFailure; }
    // The token of authorised calls; empty without a session.
    QString accessToken() const { return m_session ? m_session->accessToken : QString(); }

private:
    friend struct AccessControllerProbe; // tests put the controller in modes it cannot reach yet

    QFuture<Outcome> openAccount();
    QFuture<void> dropAccount(const QString& message);

    AccessDependencies m_deps;
    std::optional<ClientSession> m_session;
    std::optional<QString> m_openFailure;
};

} // namespace vovavev
