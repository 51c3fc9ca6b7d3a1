/*
 * Covers where the access choice, account owner, restore flag and device identity are kept, and
 * how the controller acts on the stored choice. The preference stores write to a temporary INI
 * file, and a fresh QSettings or a second store on the same path shows what reached it. The memory
 * stores are checked for their starting values and then feed the controller, which stays in boot
 * until start() is called.
 */
#include "data/access_controller.h"
#include "data/access_stores.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vovavev;

namespace {

class PreferencesStores : public ::testing::Test {
protected:
    QString file() const { return m_dir.filePath("vovavev.conf"); }
    std::shared_ptr<QSettings> open() const { return openPreferences(file()); }
    // What another run of the program would read.
    QVariant stored(const QString& key) const { return QSettings(file(), QSettings::IniFormat).value(key); }
    bool has(const QString& key) const { return QSettings(file(), QSettings::IniFormat).contains(key); }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder,
    // removed again with its contents.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PreferencesStores, AccessChoiceIsWrittenUnderItsKeyAndRemovedByEmptyText) {
    auto store = makePreferencesAccessStore(open());
    EXPECT_EQ(store->read(), "");
    store->write("local");
    EXPECT_EQ(stored("access_mode"), "local");
    EXPECT_EQ(makePreferencesAccessStore(open())->read(), "local");
    store->write("");
    // Asks for the key itself, because a key kept with empty text would also read back as "".
    EXPECT_FALSE(has("access_mode"));
}

TEST_F(PreferencesStores, AccountOwnerReadsEmptyAsNoneAndRemovesOnNone) {
    auto store = makePreferencesAccountOwnerStore(open());
    EXPECT_EQ(store->read(), std::nullopt);
    store->write(QString("user-7"));
    EXPECT_EQ(stored("account_user_id"), "user-7");
    store->write(QString(""));
    EXPECT_FALSE(has("account_user_id"));
    // The empty text above has already removed the key, so a new owner is written first to give
    // nullopt something to remove.
    store->write(QString("user-8"));
    store->write(std::nullopt);
    EXPECT_FALSE(has("account_user_id"));
    // Puts an empty value in the file past the store's own write(), which would have removed the
    // key; reading it must still give no owner.
    QSettings(file(), QSettings::IniFormat).setValue("account_user_id", "");
    EXPECT_EQ(makePreferencesAccountOwnerStore(open())->read(), std::nullopt);
}

TEST_F(PreferencesStores, RestoreFlagIsMissingUntilMarked) {
    auto store = makePreferencesAccountRestoreStore(open());
    EXPECT_FALSE(store->pending());
    store->mark();
    EXPECT_TRUE(makePreferencesAccountRestoreStore(open())->pending());
    store->clear();
    EXPECT_FALSE(has("account_restore"));
    EXPECT_FALSE(store->pending());
}

TEST_F(PreferencesStores, DeviceKeepsTheIdItMadeFirstAndATrimmedName) {
    auto store = makePreferencesDeviceIdentityStore(open());
    const DeviceIdentity first = store->load();
    // 36 characters is the length of a UUID without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(first.id.size(), 36);
    EXPECT_EQ(first.id, first.id.toLower());
    EXPECT_EQ(first.name, std::nullopt);
    EXPECT_EQ(stored("device_id"), first.id);
    // The first load() has already written the id, so a second store finds it instead of making
    // another.
    EXPECT_EQ(makePreferencesDeviceIdentityStore(open())->load().id, first.id);

    store->saveName("  Ноутбук \n");
    EXPECT_EQ(stored("device_name"), "Ноутбук");
    EXPECT_EQ(store->load(), (DeviceIdentity{first.id, QString("Ноутбук")}));
    // Nothing is left of this name after trimming, which counts as having no name.
    store->saveName("   ");
    EXPECT_EQ(store->load().name, std::nullopt);

    // An empty stored id counts as none: a new one is made and kept.
    QSettings(file(), QSettings::IniFormat).setValue("device_id", "");
    const QString remade = makePreferencesDeviceIdentityStore(open())->load().id;
    EXPECT_FALSE(remade.isEmpty());
    EXPECT_NE(remade, first.id);
    EXPECT_EQ(stored("device_id"), remade);
}

TEST(MemoryStores, StartEmptyWithTheTestDevice) {
    EXPECT_EQ(makeMemoryAccessStore()->read(), "");
    EXPECT_EQ(makeMemoryAccountOwnerStore()->read(), std::nullopt);
    EXPECT_FALSE(makeMemoryAccountRestoreStore()->pending());
    auto device = makeMemoryDeviceIdentityStore();
    EXPECT_EQ(device->load(), (DeviceIdentity{"device-test", QString("Тест")}));
    device->saveName(" Кухня ");
    EXPECT_EQ(device->load().name, "Кухня");
    auto owner = makeMemoryAccountOwnerStore();
    owner->write(QString(""));
    EXPECT_EQ(owner->read(), std::nullopt);
}

namespace {

// A controller over memory stores whose server and account database are never reached.
struct LocalController {
    // Members are built in the order of their declaration, so the controller comes last and is
    // destroyed first, while what it was given still exists. The store belongs to the caller, who
    // has to declare it before this object.
    explicit LocalController(ValueProvider<AccessStore>& store)
        : controller({store, owner, restore, api, entry, pending, notice}) {}

    ValueProvider<AccountOwnerStore> owner{[] { return makeMemoryAccountOwnerStore(); }};
    ValueProvider<AccountRestoreStore> restore{[] { return makeMemoryAccountRestoreStore(); }};
    ValueProvider<ApiClient> api{[] { return std::make_shared<ApiClient>(); }};
    // The database function throws, so a test that did reach the account database would stop there
    // instead of opening one.
    ValueProvider<AccountEntry> entry{[this] {
        return std::make_shared<AccountEntry>(api, []() -> std::shared_ptr<AppDatabase> {
            throw std::logic_error("no account database here");
        });
    }};
    PendingRegistrationNotifier pending;
    AccessNoticeNotifier notice;
    AccessController controller;
};

} // namespace

TEST(AccessController, StartsInBootAndSettlesOnTheStoredChoice) {
    struct Case {
        QString stored;
        AccessMode expected;
    };
    // The stored word must match exactly: "Local" with a capital leads to the gate, just like
    // empty text.
    for (const Case& c : {Case{"", AccessMode::gate}, Case{"local", AccessMode::local},
                          Case{"Local", AccessMode::gate}, Case{"account", AccessMode::gate}}) {
        ValueProvider<AccessStore> store([&] {
            auto memory = makeMemoryAccessStore();
            memory->write(c.stored);
            return memory;
        });
        LocalController local(store);
        AccessController& controller = local.controller;
        EXPECT_EQ(controller.read(), AccessMode::boot);
        controller.start();
        EXPECT_EQ(controller.read(), c.expected) << c.stored.toStdString();
    }
}

TEST(AccessController, ThisDeviceIsRememberedAndBackToSignInForgetsIt) {
    ValueProvider<AccessStore> store([] { return makeMemoryAccessStore(); });
    LocalController local(store);
    AccessController& controller = local.controller;
    controller.start();
    // Connected after start(), so the change out of boot is not in the list, just those made by
    // the two calls below.
    QList<AccessMode> seen;
    QObject::connect(&controller, &ProviderBase::changed, [&] { seen << controller.read(); });

    controller.useThisDevice();
    EXPECT_EQ(store.read().read(), "local");
    controller.backToSignIn();
    EXPECT_EQ(store.read().read(), "");
    EXPECT_EQ(seen, QList<AccessMode>({AccessMode::local, AccessMode::gate}));
}
