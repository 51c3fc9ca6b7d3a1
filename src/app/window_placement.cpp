/*
 * Remembers where the window was and brings it back onto the screens present now. The place is
 * kept as one line of text in the settings: saveWindowPlacement() writes it, and
 * restoreWindowPlacement() parses it and fits it to the screens with placeOnScreens().
 * keepWindowPlacement() ties both together, restoring first and then leaving a PlacementKeeper on
 * the window to save later. The window's minimum size must be set before restoring, since the fit
 * uses it.
 */
#include "app/window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace vovavev {

namespace {

// The size of a first start, before the person has chosen one.
constexpr QSize defaultWindowSize(1100, 760);
// Far beyond any arrangement of screens; a larger number in the file is not one this program wrote.
constexpr int farthestCoordinate = 1'000'000;
const QString maximizedWord = QStringLiteral("maximized");

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // Two sides of 1,000,000 multiply to a million million, past 32 bits, so the product is taken
    // in qint64.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The start of a span of `length` inside [low, low + room): as near `wanted` as fits, or `low` when it
// cannot fit.
int fitSpan(int wanted, int length, int low, int room) {
    if (length >= room)
        return low;
    // A wanted 1500 with length 1100 in a room of 0 to 1920 becomes 820. The check above also
    // keeps clamp's upper bound from falling below its lower one, which would be undefined.
    return std::clamp(wanted, low, low + room - length);
}

QList<QRect> availableScreens() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// Saves the window's place when it closes, and when the program quits with the window still open.
class PlacementKeeper final : public QObject {
public:
    PlacementKeeper(QWidget& window, std::shared_ptr<QSettings> preferences)
        : QObject(&window), m_window(window), m_preferences(std::move(preferences)) {
        window.installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { save(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Close)
            save();
        return false;
    }

private:
    void save() {
        // A window closed earlier is hidden by the time of aboutToQuit, so the place saved at its
        // close stays.
        if (m_window.isVisible())
            saveWindowPlacement(m_window, *m_preferences);
    }

    QWidget& m_window;
    std::shared_ptr<QSettings> m_preferences;
};

} // namespace

QString windowPlacementText(const WindowPlacement& placement) {
    const QRect& g = placement.geometry;
    QString text = QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    if (placement.maximized)
        text += QLatin1Char(',') + maximizedWord;
    return text;
}

std::optional<WindowPlacement> parseWindowPlacement(const QString& text) {
    if (text.size() > 100)
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == maximizedWord))
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // toInt would take spaces around the number too.
        if (!ok || parts[i].trimmed() != parts[i] || numbers[i] < -farthestCoordinate ||
            numbers[i] > farthestCoordinate)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return WindowPlacement{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), parts.size() == 5};
}

QRect placeOnScreens(const QRect& wanted, const QList<QRect>& screens, const QRect& primary,
                     const QSize& minimum) {
    const QRect* home = nullptr;
    qint64 best = 0;
    if (!wanted.isEmpty()) {
        for (const QRect& screen : screens) {
            // Strictly greater, so equal shares keep the earlier screen, and a screen sharing
            // nothing is never chosen.
            if (const qint64 shared = overlap(wanted, screen); shared > best) {
                best = shared;
                home = &screen;
            }
        }
    }
    const QSize size = wanted.isEmpty() ? defaultWindowSize : wanted.size();
    const QRect& screen = home ? *home : primary;
    if (screen.isEmpty())
        return QRect(wanted.topLeft(), size.expandedTo(minimum));

    // The minimum is applied last and wins: on a screen 800 wide with a minimum of 900 the width
    // is 900, and fitSpan() then starts it at the screen's left edge.
    const int width = std::max(std::min(size.width(), screen.width()), minimum.width());
    const int height = std::max(std::min(size.height(), screen.height()), minimum.height());
    // No screen holds any part of the wanted place, so the window is centred: 1100 wide on a
    // primary spanning 0 to 1920 starts at 410.
    if (!home) {
        return QRect(
            fitSpan(screen.x() + (screen.width() - width) / 2, width, screen.x(), screen.width()),
            fitSpan(screen.y() + (screen.height() - height) / 2, height, screen.y(), screen.height()), width,
            height);
    }
    return QRect(fitSpan(wanted.x(), width, screen.x(), screen.width()),
                 fitSpan(wanted.y(), height, screen.y(), screen.height()), width, height);
}

void restoreWindowPlacement(QWidget& window, const QSettings& preferences) {
    // Missing or malformed text leads to an empty QRect below, which placeOnScreens() turns into
    // the default size, centred.
    const std::optional<WindowPlacement> saved =
        parseWindowPlacement(preferences.value(QLatin1String(windowGeometryKey)).toString());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect geometry =
        placeOnScreens(saved ? saved->geometry : QRect(), availableScreens(),
                       primary ? primary->availableGeometry() : QRect(), window.minimumSize());
    window.setGeometry(geometry);
    // Takes effect when the window is shown; un-maximising then returns to `geometry`.
    if (saved && saved->maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void saveWindowPlacement(const QWidget& window, QSettings& preferences) {
    const bool maximized = window.isMaximized() || window.isFullScreen();
    // While maximised, the window's own geometry is the enlarged one; the normal one is what
    // un-maximising must return to.
    QRect geometry = maximized ? window.normalGeometry() : window.geometry();
    if (geometry.isEmpty())
        geometry = window.geometry();
    preferences.setValue(QLatin1String(windowGeometryKey), windowPlacementText({geometry, maximized}));
    // Written out at once, as the program may be about to quit.
    preferences.sync();
}

void keepWindowPlacement(QWidget& window, std::shared_ptr<QSettings> preferences) {
    restoreWindowPlacement(window, *preferences);
    // Owned by the window; the move comes last because the restore still needs the pointer.
    new PlacementKeeper(window, std::move(preferences));
}

} // namespace vovavev
