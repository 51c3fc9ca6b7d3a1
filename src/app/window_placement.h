#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QSettings;
class QWidget;

namespace vovavev {

// The window's place between runs: its normal (not maximised) geometry and whether it was maximised.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// The preferences key, and its text "x,y,width,height" with ",maximized" after it when it was.
inline constexpr const char* windowGeometryKey = "window_geometry";
QString windowPlacementText(const WindowPlacement& placement);
// None for a text this program did not write (hand-edited, cut short, absurd numbers).
std::optional<WindowPlacement> parseWindowPlacement(const QString& text);

// Where a window wanting `wanted` goes among the screens there are now (their available areas): on the
// screen it overlaps most, shrunk to that screen and moved wholly onto it; centred on the primary screen
// when it overlaps none (a screen since unplugged) or when `wanted` is empty. Never smaller than
// `minimum`.
QRect placeOnScreens(const QRect& wanted, const QList<QRect>& screens, const QRect& primary,
                     const QSize& minimum);

// Puts the window, not yet shown, where the preferences say it was (clamped to today's screens; the
// default size centred on the primary screen the first time), and keeps its place there when it closes.
void keepWindowPlacement(QWidget& window, std::shared_ptr<QSettings> preferences);

// The two halves of keepWindowPlacement.
void restoreWindowPlacement(QWidget& window, const QSettings& preferences);
void saveWindowPlacement(const QWidget& window, QSettings& preferences);

} // namespace vovavev
