/*
 * Keeps the small settings of access and device identity, each behind an interface with two
 * implementations: one over a shared QSettings file and one in memory. The make functions at the
 * end are the way to get either, as the classes are local to this file. The file-backed stores
 * hold no copy of a value: reads go to the settings object, and each write is followed by sync().
 * An absent key stands for "nothing set", so writing an empty mode, owner or address removes the
 * key.
 */
#include "data/access_stores.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

namespace vovavev {

namespace {

// The stores share one file, so the keys must differ from each other. Renaming one makes the value
// saved under the old name unreachable.
const QString accessModeKey = QStringLiteral("access_mode");
const QString accountUserIdKey = QStringLiteral("account_user_id");
const QString accountRestoreKey = QStringLiteral("account_restore");
const QString deviceIdKey = QStringLiteral("device_id");
const QString deviceNameKey = QStringLiteral("device_name");
const QString serverUrlKey = QStringLiteral("server_url");

// "  Laptop " gives "Laptop"; a text of blanks gives none.
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The stored choice between device and account, as plain text that this class does not interpret.
class PreferencesAccessStore final : public AccessStore {
public:
    explicit PreferencesAccessStore(std::shared_ptr<QSettings> settings) : m_settings(std::move(settings)) {}
    // An absent key gives an invalid QVariant, which toString() turns into an empty string.
    QString read() const override { return m_settings->value(accessModeKey).toString(); }
    void write(const QString& value) override {
        if (value.isEmpty())
            m_settings->remove(accessModeKey);
        else
            m_settings->setValue(accessModeKey, value);
        // Writes to the file now instead of at some later moment chosen by QSettings, so the
        // choice outlives a crash right after it.
        m_settings->sync();
    }

private:
    std::shared_ptr<QSettings> m_settings;
};

// Holds the user id the account data on this device belongs to.
class PreferencesAccountOwnerStore final : public AccountOwnerStore {
public:
    explicit PreferencesAccountOwnerStore(std::shared_ptr<QSettings> settings)
        : m_settings(std::move(settings)) {}
    std::optional<QString> read() const override {
        const QString value = m_settings->value(accountUserIdKey).toString();
        // An absent key and an empty value both mean no owner.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    void write(const std::optional<QString>& userId) override {
        // None and an empty id are treated alike, which matches what read() returns for them.
        if (!userId || userId->isEmpty())
            m_settings->remove(accountUserIdKey);
        else
            m_settings->setValue(accountUserIdKey, *userId);
        m_settings->sync();
    }

private:
    std::shared_ptr<QSettings> m_settings;
};

// A flag that must survive a restart: it stays set from mark() until clear().
class PreferencesAccountRestoreStore final : public AccountRestoreStore {
public:
    explicit PreferencesAccountRestoreStore(std::shared_ptr<QSettings> settings)
        : m_settings(std::move(settings)) {}
    // An INI file keeps the flag as text, and toBool() turns "true" back into true; without the
    // key it is false.
    bool pending() const override { return m_settings->value(accountRestoreKey, false).toBool(); }
    void mark() override {
        m_settings->setValue(accountRestoreKey, true);
        m_settings->sync();
    }
    void clear() override {
        m_settings->remove(accountRestoreKey);
        m_settings->sync();
    }

private:
    std::shared_ptr<QSettings> m_settings;
};

class PreferencesDeviceIdentityStore final : public DeviceIdentityStore {
public:
    explicit PreferencesDeviceIdentityStore(std::shared_ptr<QSettings> settings)
        : m_settings(std::move(settings)) {}
    // Not a plain read: the first call creates the device id and saves it, and later calls return
    // the same one.
    DeviceIdentity load() override {
        QString id = m_settings->value(deviceIdKey).toString();
        if (id.isEmpty()) {
            // Saved before it is returned, so an id handed to the server is the one found on the
            // next run. Removing the key would make this a new device.
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_settings->setValue(deviceIdKey, id);
            m_settings->sync();
        }
        // A name saved as blanks, or never saved, comes back as none.
        return {id, trimmedOrNone(m_settings->value(deviceNameKey).toString())};
    }
    void saveName(const QString& name) override {
        // A blank name is stored as empty text here, and load() reports it as none.
        m_settings->setValue(deviceNameKey, name.trimmed());
        m_settings->sync();
    }

private:
    std::shared_ptr<QSettings> m_settings;
};

class PreferencesServerAddressStore final : public ServerAddressStore {
public:
    explicit PreferencesServerAddressStore(std::shared_ptr<QSettings> settings)
        : m_settings(std::move(settings)) {}
    QString read() const override { return m_settings->value(serverUrlKey).toString(); }
    void write(const QString& url) override {
        // A blank address removes the key, so read() then gives an empty string; others are stored
        // trimmed.
        if (url.trimmed().isEmpty())
            m_settings->remove(serverUrlKey);
        else
            m_settings->setValue(serverUrlKey, url.trimmed());
        m_settings->sync();
    }

private:
    std::shared_ptr<QSettings> m_settings;
};

class MemoryServerAddressStore final : public ServerAddressStore {
public:
    QString read() const override { return m_url; }
    // Trims as the file-backed store does, so both give back the same text.
    void write(const QString& url) override { m_url = url.trimmed(); }

private:
    QString m_url;
};

// Starts empty, which is what the file-backed store reads when no choice was saved.
class MemoryAccessStore final : public AccessStore {
public:
    QString read() const override { return m_value; }
    void write(const QString& value) override { m_value = value; }

private:
    QString m_value;
};

class MemoryAccountOwnerStore final : public AccountOwnerStore {
public:
    std::optional<QString> read() const override { return m_value; }
    void write(const std::optional<QString>& userId) override {
        // An empty id becomes none, as in the file-backed store.
        m_value = userId && !userId->isEmpty() ? userId : std::nullopt;
    }

private:
    std::optional<QString> m_value;
};

class MemoryAccountRestoreStore final : public AccountRestoreStore {
public:
    bool pending() const override { return m_pending; }
    void mark() override { m_pending = true; }
    void clear() override { m_pending = false; }

private:
    // No restore is pending in a new store, as with an absent key.
    bool m_pending = false;
};

// Starts with a fixed id and name instead of a random id, so results are the same from run to run;
// saveName() changes the name but not the id.
class MemoryDeviceIdentityStore final : public DeviceIdentityStore {
public:
    DeviceIdentity load() override { return m_identity; }
    void saveName(const QString& name) override { m_identity.name = trimmedOrNone(name); }

private:
    DeviceIdentity m_identity{QStringLiteral("device-test"), QStringLiteral("Тест")};
};

} // namespace

// The generic configuration folder does not depend on the application or organisation name set in
// Qt, so changing those does not move the file.
QString preferencesFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vovavev.conf"));
}

