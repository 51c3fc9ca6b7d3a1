/*
 * Runs the saving and opening of backups from the settings page, with the user's choice of files
 * played by a fake. The fixture puts the fake in place before the page is opened; a test then sets
 * what the fake will answer, clicks a button and goes through the dialogs. The outcome is read
 * from the snack bar message, from the files left in the fake's folder and from dumps of the
 * database taken before and after. Backups to be opened come from a second, temporary database, so
 * their records and theme differ from the application's own. The last test checks the message
 * texts without any window.
 */
#include "data/automatic_backups.h"
#include "data/backup_codec.h"
#include "data/backup_files.h"
#include "data/backup_fixture.h"
#include "data/backup_repository.h"
#include "features/settings/backup_dialogs.h"
#include "features/settings/backup_section.h"
#include "shared/widgets/snack_bar.h"
#include "support/scoped_time_zone.h"
#include "ui/support/app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;

namespace {

// The files the user would choose: a text to be read (none = the user cancels), and a fresh folder to
// save into under the suggested name.
class FakeBackupFiles final : public BackupFiles {
public:
    std::optional<QByteArray> toRead;
    // A file on disk to be chosen instead, read from there the way the system dialog's choice is.
    std::optional<QString> toChoose;
    // Takes precedence over toRead in read(), and stays in force until a test resets it.
    std::exception_ptr readError;
    // Makes the save dialog answer with no path, as when the user cancels it.
    bool cancelWrite = false;
    int reads = 0;
    QStringList suggestedNames;
    // The folder is removed together with the fake, so saved files have to be read while the
    // fixture is alive.
    QTemporaryDir saveDir;

    // The answer is ready at once, and an error travels inside the future, so the page meets it
    // where it takes the result and not at the call.
    QFuture<std::optional<QByteArray>> read(QWidget*) override {
        ++reads;
        if (readError)
            return failed<std::optional<QByteArray>>(readError);
        return QtFuture::makeReadyFuture(toRead);
    }
    // With no path set, the base class handles the choice. With one, only the path is filled in,
    // so the bytes have to come from disk and a missing file fails in the real reading code.
    QFuture<std::optional<ChosenBackupFile>> choose(QWidget* parent) override {
        if (!toChoose)
            return BackupFiles::choose(parent);
        ++reads;
        return QtFuture::makeReadyFuture(std::optional<ChosenBackupFile>(ChosenBackupFile{*toChoose, {}}));
    }
    // Hands out a path and writes nothing: the file appears there only if the code under test
    // saves it. The name is recorded even when the choice is then cancelled.
    QFuture<std::optional<QString>> chooseSavePath(QWidget*, const QString& suggestedName) override {
        suggestedNames.append(suggestedName);
        if (cancelWrite)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return QtFuture::makeReadyFuture(std::optional<QString>(saveDir.filePath(suggestedName)));
    }
    // What was saved, file by file.
    QList<QByteArray> written() const {
        // Sorted by name. A file that cannot be read gives an empty entry, so the count still
        // equals the number of files.
        QList<QByteArray> texts;
        for (const QFileInfo& file : QDir(saveDir.path()).entryInfoList(QDir::Files, QDir::Name)) {
            QFile read(file.filePath());
            texts.append(read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray());
        }
        return texts;
    }

private:
    // Builds a future that has already failed. The exception has to be reported before the finish,
    // and without the finish anyone waiting for the result would wait forever.
    template <typename T> static QFuture<T> failed(const std::exception_ptr& error) {
        QFutureInterface<T> state;
        state.reportStarted();
        state.reportException(error);
        state.reportFinished();
        return state.future();
    }
};

// A backup made elsewhere: every table filled, theme "dark", exported 2024-05-01 10:20:30 UTC.
QByteArray foreignBackup(const std::optional<QString>& phrase = std::nullopt) {
    test::TempDatabase other;
    test::fillEveryTable(other.db());
    // The 1000 appears in a sealed file as its "iterations" value, and a test below replaces that
    // very text, so the two numbers have to change together.
    BackupRepository repository(other.db(), BackupCodec(1000));
    return phrase ? repository.exportClosed(*phrase) : repository.exportOpen();
}

class BackupSectionTest : public ::testing::Test {
protected:
    AppFixture app;
    // Shared with the provider's factory, so what a test sets here is what the page is given, and
    // what the page does can be read back here.
    std::shared_ptr<FakeBackupFiles> files = std::make_shared<FakeBackupFiles>();

