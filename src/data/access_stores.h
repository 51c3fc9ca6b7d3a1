#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace vovavev {

// The key-value preferences kept between runs: an INI file "vovavev.conf" in the user's configuration
// folder (the default QSettings place would depend on an organisation name the program does not have).
QString preferencesFilePath();
std::shared_ptr<QSettings> openPreferences(const QString& filePath = preferencesFilePath());

// True when the process runs under the test runner (VOVAVEV_TEST=true): the identity stores then live
// in memory only.
bool isTestRun();

// The user's choice of working on this device only ("local"), or nothing.
class AccessStore {
public:
    virtual ~AccessStore() = default;
    virtual QString read() const = 0;
    // Empty text removes the key.
    virtual void write(const QString& value) = 0;
};

// The server user id whose data the account database holds.
class AccountOwnerStore {
public:
    virtual ~AccountOwnerStore() = default;
    virtual std::optional<QString> read() const = 0;
    // None or empty text removes the key.
    virtual void write(const std::optional<QString>& userId) = 0;
};

// Whether a restore waits to be sent to the account.
class AccountRestoreStore {
public:
    virtual ~AccountRestoreStore() = default;
    virtual bool pending() const = 0;
    virtual void mark() = 0;
    virtual void clear() = 0;
};

struct DeviceIdentity {
    QString id;
    std::optional<QString> name;
    bool operator==(const DeviceIdentity&) const = default;
};

class DeviceIdentityStore {
public:
    virtual ~DeviceIdentityStore() = default;
    // Makes and keeps an id on first use, so the device keeps one id for good.
    virtual DeviceIdentity load() = 0;
    virtual void saveName(const QString& name) = 0;
};

// The address of the account server that the user typed ("server_url"); empty when none.
class ServerAddressStore {
public:
    virtual ~ServerAddressStore() = default;
    virtual QString read() const = 0;
    // Empty text removes the key.
    virtual void write(const QString& url) = 0;
};

std::shared_ptr<AccessStore> makePreferencesAccessStore(std::shared_ptr<QSettings> preferences);
std::shared_ptr<AccountOwnerStore> makePreferencesAccountOwnerStore(std::shared_ptr<QSettings> preferences);
std::shared_ptr<AccountRestoreStore>
makePreferencesAccountRestoreStore(std::shared_ptr<QSettings> preferences);
std::shared_ptr<DeviceIdentityStore>
makePreferencesDeviceIdentityStore(std::shared_ptr<QSettings> preferences);

std::shared_ptr<ServerAddressStore> makePreferencesServerAddressStore(std::shared_ptr<QSettings> preferences);

std::shared_ptr<AccessStore> makeMemoryAccessStore();
std::shared_ptr<AccountOwnerStore> makeMemoryAccountOwnerStore();
std::shared_ptr<AccountRestoreStore> makeMemoryAccountRestoreStore();
std::shared_ptr<DeviceIdentityStore> makeMemoryDeviceIdentityStore();
std::shared_ptr<ServerAddressStore> makeMemoryServerAddressStore();

} // namespace vovavev
