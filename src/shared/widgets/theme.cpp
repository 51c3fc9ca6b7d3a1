/*
 * Turns one seed colour and a brightness into a set of colour roles, a QPalette and a style sheet.
 * Colours are worked out in CIE Lab, where lightness can be set apart from hue and chroma, then
 * converted back to sRGB with the chroma cut where sRGB cannot hold it. buildTheme runs the path
 * in order: colorSchemeFromSeed first, then paletteFor and styleSheetFor, which both read the
 * finished scheme. The functions keep no state between calls, and the theme is returned as plain
 * data that nothing here applies to the application.
 */
#include "shared/widgets/theme.h"

#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>

namespace vovavev {

namespace {

// D65 white point of sRGB.
constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;

// Undoes the sRGB transfer curve, since the matrices and luminance weights below hold only for
// linear light. A channel of 0.5 becomes about 0.214. The straight piece near black replaces the
// power curve for very small values.
double linearFromChannel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of linearFromChannel. Negative input takes the straight branch, so std::pow never
// gets a negative base.
double channelFromLinear(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The cube root that makes Lab lightness roughly even to the eye. Below delta cubed (about 0.0089)
// a straight line takes over, because the slope of the cube root grows without limit towards zero.
// Both pieces meet at 6/29.
double labF(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

// The inverse of labF. The limit here is delta, not delta cubed, because labF maps the one to the
// other.
double labFInverse(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

// Runs the steps of labFromColor backwards: lightness gives fy, a and b shift it for x and z, and
// the matrix leads from XYZ to linear sRGB. For l = 50, fy is 66 / 116, about 0.569, and y about
// 0.184. The result is not clamped: channels below 0 or above 1 mean that sRGB has no such colour,
// which is what inGamut tests.
std::array<double, 3> linearRgbFromLab(double l, double a, double b) {
    const double fy = (l + 16) / 116;
    const double x = whiteX * labFInverse(fy + a / 500);
    const double y = whiteY * labFInverse(fy);
    const double z = whiteZ * labFInverse(fy - b / 200);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

// The small tolerance keeps colours on the very edge, such as white, from failing through rounding
// in the matrix constants.
bool inGamut(const std::array<double, 3>& rgb) {
    constexpr double epsilon = 1e-4;
    return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -epsilon && c <= 1 + epsilon; });
}

// Clamps first, because inGamut lets through channels slightly outside 0 to 1, then encodes and
// rounds to 8 bits per channel. The result is opaque.
QColor colorFromLinear(const std::array<double, 3>& rgb) {
    auto channel = [](double c) {
        return std::clamp(qRound(channelFromLinear(std::clamp(c, 0.0, 1.0)) * 255), 0, 255);
    };
    return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

// Weighted sum of the linear channels, from 0 for black to 1 for white. Alpha is ignored, so a
// translucent colour counts as if it were solid.
double relativeLuminance(const QColor& color) {
    return 0.2126 * linearFromChannel(color.redF()) + 0.7152 * linearFromChannel(color.greenF()) +
           0.0722 * linearFromChannel(color.blueF());
}

QColor withAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

double LabColor::chroma() const {
    return std::hypot(a, b);
}

// atan2 gives -180 to 180 degrees; negative angles are moved up by a full turn. With a = 0 and b =
// -10 the angle is -90 and the hue 270.
double LabColor::hue() const {
    const double degrees = qRadiansToDegrees(std::atan2(b, a));
    return degrees < 0 ? degrees + 360 : degrees;
}

// Mixes the encoded sRGB channels, not linear light: amount 0 gives base, 1 gives over. The alpha
// of both inputs is dropped and the result is solid, unlike withAlpha, which leaves the mixing to
// the painter.
QColor blend(const QColor& base, const QColor& over, float amount) {
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

// Dividing by the white point makes x, y and z all about 1 for white, so its lightness comes out
// as 116 - 16 = 100 and a and b as about 0. Greys likewise end up with almost no chroma.
LabColor labFromColor(const QColor& color) {
    const double r = linearFromChannel(color.redF());
    const double g = linearFromChannel(color.greenF());
    const double b = linearFromChannel(color.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / whiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / whiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / whiteZ;
    return {116 * labF(y) - 16, 500 * (labF(x) - labF(y)), 200 * (labF(y) - labF(z))};
}

// Gives the sRGB colour of this lightness and hue with the requested chroma, or with the largest
// chroma that fits. Lightness and hue are kept and only chroma gives way, so tones of different
// palettes stay comparable in contrast. At or beyond 0 and 100 the answer is plain black or white,
// whatever the hue.
QColor colorFromLch(double lightness, double chroma, double hue) {
    if (lightness <= 0)
        return QColor(0, 0, 0);
    if (lightness >= 100)
        return QColor(255, 255, 255);
    const double radians = qDegreesToRadians(hue);
    auto at = [&](double c) {
        return linearRgbFromLab(lightness, c * std::cos(radians), c * std::sin(radians));
    };
    if (inGamut(at(chroma)))
        return colorFromLinear(at(chroma));
    // Halves the range between a chroma that fits and one that does not. Low starts at 0, a grey
    // that sRGB can hold, and only moves to values that passed inGamut, so the colour is built
    // from low and not from the last mid. After 24 rounds a starting chroma of 80 is narrowed to
    // about 0.000005, far below one channel step.
    double low = 0;
    double high = chroma;
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        (inGamut(at(mid)) ? low : high) = mid;
    }
    return colorFromLinear(at(low));
}

// The WCAG contrast ratio. The order of the colours does not matter, since the lighter one goes on
// top: black and white give 1.05 / 0.05 = 21, equal colours give 1.
double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first) + 0.05;
    const double b = relativeLuminance(second) + 0.05;
    return a > b ? a / b : b / a;
}

// Keeps only hue and chroma; the lightness of the colour is lost, because tone sets its own. For a
// grey the chroma is near 0 and the hue has no useful meaning.
TonalPalette TonalPalette::fromColor(const QColor& color) {
    const LabColor lab = labFromColor(color);
    return {lab.hue(), lab.chroma()};
}

// A tone is the Lab lightness from 0 to 100. Tone 100 is white in every palette, tone 0 black, and
// very light or dark tones may carry less chroma than the palette asks for.
QColor TonalPalette::tone(int tone) const {
    return colorFromLch(tone, m_chroma, m_hue);
}

// A new role needs a case here as well as a field in the scheme, or it falls through to the return
// at the end.
QColor ColorScheme::color(ColorRole role) const {
    switch (role) {
    case ColorRole::primary:
        return primary;
    case ColorRole::onPrimary:
        return onPrimary;
    case ColorRole::primaryContainer:
        return primaryContainer;
    case ColorRole::onPrimaryContainer:
        return onPrimaryContainer;
    case ColorRole::secondary:
        return secondary;
    case ColorRole::onSecondary:
        return onSecondary;
    case ColorRole::secondaryContainer:
        return secondaryContainer;
    case ColorRole::onSecondaryContainer:
        return onSecondaryContainer;
    case ColorRole::tertiary:
        return tertiary;
    case ColorRole::tertiaryContainer:
        return tertiaryContainer;
    case ColorRole::onTertiaryContainer:
        return onTertiaryContainer;
    case ColorRole::error:
        return error;
    case ColorRole::onError:
        return onError;
    case ColorRole::errorContainer:
        return errorContainer;
    case ColorRole::onErrorContainer:
        return onErrorContainer;
    case ColorRole::surface:
        return surface;
    case ColorRole::onSurface:
        return onSurface;
    case ColorRole::onSurfaceVariant:
        return onSurfaceVariant;
    case ColorRole::surfaceContainerLowest:
        return surfaceContainerLowest;
    case ColorRole::surfaceContainerLow:
        return surfaceContainerLow;
    case ColorRole::surfaceContainer:
        return surfaceContainer;
    case ColorRole::surfaceContainerHigh:
        return surfaceContainerHigh;
    case ColorRole::surfaceContainerHighest:
        return surfaceContainerHighest;
    case ColorRole::outline:
        return outline;
    case ColorRole::outlineVariant:
        return outlineVariant;
    case ColorRole::inverseSurface:
        return inverseSurface;
    case ColorRole::onInverseSurface:
        return onInverseSurface;
    case ColorRole::inversePrimary:
        return inversePrimary;
    case ColorRole::scrim:
        return scrim;
    }
    // Reached when the value matches no case above; text colour is the fallback.
    return onSurface;
}

ColorScheme colorSchemeFromSeed(const QColor& seed, Brightness brightness) {
    // The seed keeps its hue; the accent palettes get enough chroma to read as colour even for a
    // greyish seed, and the neutrals only a hint of the seed's hue.
    const LabColor lab = labFromColor(seed);
    const double hue = lab.hue();
    // With the floor of 40, a grey seed gives primary 40, secondary about 13 and tertiary 20. A
    // seed above the floor keeps its own chroma, and the other two accents scale with it.
    const double chroma = std::max(lab.chroma(), 40.0);
    const TonalPalette p(hue, chroma);
    const TonalPalette s(hue, chroma / 3);
    // fmod wraps the turned hue back into the circle: 350 + 60 = 410 becomes 50.
    const TonalPalette t(std::fmod(hue + 60, 360), chroma / 2);
    const TonalPalette n(hue, 4);
    const TonalPalette nv(hue, 8);
    // Errors have a fixed hue and chroma, so they do not change colour with the seed.
    const TonalPalette e(40, 80);

    ColorScheme c;
    c.brightness = brightness;
    const bool light = brightness == Brightness::light;
    // The first number is the tone in the light scheme, the second in the dark one.
    auto pick = [light](const TonalPalette& palette, int lightTone, int darkTone) {
        return palette.tone(light ? lightTone : darkTone);
    };
    // Contrast comes from the distance between tones, so a role and its "on" partner must be
    // changed together. Primary against onPrimary is 40 against 100 in light, a ratio of about
    // 6.5, and 80 against 20 in dark, about 7.7. The secondary and error groups use the same
    // pairs.
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    // In the light scheme the containers darken from lowest (100) to highest (90), with the
    // surface at 98; in the dark scheme they lighten from 4 to 22, with the surface at 6. Keep the
    // steps in this order, or raised areas stop standing out evenly.
    c.surface = pick(n, 98, 6);
    c.onSurface = pick(n, 10, 90);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.surfaceContainerLowest = pick(n, 100, 4);
    c.surfaceContainerLow = pick(n, 96, 10);
    c.surfaceContainer = pick(n, 94, 12);
    c.surfaceContainerHigh = pick(n, 92, 17);
    c.surfaceContainerHighest = pick(n, 90, 22);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    // The inverse roles swap light and dark, for parts such as tooltips that should stand out from
    // the page. inversePrimary takes the tones of primary the other way round.
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.inversePrimary = pick(p, 80, 40);
    c.scrim = QColor(0, 0, 0);
    return c;
}

// styleSheetFor writes the size as pixels, the weight as font-weight, and the last flag as the
// muted text colour, so a change here reaches the labels through the style sheet.
TextStyleSpec textStyleSpec(TextStyle style) {
    switch (style) {
    case TextStyle::headlineSmall:
        return {28, 700, 1.2, false};
    case TextStyle::titleLarge:
        return {26, 700, 1.2, false};
    case TextStyle::titleMedium:
        return {20, 600, 1.25, false};
    case TextStyle::titleSmall:
        return {17, 600, 1.3, false};
    case TextStyle::bodyLarge:
        return {18, 400, 1.4, false};
    case TextStyle::bodyMedium:
        return {16, 400, 1.4, false};
    case TextStyle::bodySmall:
        return {14, 400, 1.35, true};
    case TextStyle::labelLarge:
        return {17, 600, 1.2, false};
    }
    return {};
}

// setTextStyle stores this name in the widget's textStyle property and styleSheetFor puts it into
// the selector. Both take it from here, so the two always match; a style without a case gets an
// empty name and no rule.
QString textStyleName(TextStyle style) {
    switch (style) {
    case TextStyle::headlineSmall:
        return QStringLiteral("headlineSmall");
    case TextStyle::titleLarge:
        return QStringLiteral("titleLarge");
    case TextStyle::titleMedium:
        return QStringLiteral("titleMedium");
    case TextStyle::titleSmall:
        return QStringLiteral("titleSmall");
    case TextStyle::bodyLarge:
        return QStringLiteral("bodyLarge");
    case TextStyle::bodyMedium:
        return QStringLiteral("bodyMedium");
    case TextStyle::bodySmall:
        return QStringLiteral("bodySmall");
    case TextStyle::labelLarge:
        return QStringLiteral("labelLarge");
    }
    return {};
}

namespace {

// The palette carries the scheme's colours for drawing that reads QPalette and not the style
// sheet.
QPalette paletteFor(const ColorScheme& c) {
    QPalette palette;
    // Sets all three colour groups, so a window that loses focus keeps its colours. Disabled gets
    // the normal colour as well, which is why the disabled overrides must come after these calls.
    auto both = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, c.surface);
    both(QPalette::WindowText, c.onSurface);
    both(QPalette::Base, c.surface);
    both(QPalette::AlternateBase, c.surfaceContainerLow);
    both(QPalette::Text, c.onSurface);
    both(QPalette::Button, c.surfaceContainerHigh);
    both(QPalette::ButtonText, c.onSurface);
    both(QPalette::BrightText, c.error);
    both(QPalette::Highlight, c.primary);
    both(QPalette::HighlightedText, c.onPrimary);
    both(QPalette::Link, c.primary);
    both(QPalette::LinkVisited, c.primary);
    both(QPalette::ToolTipBase, c.inverseSurface);
    both(QPalette::ToolTipText, c.onInverseSurface);
    both(QPalette::PlaceholderText, c.onSurfaceVariant);
    both(QPalette::Light, c.surfaceContainerLowest);
    both(QPalette::Midlight, c.surfaceContainerHigh);
    both(QPalette::Mid, c.outlineVariant);
    both(QPalette::Dark, c.outline);
    both(QPalette::Shadow, c.scrim);
    // A solid mix of 38% text colour into the surface. The style sheet uses the same mix, so
    // disabled text looks alike whichever of the two colours it.
    const QColor disabledText = blend(c.surface, c.onSurface, 0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, blend(c.surface, c.onSurface, 0.12f));
    return palette;
}

// Fills a style sheet template in three steps: the fixed rules with @names for colours, one
// generated rule for each text style, then the replacement of the @names. The replacement has to
// stay last, because the generated rules may hold a @name too.
QString styleSheetFor(const ColorScheme& c) {
    // Translucent shades let the background under a hovered or pressed widget show through, so one
    // shade works on a page, a card or a menu.
    const QColor hover = withAlpha(c.onSurface, 0.08f);
    const QColor pressed = withAlpha(c.onSurface, 0.12f);
    const QColor primaryHover = withAlpha(c.primary, 0.08f);
    const QColor primaryPressed = withAlpha(c.primary, 0.12f);
    // These are solid mixes with the surface, not translucent colours, so they look the same on
    // any background.
    const QColor disabledText = blend(c.surface, c.onSurface, 0.38f);
    const QColor disabledFill = blend(c.surface, c.onSurface, 0.12f);

    // Where focus widens a border from 1px to 2px, the padding shrinks by 1px so the text does not
    // jump: 1 + 13 and 2 + 12 both make 14, and in dense fields 1 + 7 and 2 + 6 make 8. Outlined
    // buttons do the same against filled ones, 1 + 8 = 9 and 1 + 23 = 24. Change border and
    // padding together. Selectors such as [muted="true"] match dynamic properties set on the
    // widgets, so the names must agree with the code that sets them.
    QString css = QStringLiteral(R"css(
QWidget { color: @onSurface; font-size: 16px; }
QWidget:disabled { color: @disabledText; }
QAbstractScrollArea, QAbstractScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }
QStackedWidget { background: transparent; }
QLabel { background: transparent; }
QLabel[muted="true"] { color: @onSurfaceVariant; }
QLabel[errorText="true"] { color: @error; font-size: 16px; }
QLabel[primaryText="true"] { color: @primary; }

QFrame[card="true"] { background: @surfaceContainerLow; border: none; border-radius: 20px; }
QFrame[divider="true"] { background: @outlineVariant; border: none; min-height: 1px; max-height: 1px; }
QFrame[verticalDivider="true"] { background: @outlineVariant; border: none; min-width: 1px; max-width: 1px; }

QWidget[titleBar="true"] { background: @surface; border-bottom: 1px solid transparent; }
QWidget[titleBar="true"][scrolled="true"] { border-bottom: 1px solid @outlineVariant; }
QWidget[sectionBar="true"] { background: @surfaceContainer; }
QWidget[narrowMenu="true"] { background: @surfaceContainer; }

QWidget[listLine="true"] { background: transparent; border: none; border-radius: 12px; }
QWidget[listLine="true"]:hover { background: @hover; }
QWidget[listLine="true"]:focus { background: @pressed; }

QPushButton {
    background: transparent; color: @primary; border: none; border-radius: 20px;
    padding: 9px 14px; min-height: 22px; font-size: 17px; font-weight: 600;
}
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @primaryPressed; }
QPushButton:focus { background: @primaryPressed; }
QPushButton:disabled { color: @disabledText; background: transparent; }
QPushButton[buttonStyle="filled"] { background: @primary; color: @onPrimary; padding: 9px 24px; }
QPushButton[buttonStyle="filled"]:hover { background: @primaryFilledHover; }
QPushButton[buttonStyle="filled"]:pressed, QPushButton[buttonStyle="filled"]:focus { background: @primaryFilledPressed; }
QPushButton[buttonStyle="filled"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[buttonStyle="tonal"] { background: @secondaryContainer; color: @onSecondaryContainer; padding: 9px 24px; }
QPushButton[buttonStyle="tonal"]:hover { background: @secondaryContainerHover; }
QPushButton[buttonStyle="tonal"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[buttonStyle="outlined"] { border: 1px solid @outline; padding: 8px 23px; }
QPushButton[buttonStyle="outlined"]:disabled { border-color: @disabledFill; }
QPushButton[chip="true"] {
    background: transparent; color: @onSurfaceVariant; border: 1px solid @outlineVariant; border-radius: 8px;
    padding: 5px 14px; min-height: 20px; font-size: 14px; font-weight: 600;
}
QPushButton[chip="true"]:hover { background: @hover; }
QPushButton[chip="true"]:checked { background: @secondaryContainer; color: @onSecondaryContainer; border-color: @secondaryContainer; }
QPushButton[chip="true"]:focus { border-color: @primary; }

QToolButton { background: transparent; border: none; border-radius: 20px; padding: 6px; }
QToolButton:hover { background: @hover; }
QToolButton:pressed, QToolButton:focus { background: @pressed; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox, QFrame[fieldFrame="true"] {
    background: transparent; color: @onSurface; border: 1px solid @outline; border-radius: 6px;
    padding: 13px 14px; font-size: 18px; selection-background-color: @primary; selection-color: @onPrimary;
}
QLineEdit:hover, QComboBox:hover, QFrame[fieldFrame="true"]:hover { border-color: @onSurface; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus,
QFrame[fieldFrame="true"][focused="true"] { border: 2px solid @primary; padding: 12px 13px; }
QLineEdit[hasError="true"], QFrame[fieldFrame="true"][hasError="true"] { border: 1px solid @error; }
QLineEdit[hasError="true"]:focus { border: 2px solid @error; }
QLineEdit:disabled, QComboBox:disabled, QFrame[fieldFrame="true"]:disabled { border-color: @disabledFill; color: @disabledText; }
QLineEdit[dense="true"], QFrame[fieldFrame="true"][dense="true"] { padding: 7px 10px; font-size: 16px; }
QLineEdit[dense="true"]:focus, QFrame[fieldFrame="true"][dense="true"][focused="true"] { padding: 6px 9px; }
QFrame[fieldFrame="true"] { padding: 0; }
QFrame[fieldFrame="true"][focused="true"] { padding: 0; }
QComboBox::drop-down { border: none; width: 32px; }
/* The list opens under the box, not over it with scroll arrows at its ends. */
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView {
    background: @surfaceContainer; color: @onSurface; border: none; outline: none;
    selection-background-color: @secondaryContainer; selection-color: @onSecondaryContainer; padding: 4px;
}

QRadioButton, QCheckBox { spacing: 14px; background: transparent; font-size: 18px; }
QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px; border: 2px solid @onSurfaceVariant; background: transparent; }
QRadioButton::indicator:hover { border-color: @onSurface; }
QRadioButton::indicator:checked {
    border: 2px solid @primary;
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 @primary, stop: 0.5 @primary, stop: 0.56 transparent, stop: 1 transparent);
}
QRadioButton::indicator:disabled { border-color: @disabledText; }
/* The box itself, its tick and its focus ring are drawn by the widget style; this gives them room. */
QCheckBox::indicator { width: 26px; height: 26px; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @outlineVariant; border-radius: 3px; min-height: 36px; min-width: 36px; }
QScrollBar::handle:hover { background: @outline; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QToolTip { background: @inverseSurface; color: @onInverseSurface; border: none; padding: 6px 8px; font-size: 14px; }
QMenu { background: @surfaceContainer; border: none; padding: 6px 0; }
QMenu::item { padding: 8px 24px; color: @onSurface; }
QMenu::item:selected { background: @hover; }

QDialog { background: @surfaceContainerHigh; }
/* Column headers (the file dialog's detail view) in the theme's colours, not the style's dark default. */
QHeaderView { background: @surfaceContainerHigh; border: none; }
QHeaderView::section {
    background: @surfaceContainerHigh; color: @onSurfaceVariant; border: none;
    border-bottom: 1px solid @outlineVariant; padding: 6px 8px; font-size: 14px;
}
QHeaderView::section:hover { background: @hover; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surfaceContainerHigh; min-height: 48px; }
QCalendarWidget QToolButton { color: @onSurface; font-size: 17px; font-weight: 600; padding: 6px 10px; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QSpinBox { padding: 2px 6px; font-size: 17px; border-radius: 4px; }
QCalendarWidget QAbstractItemView {
    background: @surfaceContainerHigh; color: @onSurface; font-size: 16px; outline: none;
    selection-background-color: @primary; selection-color: @onPrimary;
}
QCalendarWidget QAbstractItemView:disabled { color: @disabledText; }

QWidget[snackBar="true"] { background: @inverseSurface; border-radius: 8px; }
QLabel[snackText="true"] { color: @onInverseSurface; font-size: 16px; }
)css");

    // A new text style must be added to this list too, or its labels get no size or weight.
    // titleMedium, for example, yields font-size 20px and font-weight 600. Only muted styles add a
    // colour; the others inherit it from the rules above.
    for (TextStyle style :
         {TextStyle::headlineSmall, TextStyle::titleLarge, TextStyle::titleMedium, TextStyle::titleSmall,
          TextStyle::bodyLarge, TextStyle::bodyMedium, TextStyle::bodySmall, TextStyle::labelLarge}) {
        const TextStyleSpec spec = textStyleSpec(style);
        css += QStringLiteral("QLabel[textStyle=\"%1\"] { font-size: %2px; font-weight: %3;%4 }\n")
                   .arg(textStyleName(style))
                   .arg(spec.size)
                   .arg(spec.weight)
                   .arg(spec.muted ? QStringLiteral(" color: @onSurfaceVariant;") : QString());
    }

    // Each @name in the template needs an entry, or it stays in the sheet as plain text and its
    // colour is lost. Since the search includes the @, "@surface" does not hit "@onSurface"; only
    // names that begin alike depend on the order. Solid colours are written as #RRGGBB and
    // translucent ones as #AARRGGBB: an alpha of 0.08 is 20 of 255, written as 14 in front of the
    // colour.
    const QList<std::pair<QString, QColor>> colours = {
        {"onSurfaceVariant", c.onSurfaceVariant},
        {"onSurface", c.onSurface},
        {"surfaceContainerLowest", c.surfaceContainerLowest},
        {"surfaceContainerLow", c.surfaceContainerLow},
        {"surfaceContainerHighest", c.surfaceContainerHighest},
        {"surfaceContainerHigh", c.surfaceContainerHigh},
        {"surfaceContainer", c.surfaceContainer},
        {"surface", c.surface},
        {"onPrimaryContainer", c.onPrimaryContainer},
        {"primaryContainer", c.primaryContainer},
        {"onPrimary", c.onPrimary},
        {"primaryHover", primaryHover},
        {"primaryPressed", primaryPressed},
        {"primaryFilledHover", blend(c.primary, c.onPrimary, 0.08f)},
        {"primaryFilledPressed", blend(c.primary, c.onPrimary, 0.12f)},
        {"primary", c.primary},
        {"onSecondaryContainer", c.onSecondaryContainer},
        {"secondaryContainerHover", blend(c.secondaryContainer, c.onSecondaryContainer, 0.08f)},
        {"secondaryContainer", c.secondaryContainer},
        {"error", c.error},
        {"outlineVariant", c.outlineVariant},
        {"outline", c.outline},
        {"onInverseSurface", c.onInverseSurface},
        {"inverseSurface", c.inverseSurface},
        {"hover", hover},
        {"pressed", pressed},
        {"disabledText", disabledText},
        {"disabledFill", disabledFill},
    };
    // Longer names first, so "@surfaceContainerLow" is never cut as "@surface" + "ContainerLow".
    for (const auto& [name, colour] : colours)
        css.replace(QLatin1Char('@') + name,
                    colour.alpha() == 255 ? colour.name(QColor::HexRgb) : colour.name(QColor::HexArgb));
    return css;
}

} // namespace

// The scheme must be filled first, as the palette and the style sheet are both made from it. Light
// and dark start from the same seed, so they share their hues and differ in tones.
AppTheme buildTheme(Brightness brightness) {
    AppTheme theme;
    theme.brightness = brightness;
    theme.scheme = colorSchemeFromSeed(seedColor, brightness);
    theme.palette = paletteFor(theme.scheme);
    theme.styleSheet = styleSheetFor(theme.scheme);
    return theme;
}

AppTheme buildLightTheme() {
    return buildTheme(Brightness::light);
}

AppTheme buildDarkTheme() {
    return buildTheme(Brightness::dark);
}

} // namespace vovavev