std::shared_ptr<QSettings> openPreferences(const QString& filePath) {
    // INI is asked for by name because the native format differs by platform, such as the registry
    // on Windows.
    return std::make_shared<QSettings>(filePath, QSettings::IniFormat);
}

bool isTestRun() {
    // Exact comparison: an unset variable, "1" and "TRUE" all give false.
    return qEnvironmentVariable("VOVAVEV_TEST") == QLatin1String("true");
}

// Each store keeps a share of the settings object, so one object can be passed to all of these
// functions and lives as long as the last store.
std::shared_ptr<AccessStore> makePreferencesAccessStore(std::shared_ptr<QSettings> preferences) {
    return std::make_shared<PreferencesAccessStore>(std::move(preferences));
}
std::shared_ptr<AccountOwnerStore> makePreferencesAccountOwnerStore(std::shared_ptr<QSettings> preferences) {
    return std::make_shared<PreferencesAccountOwnerStore>(std::move(preferences));
}
std::shared_ptr<AccountRestoreStore>
makePreferencesAccountRestoreStore(std::shared_ptr<QSettings> preferences) {
    return std::make_shared<PreferencesAccountRestoreStore>(std::move(preferences));
}
std::shared_ptr<DeviceIdentityStore>
makePreferencesDeviceIdentityStore(std::shared_ptr<QSettings> preferences) {
    return std::make_shared<PreferencesDeviceIdentityStore>(std::move(preferences));
}

std::shared_ptr<ServerAddressStore>
makePreferencesServerAddressStore(std::shared_ptr<QSettings> preferences) {
    return std::make_shared<PreferencesServerAddressStore>(std::move(preferences));
}

// Each call gives a separate store with its own state: what is written to one is not seen in
// another, and it is gone with the last pointer.
std::shared_ptr<AccessStore> makeMemoryAccessStore() {
    return std::make_shared<MemoryAccessStore>();
}
std::shared_ptr<AccountOwnerStore> makeMemoryAccountOwnerStore() {
    return std::make_shared<MemoryAccountOwnerStore>();
}
std::shared_ptr<AccountRestoreStore> makeMemoryAccountRestoreStore() {
    return std::make_shared<MemoryAccountRestoreStore>();
}
std::shared_ptr<DeviceIdentityStore> makeMemoryDeviceIdentityStore() {
    return std::make_shared<MemoryDeviceIdentityStore>();
}
std::shared_ptr<ServerAddressStore> makeMemoryServerAddressStore() {
    return std::make_shared<MemoryServerAddressStore>();
}

} // namespace vovavev