    // The order matters: the factory is replaced and the provider invalidated before the settings
    // page is opened, so the page does not get hold of the real dialogs.
    void SetUp() override {
        app.providers().backupFilesProvider.setFactory([files = files] { return files; });
        app.providers().backupFilesProvider.invalidate();
        app.useThisDevice();
        app.go("/more/settings");
    }

    // Returns at once if an earlier message is still kept, so a test with several steps has to
    // clear the snack bar with an empty message before the next one. If nothing comes in time the
    // result is empty.
    QString waitForMessage() {
        app.waitFor([&] { return !app.lastSnackMessage().isEmpty(); });
        return app.lastSnackMessage();
    }
    // The flow is over: both buttons are back.
    bool idle() {
        return app.waitFor([&] {
            return app.get<QPushButton>("save-backup")->isEnabled() &&
                   app.get<QPushButton>("open-backup")->isEnabled();
        });
    }
    bool dialogShown(const char* key) { return app.isShown(key); }
    // The dump is made through the database's own run(), and result() blocks until it is done.
    // Comparing two dumps shows whether a flow changed any of the dumped data.
    std::string databaseDump() {
        AppDatabase& db = app.providers().databaseProvider.read();
        return db.run([&db] { return test::tableDump(db); }).result();
    }
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with the
    // failure recorded.
    void typePhrase(const QString& phrase) {
        ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-phrase"); }));
        app.type("backup-phrase", phrase);
    }
    // The bytes have to be in place before the click, because the click starts the reading.
    void openFile(const QByteArray& text) {
        files->toRead = text;
        app.click("open-backup");
    }
};

} // namespace

TEST_F(BackupSectionTest, SavesAnOpenFileUnderTheDaysName) {
    EXPECT_TRUE(app.isShown("backup-section"));
    app.click("save-backup");
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-kind-dialog"); }));
    app.click("backup-open-file");
    EXPECT_EQ(waitForMessage(), "Копия сохранена");
    EXPECT_TRUE(idle());
    ASSERT_EQ(files->written().size(), 1);
    EXPECT_EQ(files->suggestedNames, QStringList{"vovavev-2024-03-09.json"});
    // Opened without a phrase, which proves that the file is not sealed. Its one account is the
    // cash account a new database starts with.
    const BackupDocument saved = BackupCodec().open(files->written().first());
    ASSERT_EQ(saved.accounts.size(), 1u);
    EXPECT_EQ(saved.accounts[0]["name"], "Наличные");
}

TEST_F(BackupSectionTest, SavesASealedFileBehindTheWaitingDialogOnlyWithAPhrase) {
    app.click("save-backup");
    app.click("backup-closed-file");
    // Types nothing, but waits until the phrase dialog is there.
    typePhrase(QString());
    auto* confirm = app.get<QPushButton>("backup-phrase-confirm");
    EXPECT_FALSE(confirm->isEnabled());
    // Return must not get round the disabled button: the dialog stays open with an empty phrase.
    app.key(Qt::Key_Return);
    EXPECT_TRUE(dialogShown("backup-phrase-dialog"));

    app.type("backup-phrase", "тайна");
    EXPECT_EQ(app.get<QLineEdit>("backup-phrase")->displayText(), "•••••");
    EXPECT_FALSE(confirm->isEnabled()) << "sealing waits for the phrase typed again";
    // Return in the first field goes on to the second; a typo there is refused and said.
    app.key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), app.get<QLineEdit>("backup-phrase-repeat"));
    // The last letter is a Latin "a", which looks just like the Cyrillic one, so the two phrases
    // differ only in their characters.
    app.type("backup-phrase-repeat", "тайнa");
    EXPECT_EQ(app.get<QLineEdit>("backup-phrase-repeat")->displayText(), "•••••");
    // Any text in the second field turns the button on. Whether the phrases match is decided on
    // confirming, and both Return and a click have to refuse the typo.
    EXPECT_TRUE(confirm->isEnabled());
    app.key(Qt::Key_Return);
    EXPECT_TRUE(dialogShown("backup-phrase-dialog"));
    EXPECT_TRUE(app.showsText("Пароли не совпадают"));
    app.click(confirm);
    EXPECT_TRUE(dialogShown("backup-phrase-dialog"));
    EXPECT_TRUE(files->written().isEmpty());

    app.get<QLineEdit>("backup-phrase-repeat")->clear();
    app.type("backup-phrase-repeat", "тайна");
    // The error goes away once the field is typed anew, before the next attempt to confirm.
    EXPECT_FALSE(app.showsText("Пароли не совпадают"));
    EXPECT_EQ(confirm->text(), "Сохранить");
    // Nothing is waited for between this click and the lookup below: the dialog has to exist by
    // the time click() returns.
    confirm->click();
    // Shown at once, before the key derivation (which runs elsewhere) is done.
    auto* waiting = app.find<WaitingDialog>("backup-waiting-dialog");
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(app.text("backup-waiting-text"), "Сохраняем копию");
    EXPECT_EQ(waitForMessage(), "Копия сохранена");
    EXPECT_TRUE(app.waitFor([&] { return !dialogShown("backup-waiting-dialog"); }));
    ASSERT_EQ(files->written().size(), 1);
    // The root can be read without the phrase and tells that the file is sealed; the next line
    // shows that the phrase opens it.
    EXPECT_TRUE(BackupCodec().readRoot(files->written().first()).encrypted);
    EXPECT_EQ(BackupCodec().open(files->written().first(), QStringLiteral("тайна")).accounts.size(), 1u);
}

