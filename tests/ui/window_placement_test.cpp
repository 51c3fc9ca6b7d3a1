/*
 * Checks how a window's place is clamped to the available screens, turned into text and back, and
 * kept across restarts. The first two tests call the placement and text functions directly with
 * fixed rectangles and strings. The fixture tests use real widgets and a settings file in a
 * temporary directory: one window is placed, closed and destroyed, then a second one reads the
 * same file as the next start would. They need a running QGuiApplication with a primary screen.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace vovavev {
namespace {

// Two screens side by side, the primary on the left, as their available areas (without panels).
const QRect leftScreen(0, 0, 1920, 1040);
// Starts at x 1920, where the left screen ends, and reaches to x 3200. A window 1100 wide that
// hangs off the right edge therefore ends up at 3200 - 1100 = 2100.
const QRect rightScreen(1920, 0, 1280, 1024);
const QSize minimum(520, 520);

// Centring is on the primary: 1100x760 on 1920x1040 gives (1920 - 1100) / 2 = 410 and (1040 - 760)
// / 2 = 140. The larger overlap picks the screen: at x 1800 a width of 1100 has 120 pixels on the
// left and 980 on the right, so it moves to 1920. The minimum size wins over a smaller screen, so
// 520x520 overhangs 400x300 from its top left corner.
TEST(WindowPlacement, ClampsToTheScreensThereAreNow) {
    struct Case {
        const char* name;
        // A null rectangle stands for nothing saved.
        QRect wanted;
        QList<QRect> screens;
        QRect expected;
    };
    const QList<QRect> both{leftScreen, rightScreen};
    const Case cases[] = {
        {"fits where it was", QRect(100, 80, 1100, 760), both, QRect(100, 80, 1100, 760)},
        {"on the second screen", QRect(2000, 50, 900, 700), both, QRect(2000, 50, 900, 700)},
        {"off every screen comes to the primary, centred", QRect(9000, 9000, 1100, 760), both,
         QRect(410, 140, 1100, 760)},
        {"its screen unplugged", QRect(2000, 50, 900, 700), {leftScreen}, QRect(510, 170, 900, 700)},
        {"hanging off the right edge moves in", QRect(2900, 100, 1100, 760), both,
         QRect(2100, 100, 1100, 760)},
        {"above the top moves down", QRect(100, -500, 1100, 760), both, QRect(100, 0, 1100, 760)},
        {"mostly on the right screen goes there", QRect(1800, 100, 1100, 760), both,
         QRect(1920, 100, 1100, 760)},
        {"larger than its screen shrinks to it", QRect(-50, -50, 3000, 2000), both, QRect(0, 0, 1920, 1040)},
        {"smaller than the smallest window grows", QRect(300, 300, 200, 100), both,
         QRect(300, 300, 520, 520)},
        {"nothing saved: the first size, centred", QRect(), both, QRect(410, 140, 1100, 760)},
        {"a screen smaller than the window",
         QRect(10, 10, 800, 600),
         {QRect(0, 0, 400, 300)},
         QRect(0, 0, 520, 520)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeOnScreens(c.wanted, c.screens, leftScreen, minimum), c.expected) << c.name;
}

TEST(WindowPlacement, ReadsOnlyTextItWrote) {
    // A negative x is valid, as a screen can lie to the left of the primary.
    const WindowPlacement normal{QRect(-1280, 20, 1100, 760), false};
    const WindowPlacement maximized{QRect(10, 20, 800, 600), true};
    EXPECT_EQ(parseWindowPlacement(windowPlacementText(normal)), normal);
    EXPECT_EQ(parseWindowPlacement(windowPlacementText(maximized)), maximized);
    EXPECT_EQ(windowPlacementText(maximized), "10,20,800,600,maximized");

    // One wrong part rejects the whole text: a missing or extra field, a zero or negative size, a
    // huge coordinate, a fraction, another spelling of the flag or a trailing newline.
    for (const char* bad :
         {"", "abc", "1,2,3", "1,2,3,4,5", "1,2,3,4,maximised", "1,2,0,600", "1,2,800,-5",
          "1,2,800,600,maximized,maximized", "99999999,0,800,600", "1.5,2,800,600", "1,2,800,600\n"})
        EXPECT_EQ(parseWindowPlacement(QString::fromLatin1(bad)), std::nullopt) << bad;
}

class WindowPlacementKept : public ::testing::Test {
protected:
    // Each call makes a new QSettings on the same path, so a check reads what was stored and not
    // the state of the window's own object.
    std::shared_ptr<QSettings> openFile() {
        return std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("vovavev.conf")),
                                           QSettings::IniFormat);
    }
    static std::unique_ptr<QWidget> makeWindow() {
        auto window = std::make_unique<QWidget>();
        window->setMinimumSize(200, 150);
        return window;
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // GoogleTest builds a new fixture for each test, so no place leaks from one test into another.
    QTemporaryDir m_dir;
};

TEST_F(WindowPlacementKept, ComesBackWhereItWasClosed) {
    {
        auto window = makeWindow();
        keepWindowPlacement(*window, openFile());
        // The first start: the first size, cut to the screen, centred on it.
        EXPECT_EQ(window->geometry().center(), screen().center());
        window->show();
        window->setGeometry(30, 40, 400, 300);
        window->close();
    }
    // The first window is gone by now, so the place must have been stored by the end of its block.
    EXPECT_EQ(openFile()->value(windowGeometryKey).toString(), "30,40,400,300");

    auto again = makeWindow();
    keepWindowPlacement(*again, openFile());
    again->show();
    EXPECT_EQ(again->geometry(), QRect(30, 40, 400, 300));
    EXPECT_FALSE(again->isMaximized());
}

TEST_F(WindowPlacementKept, MaximisedComesBackMaximisedWithItsNormalPlace) {
    {
        auto window = makeWindow();
        keepWindowPlacement(*window, openFile());
        window->show();
        window->setGeometry(30, 40, 400, 300);
        // Maximizing comes after the normal geometry is set, so the stored numbers must still be
        // 30,40,400,300 and not the maximized size.
        window->showMaximized();
        window->close();
    }
    EXPECT_EQ(openFile()->value(windowGeometryKey).toString(), "30,40,400,300,maximized");

    auto again = makeWindow();
    keepWindowPlacement(*again, openFile());
    again->show();
    EXPECT_TRUE(again->isMaximized());
    // Leaving the maximized state shows that the normal place was restored along with the flag.
    again->showNormal();
    EXPECT_EQ(again->geometry(), QRect(30, 40, 400, 300));
}

TEST_F(WindowPlacementKept, APlaceOffTheScreensOrUnreadableStartsOnThePrimary) {
    for (const char* stored : {"9000,9000,400,300", "-9000,20,400,300", "not a place"}) {
        openFile()->setValue(windowGeometryKey, QString::fromLatin1(stored));
        auto window = makeWindow();
        keepWindowPlacement(*window, openFile());
        EXPECT_TRUE(screen().contains(window->geometry())) << stored;
        // Containment alone would also accept a window pushed to the nearest edge; the equal
        // centres rule that out.
        EXPECT_EQ(window->geometry().center(), screen().center()) << stored;
    }
}

} // namespace
} // namespace vovavev
