#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace vovavev {

// Colours on the CIELAB scale: L* (0..100) is perceived lightness, so "tone 40" means the same
// lightness whatever the hue. Tonal palettes keep hue and chroma and vary only the tone.
struct LabColor {
    double l = 0;
    double a = 0;
    double b = 0;
    double chroma() const;
    double hue() const; // degrees, 0..360
};

LabColor labFromColor(const QColor& color);
// The nearest displayable colour: chroma is reduced (hue and lightness kept) until it fits sRGB.
QColor colorFromLch(double lightness, double chroma, double hue);
// base moved towards over by amount (0..1): the colour of a state layer laid over a surface.
QColor blend(const QColor& base, const QColor& over, float amount);
// WCAG contrast ratio of two colours (1..21).
double contrastRatio(const QColor& first, const QColor& second);

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette fromColor(const QColor& color);
    QColor tone(int tone) const; // 0 is black, 100 white
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

enum class Brightness { light, dark };

enum class ColorRole {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    tertiaryContainer,
    onTertiaryContainer,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    surface,
    onSurface,
    onSurfaceVariant,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    outline,
    outlineVariant,
    inverseSurface,
    onInverseSurface,
    inversePrimary,
    scrim,
};

struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor scrim;

    QColor color(ColorRole role) const;
    bool operator==(const ColorScheme&) const = default;
};

inline const QColor seedColor{0x0F, 0x6E, 0x56};

ColorScheme colorSchemeFromSeed(const QColor& seed, Brightness brightness);

enum class TextStyle {
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge
};

struct TextStyleSpec {
    int size = 16;       // logical pixels
    int weight = 400;    // 100..900
    double height = 1.4; // line height as a multiple of the size
    bool muted = false;  // on-surface-variant instead of on-surface
};

TextStyleSpec textStyleSpec(TextStyle style);
// The name used by the style sheet ("titleLarge"), set on labels as the "textStyle" property.
QString textStyleName(TextStyle style);

// Sizes of the frame that carry meaning beyond a single widget.
namespace metrics {
inline constexpr int iconSize = 28;
inline constexpr int titleBarHeight = 64;
inline constexpr int sectionBarHeight = 84;
inline constexpr int narrowBarHeight = 64;
inline constexpr int cardRadius = 20;
inline constexpr int pageMaxWidth = 720;
inline constexpr int wideThreshold = 840;
inline constexpr int blockSpacing = 28;
} // namespace metrics

struct AppTheme {
    Brightness brightness = Brightness::light;
    ColorScheme scheme;
    QPalette palette;
    QString styleSheet;
};

AppTheme buildTheme(Brightness brightness);
AppTheme buildLightTheme();
AppTheme buildDarkTheme();

} // namespace vovavev