// Whichever way the dialogs of a flow end, the keyboard is back on the button that started it, not on
// whatever Qt moved it to while the buttons were off.
TEST_F(BackupSectionTest, TheKeyboardGoesBackToTheButtonThatStartedTheFlow) {
    // Each entry holds a name for the trace, the button that starts the flow, and the steps that
    // end it once its first dialog is open.
    const std::vector<std::tuple<const char*, const char*, std::function<void()>>> flows = {
        {"saved", "save-backup", [&] { app.click("backup-open-file"); }},
        {"kind dismissed", "save-backup", [&] { app.key(Qt::Key_Escape); }},
        {"sealed", "save-backup",
         [&] {
             app.click("backup-closed-file");
             typePhrase(QStringLiteral("фраза"));
             app.type("backup-phrase-repeat", QStringLiteral("фраза"));
             // Return in the second field confirms, whereas in the first it would only move the
             // focus on.
             app.key(Qt::Key_Return);
         }},
        {"preview dismissed", "open-backup",
         [&] {
             ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-preview-dialog"); }));
             app.key(Qt::Key_Escape);
         }},
    };
    for (const auto& [flow, key, finish] : flows) {
        SCOPED_TRACE(flow);
        const QString button = key;
        if (button == "open-backup")
            files->toRead = foreignBackup();
        app.click(button);
        if (button == "save-backup") {
            ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-kind-dialog"); }));
        }
        finish();
        ASSERT_TRUE(idle());
        // A disabled widget cannot hold the focus in Qt, so the focus has to be given back after
        // the buttons are on again; hence a wait of its own after idle().
        EXPECT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find(button); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("nothing"));
    }
}

TEST_F(BackupSectionTest, CancellingAnyStepEndsTheFlowWithoutAMessage) {
    // The file dialog comes last on purpose of order: cancelWrite stays set afterwards, and any
    // later save in this test would be cancelled by it.
    const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
        {"the kind", [&] { app.key(Qt::Key_Escape); }},
        {"the phrase",
         [&] {
             app.click("backup-closed-file");
             app.click("backup-phrase-cancel");
         }},
        {"the file dialog",
         [&] {
             files->cancelWrite = true;
             app.click("backup-open-file");
         }},
    };
    for (const auto& [step, cancel] : cancels) {
        app.click("save-backup");
        ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-kind-dialog"); })) << step;
        cancel();
        EXPECT_TRUE(idle()) << step;
        // The buttons may be back before a late message would appear, so the events are let
        // through before the message is checked.
        app.settle();
        EXPECT_EQ(app.lastSnackMessage(), "") << step;
    }

    // No bytes stand for a user who closes the file dialog without choosing.
    files->toRead.reset();
    app.click("open-backup");
    EXPECT_TRUE(idle());
    openFile(foreignBackup(QStringLiteral("фраза")));
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-phrase-dialog"); }));
    app.click("backup-phrase-cancel");
    EXPECT_TRUE(idle());
    openFile(foreignBackup());
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-preview-dialog"); }));
    // Taken while the preview is open, so the comparison after Escape shows that looking at a
    // backup and dismissing it writes nothing.
    const std::string before = databaseDump();
    app.key(Qt::Key_Escape);
    EXPECT_TRUE(idle());
    app.settle();
    EXPECT_EQ(app.lastSnackMessage(), "");
    EXPECT_EQ(databaseDump(), before);
}

