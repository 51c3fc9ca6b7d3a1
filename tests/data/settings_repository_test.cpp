/*
 * Tests how the theme is stored and read, first on a temporary database and plain functions, then
 * through a whole provider graph working on files in a scoped home. In the graph the access mode
 * picks the database file, the file supplies the stored theme, and the value may arrive later, so
 * the tests let it settle before comparing. The graph starts at the gate, where no file is opened;
 * tests that need the local file call useThisDevice() first.
 */
#include "data/database_provider.h"
#include "data/settings_repository.h"
#include "support/scoped_data_home.h"
#include "support/temp_database.h"
#include "support/wait.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::waitUntil;

TEST(SettingsRepository, ReadsSystemOnAFreshFileAndSavesOnlyTheThemeWithItsMoment) {
    test::TempDatabase temp;
    SettingsRepository settings(temp.db());
    EXPECT_EQ(settings.read(), AppSettings{"system"});
    EXPECT_EQ(temp->select(temp->settings()).one()->updatedAt, std::nullopt) << "nobody chose a theme yet";

    // Sets another column by hand so that the save has something it could spoil: the check on
    // showKopecks below fails if saving the theme puts a different value there.
    temp->update(temp->settings())
        .set([] {
            SettingsCompanion changes;
            changes.showKopecks = false;
            return changes;
        }())
        .run();
    settings.saveTheme("dark");
    EXPECT_EQ(settings.read().theme, "dark");
    const auto row = temp->select(temp->settings()).one();
    EXPECT_FALSE(row->showKopecks);
    // The moment of the choice, which decides whose theme wins when an account's settings meet.
    EXPECT_EQ(row->updatedAt, temp->nowUtc());
    // The save changes the row that was already there instead of adding a second one.
    EXPECT_EQ(temp->select(temp->settings()).count(), 1);
}

TEST(ThemeChoice, StoredNamesReadExactlyAndAnythingElseIsSystem) {
    EXPECT_EQ(themeChoiceFromStorage("dark"), AppThemeChoice::dark);
    EXPECT_EQ(themeChoiceFromStorage("light"), AppThemeChoice::light);
    EXPECT_EQ(themeChoiceFromStorage("system"), AppThemeChoice::system);
    // Matching neither folds case nor trims, so "Dark" and " dark" fall back to system just as the
    // unknown "blue" does.
    for (const char* other : {"Dark", " dark", "", "blue"})
        EXPECT_EQ(themeChoiceFromStorage(other), AppThemeChoice::system) << other;
    // Round trip: a name written for a choice must read back as that choice, or a saved theme
    // would be lost at the next read.
    for (AppThemeChoice choice : {AppThemeChoice::system, AppThemeChoice::light, AppThemeChoice::dark})
        EXPECT_EQ(themeChoiceFromStorage(themeChoiceName(choice)), choice);
}

namespace {

// The scoped home is a member, while each test makes its Providers as a local, so the providers
// and their open files are gone before the home is destroyed.
class ProviderGraph : public ::testing::Test {
protected:
    ProvidersOptions options() const {
        ProvidersOptions o;
        o.testRun = true;
        o.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        return o;
    }
    QString localFile() const { return home.appDataDir() + "/vovavev.sqlite"; }
    QString accountFile() const { return home.appDataDir() + "/vovavev-account.sqlite"; }

    // Asks for the theme, then polls until it is no longer loading. A state without data counts as
    // system, so a system result alone does not prove that a load succeeded; where that matters
    // the test also checks hasError(). A timeout is reported as a failure, but a value is still
    // returned.
    static AppThemeChoice settledChoice(Providers& providers) {
        providers.themeChoiceProvider.read();
        EXPECT_TRUE(waitUntil([&] { return !providers.themeChoiceProvider.peek().loading; }));
        return providers.themeChoiceProvider.peek().data.value_or(AppThemeChoice::system);
    }

    test::ScopedDataHome home;
};

} // namespace

namespace vovavev {
// Signing in is not built yet; this stands in for it.
struct AccessControllerProbe {
    static void enterAccount(AccessController& controller) { controller.setState(AccessMode::account); }
};
} // namespace vovavev

