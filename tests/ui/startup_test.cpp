#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString sourceFile(const QString& path) {
    QFile file(QStringLiteral(VOVAVEV_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A Wayland compositor finds the window's icon and name through the desktop file the window names: it must
// be the entry the package installs, and the one the metainfo launches.
TEST(Startup, TheWindowNamesTheInstalledDesktopEntry) {
    const QString id = QGuiApplication::desktopFileName();
    ASSERT_FALSE(id.isEmpty());
    const QString entry = sourceFile(QStringLiteral("packaging/%1.desktop").arg(id));
    ASSERT_FALSE(entry.isEmpty()) << id.toStdString();
    EXPECT_TRUE(
        entry.contains(QRegularExpression(QStringLiteral("^Icon=%1$").arg(QRegularExpression::escape(id)),
                                          QRegularExpression::MultilineOption)));
    EXPECT_TRUE(
        sourceFile(QStringLiteral("packaging/%1.metainfo.xml").arg(id))
            .contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(id)));
}