TEST_F(BackupSectionTest, FilesThatCannotBeOpenedSayWhyAndChangeNothing) {
    const std::string before = databaseDump();
    const QByteArray sealed = foreignBackup(QStringLiteral("фраза"));
    QByteArray newer = foreignBackup();
    // Works on the exact text of the exported JSON. replace() leaves the bytes as they are when
    // the text is not found, so a change of spacing in the export would turn this into a valid
    // backup and fail the case.
    newer.replace("\"version\": 1", "\"version\": 2");
    QByteArray strange = sealed;
    // The iteration count stands in plain text outside the sealed part, so it can be changed
    // without the phrase. A count of 0 has to be refused before the phrase is asked for.
    strange.replace("\"iterations\": 1000", "\"iterations\": 0");
    const std::vector<std::tuple<const char*, QByteArray, QString>> cases = {
        {"not JSON", "hello", "Этот файл не является копией Vovavev"},
        {"JSON of another kind", R"({"format": "other"})", "Этот файл не является копией Vovavev"},
        {"newer", newer, "Эта копия сделана более новой версией приложения"},
        {"a key derivation of another version", strange, "Эта копия сделана более новой версией приложения"},
    };
    for (const auto& [name, text, message] : cases) {
        // Without this, waitForMessage() would return the message of the case before.
        app.window().snackBar().showMessage(QString());
        openFile(text);
        EXPECT_EQ(waitForMessage(), message) << name;
        EXPECT_TRUE(idle()) << name;
        // No phrase is asked for a file that cannot be opened anyway.
        EXPECT_FALSE(dialogShown("backup-phrase-dialog")) << name;
    }

    app.window().snackBar().showMessage(QString());
    openFile(sealed);
    typePhrase(QStringLiteral("не та"));
    // When opening there is one field, so Return confirms straight from it.
    app.key(Qt::Key_Return);
    EXPECT_EQ(waitForMessage(), "Не удалось открыть копию. Проверьте парольную фразу");
    EXPECT_TRUE(idle());

    app.window().snackBar().showMessage(QString());
    // The bytes of the sealed file are still set in the fake, but the error takes precedence over
    // them.
    files->readError =
        std::make_exception_ptr(BackupFileError(QStringLiteral("Не удалось прочитать файл «x»: нет")));
    app.click("open-backup");
    EXPECT_EQ(waitForMessage(), "Не удалось прочитать файл «x»: нет");
    // One comparison at the end covers all the refused files above, the wrong phrase and the
    // failed reading.
    EXPECT_EQ(databaseDump(), before);
}