TEST_F(ProviderGraph, WhileSignedOutTheThemeIsTheSystemOneAndNoFileIsTouched) {
    Providers providers(options());
    EXPECT_EQ(providers.accessModeProvider.read(), AccessMode::gate);
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    EXPECT_FALSE(QFile::exists(localFile()));
    // The theme was already settled above, so this shows that the answer at the gate comes without
    // making the database.
    EXPECT_FALSE(providers.databaseProvider.isMade());
}

TEST_F(ProviderGraph, ThemeSelectionAppliesAtOnceAndIsStoredInTheOpenFile) {
    Providers providers(options());
    providers.accessModeProvider.useThisDevice();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);

    providers.themeChoiceProvider.select(AppThemeChoice::dark);
    // There is no wait after select(): the choice must show before the write to the file has
    // finished.
    EXPECT_EQ(providers.themeChoiceProvider.peek().data, AppThemeChoice::dark);
    EXPECT_FALSE(providers.themeChoiceProvider.peek().loading);
    // The write lands later. It is awaited before the mode changes, because the last check needs
    // dark to come back from the file.
    ASSERT_TRUE(waitUntil([&] {
        return providers
                   .onDatabase(providers.settingsRepositoryProvider,
                               [](SettingsRepository& s) { return s.read().theme; })
                   .result() == "dark";
    }));

    // Signed out the window follows the system even though the local file says dark; back on this
    // device the stored choice returns.
    providers.accessModeProvider.backToSignIn();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    providers.accessModeProvider.useThisDevice();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::dark);
}

TEST_F(ProviderGraph, TheDatabaseFollowsTheModeAndTheOldOneIsClosed) {
    Providers providers(options());
    providers.accessModeProvider.useThisDevice();
    AppDatabase* local = &providers.databaseProvider.read();
    EXPECT_EQ(local->filePath(), localFile());
    // Held only to compare addresses later; it is not dereferenced once the mode has changed.
    SettingsRepository* localSettings = &providers.settingsRepositoryProvider.read();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    // The mode changes below without waiting for this write. The light theme expected at the end
    // shows that the save still reaches the local file.
    providers.themeChoiceProvider.select(AppThemeChoice::light);

    int databaseChanges = 0;
    // Connected after the local database was made, so the count covers the mode change alone.
    QObject::connect(&providers.databaseProvider, &ProviderBase::changed, [&] { ++databaseChanges; });
    AccessControllerProbe::enterAccount(providers.accessModeProvider);
    EXPECT_EQ(databaseChanges, 1);
    EXPECT_FALSE(providers.databaseProvider.isMade())
        << "the local file is closed, the account one not yet open";
    // Each file has its own theme: the account file starts with the system one.
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    EXPECT_EQ(providers.databaseProvider.read().filePath(), accountFile());
    EXPECT_NE(&providers.settingsRepositoryProvider.read(), localSettings);

    providers.accessModeProvider.useThisDevice();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::light);
    EXPECT_EQ(providers.databaseProvider.read().filePath(), localFile());
}

TEST_F(ProviderGraph, AFailedSaveKeepsTheChosenThemeUntilTheNextRead) {
    Providers providers(options());
    providers.accessModeProvider.useThisDevice();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    // A file that cannot be opened any more: the worker's save fails.
    providers.databaseProvider.read().close();
    // The -wal and -shm files are SQLite's companions to a database in WAL mode. They go too, and
    // the path becomes free for the directory made next.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(localFile() + suffix);
    // A directory standing at the file's path cannot be opened as a database.
    ASSERT_TRUE(QDir().mkpath(localFile()));
    providers.themeChoiceProvider.select(AppThemeChoice::dark);
    // Gives the background save a chance to fail before the state is checked.
    test::settle(20);
    EXPECT_EQ(providers.themeChoiceProvider.peek().data, AppThemeChoice::dark);
    EXPECT_FALSE(providers.themeChoiceProvider.peek().hasError());

    // The next read finds the failure and, with the file back, what is stored.
    providers.themeChoiceProvider.invalidate();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    // The system theme comes with an error here, which tells it apart from a theme read
    // successfully.
    EXPECT_TRUE(providers.themeChoiceProvider.peek().hasError());
    ASSERT_TRUE(QDir().rmdir(localFile()));
    // With the directory gone the path can be opened again. Dark was never stored, so the result
    // is system once more, this time without an error.
    providers.themeChoiceProvider.invalidate();
    EXPECT_EQ(settledChoice(providers), AppThemeChoice::system);
    EXPECT_FALSE(providers.themeChoiceProvider.peek().hasError());
}
