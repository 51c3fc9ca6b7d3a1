// The automatic copies as the settings page shows them, and a failure shown once.
#include "features/settings/automatic_backups.h"
#include "shared/widgets/snack_bar.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;

namespace {

AutomaticBackups* automatic(AppFixture& app) {
    return automaticBackupsOf(&app.window());
}

TEST(AutomaticBackups, TheSectionShowsTheLastCopyAndTheSwitchTurnsThemOff) {
    AppFixture app;
    app.useThisDevice();
    app.go("/more/settings");
    ASSERT_TRUE(automatic(app));
    automatic(app)->run(AutomaticBackupMoment::start);
    ASSERT_TRUE(app.waitFor([&] { return app.text("backup-auto-last").contains("Последняя: "); }))
        << app.text("backup-auto-last").toStdString();
    EXPECT_TRUE(
        QDir(app.home().appDataDir() + "/backups").entryList().contains("vovavev-auto-2024-03-09.json.gz"));

    // Off by the keyboard: the choice is kept in the preferences, and no copy is made while it is off.
    auto* toggle = app.get<QCheckBox>("backup-auto-switch");
    EXPECT_TRUE(toggle->isChecked());
    toggle->setFocus();
    app.key(Qt::Key_Space);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(app.text("backup-auto-last"), "Выключены.");
    EXPECT_FALSE(app.providers().preferences()->value("auto_backups", true).toBool());
    QFile::remove(app.home().appDataDir() + "/backups/vovavev-auto-2024-03-09.json.gz");
    automatic(app)->run(AutomaticBackupMoment::close);
    app.settle();
    EXPECT_FALSE(
        QDir(app.home().appDataDir() + "/backups").entryList().contains("vovavev-auto-2024-03-09.json.gz"));
}

TEST(AutomaticBackups, AFailureIsShownOnceWithTheFolderAndTheCause) {
    AppFixture app;
    // A plain file where the folder of copies should be.
    QDir().mkpath(app.home().appDataDir());
    QFile blocker(app.home().appDataDir() + "/backups");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app.useThisDevice();
    automatic(app)->run(AutomaticBackupMoment::start);
    const QString expected =
        QStringLiteral("Автоматическая копия не сохранена в папку «%1»: папку нельзя создать")
            .arg(QDir::toNativeSeparators(app.home().appDataDir() + "/backups"));
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage() == expected; }))
        << app.lastSnackMessage().toStdString();

    // The program goes on; a second failure says nothing more.
    app.go("/transactions");
    showSnackBar(app.currentPage(), "другое сообщение");
    automatic(app)->run(AutomaticBackupMoment::close);
    app.settle();
    EXPECT_EQ(app.lastSnackMessage(), "другое сообщение");
    EXPECT_EQ(app.location(), "/transactions");
}

} // namespace