TEST_F(BackupSectionTest, MergingAddsTheNewRecordsAndReplacingSwitchesToTheBackupsThemeAfterASafetyCopy) {
    // The preview shows local time: the export at 10:20 UTC reads 13:20 in Moscow, three hours
    // ahead. The zone is fixed here so the text does not depend on the machine.
    const test::ScopedTimeZone moscow("Europe/Moscow");
    openFile(foreignBackup(QStringLiteral("фраза")));
    typePhrase(QStringLiteral("фраза"));
    EXPECT_EQ(app.find("backup-phrase-repeat"), nullptr) << "opening asks for the phrase once";
    app.click("backup-phrase-confirm");
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-preview-dialog"); }));
    EXPECT_EQ(app.text("backup-preview-text"), "Счетов: 3. Операций: 3. Выгружена 01.05.2024, 13:20.");
    app.click("backup-merge");
    EXPECT_EQ(waitForMessage(), "Новые записи добавлены");
    EXPECT_TRUE(idle());
    // The lists are read again; the theme of a merge stays.
    const auto& accounts = app.providers().accountListProvider("2024-03-09");
    // The backup's seeded cash account is this one's.
    EXPECT_TRUE(app.waitFor([&] { return accounts.peek().data && accounts.peek().data->size() == 3; }));
    // The backup carries the dark theme, so a light window shows that merging left the settings
    // alone.
    EXPECT_EQ(app.window().brightness(), Brightness::light);
    // A merge makes no safety copy; the folder appears only with the replace below.
    EXPECT_FALSE(QDir(app.home().appDataDir() + "/backups").exists());

    // Remembered before the replace, because the number of accounts is 3 both before and after it:
    // only a changed id proves that the list was read again.
    const QString ownCash = accounts.peek().data->front().account.id;

    app.window().snackBar().showMessage(QString());
    openFile(foreignBackup());
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-preview-dialog"); }));
    app.click("backup-replace");
    EXPECT_EQ(waitForMessage(), "Данные заменены");
    EXPECT_TRUE(app.waitFor([&] { return app.window().brightness() == Brightness::dark; }));
    // Read again: the cash account is now the backup's own.
    EXPECT_TRUE(app.waitFor([&] {
        return accounts.peek().data && accounts.peek().data->size() == 3 &&
               accounts.peek().data->front().account.id != ownCash;
    }));

    // What was there before the replace is in the safety folder.
    const QDir safety(app.home().appDataDir() + "/backups");
    const QStringList copies = safety.entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(safety.filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const BackupDocument before = BackupCodec().open(copy.readAll());
    // The copy holds the state after the merge, one own account and three from the backup with the
    // cash account shared, which makes 3. The theme is still the application's own.
    EXPECT_EQ(before.accounts.size(), 3u);
    EXPECT_EQ(before.settings.theme, "system");
}

TEST_F(BackupSectionTest, ACompressedDailyCopyOnDiskOpensAndReplacesEverything) {
    test::TempDatabase other;
    test::fillEveryTable(other.db());
    // Written from the second database, so the file on disk holds the filled tables and not the
    // application's data.
    const std::optional<QString> daily =
        writeAutomaticBackup(other.db(), QDate(2024, 3, 9), AutomaticBackupMoment::start);
    ASSERT_TRUE(daily);
    ASSERT_TRUE(daily->endsWith(".json.gz"));
    // Chosen by path instead of handed over as bytes, so the reading from disk and the unpacking
    // are part of the test.
    files->toChoose = *daily;

    app.click("open-backup");
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-preview-dialog"); }));
    // Only the start is compared, since the time of this export is not fixed by the test.
    EXPECT_TRUE(app.text("backup-preview-text").startsWith("Счетов: 3. Операций: 3. Выгружена "))
        << app.text("backup-preview-text").toStdString();
    app.click("backup-replace");
    EXPECT_EQ(waitForMessage(), "Данные заменены");
    EXPECT_TRUE(idle());
    EXPECT_TRUE(app.waitFor([&] { return app.window().brightness() == Brightness::dark; }));
    const auto& accounts = app.providers().accountListProvider("2024-03-09");
    EXPECT_TRUE(app.waitFor([&] { return accounts.peek().data && accounts.peek().data->size() == 3; }));
    // The one file is the safety copy made by the replace.
    EXPECT_EQ(QDir(app.home().appDataDir() + "/backups").entryList(QDir::Files).size(), 1);

    // A daily copy that went missing after it was chosen says which file could not be read.
    app.window().snackBar().showMessage(QString());
    // The path leads to no file, so the error comes from the reading itself and not from
    // readError.
    files->toChoose = *daily + ".missing";
    app.click("open-backup");
    const QString message = waitForMessage();
    EXPECT_TRUE(message.startsWith("Не удалось прочитать файл «")) << message.toStdString();
    EXPECT_TRUE(idle());
}

TEST_F(BackupSectionTest, AReplaceWithoutASafetyCopyDoesNotStart) {
    // A file where the safety folder should be.
    QDir().mkpath(app.home().appDataDir());
    // Opening for writing creates an empty file of that name, and a folder cannot be made where a
    // file stands.
    QFile blocker(app.home().appDataDir() + "/backups");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Dumped before the flow, to be compared once the replace has been refused. The safety copy
    // comes first, so its failure has to leave both the data and the theme as they were.
    const std::string before = databaseDump();

    openFile(foreignBackup());
    ASSERT_TRUE(app.waitFor([&] { return dialogShown("backup-preview-dialog"); }));
    app.click("backup-replace");
    const QString message = waitForMessage();
    EXPECT_TRUE(message.startsWith("Не удалось сохранить текущие данные в папку «")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("Ничего не изменено.")) << message.toStdString();
    EXPECT_TRUE(idle());
    EXPECT_EQ(databaseDump(), before);
    EXPECT_EQ(app.window().brightness(), Brightness::light);
}

TEST(BackupMessages, EveryFailureHasItsText) {
    // The detail "UNIQUE" is not passed on to the user; a rejected backup gets the same general
    // text as an unknown error such as the one below.
    EXPECT_EQ(backupFlowMessage(std::make_exception_ptr(BackupException(BackupFailure::rejected, "UNIQUE"))),
              "Не удалось открыть копию");
    EXPECT_EQ(backupFlowMessage(std::make_exception_ptr(std::runtime_error("disk"))),
              "Не удалось открыть копию");
    // A restore that met a full disk says so, and where.
    EXPECT_EQ(backupFlowMessage(std::make_exception_ptr(
                  BackupStorageError(QStringLiteral("на диске нет места (папка данных /home/u/vovavev)")))),
              "Не удалось открыть копию: на диске нет места (папка данных /home/u/vovavev)");
    // The time is given as local, so the expected text is the same in any zone. Hours and days are
    // padded to two digits: 9:05 on 1 May reads "01.05.2024, 09:05".
    EXPECT_EQ(backupPreviewText({1, 0, QDateTime(QDate(2024, 5, 1), QTime(9, 5), Qt::LocalTime)}),
              "Счетов: 1. Операций: 0. Выгружена 01.05.2024, 09:05.");
}
