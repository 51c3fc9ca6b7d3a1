/*
 * Checks the colour arithmetic behind the themes, from single tones up to the finished palette and
 * style sheet. Colours are converted back to Lab and compared by lightness, chroma and hue, mostly
 * within tolerances, because whole colour channels cannot hit a tone exactly. The later tests
 * build schemes from the seed colour and compare roles with each other.
 */
#include "shared/widgets/theme.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

// Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340, which becomes 20.
double hueDistance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

} // namespace

TEST(Theme, TonesHaveTheirPerceivedLightnessAndKeepTheHue) {
    const TonalPalette seedPalette = TonalPalette::fromColor(seedColor);
    const TonalPalette neutral(seedPalette.hue(), 4);
    const TonalPalette vivid(seedPalette.hue(), 120); // far outside sRGB at most tones
    for (const TonalPalette& palette : {seedPalette, neutral, vivid}) {
        for (int tone : {4, 10, 20, 30, 40, 50, 60, 80, 90, 95, 98}) {
            const LabColor lab = labFromColor(palette.tone(tone));
            EXPECT_NEAR(lab.l, tone, 0.6) << "tone " << tone;
            // Near grey, rounding the channels can swing the hue widely, so the hue is compared
            // only where there is enough chroma to give it meaning.
            if (lab.chroma() > 8) {
                EXPECT_LT(hueDistance(lab.hue(), palette.hue()), 6) << "tone " << tone;
            }
        }
    }
    // The ends of the scale must be exact black and white, whatever the hue.
    EXPECT_EQ(seedPalette.tone(0), QColor(0, 0, 0));
    EXPECT_EQ(seedPalette.tone(100), QColor(255, 255, 255));
}

TEST(Theme, LabRoundTripGivesTheSameColour) {
    for (const QColor& colour : {seedColor, QColor(200, 30, 40), QColor(250, 250, 240), QColor(3, 3, 3)}) {
        const LabColor lab = labFromColor(colour);
        // Compared exactly: the way back through Lab must land on the same channels, near black
        // and near white included.
        EXPECT_EQ(colorFromLch(lab.l, lab.chroma(), lab.hue()), colour) << colour.name().toStdString();
    }
}

TEST(Theme, SchemesUseTone40InLightAnd80InDarkOfTheSeedHue) {
    const ColorScheme light = colorSchemeFromSeed(seedColor, Brightness::light);
    const ColorScheme dark = colorSchemeFromSeed(seedColor, Brightness::dark);
    EXPECT_NEAR(labFromColor(light.primary).l, 40, 0.6);
    EXPECT_NEAR(labFromColor(dark.primary).l, 80, 0.6);
    // The hue may move a little, since fitting tone 40 into whole channels shifts it.
    EXPECT_LT(hueDistance(labFromColor(light.primary).hue(), labFromColor(seedColor).hue()), 5);
    // A green seed gives a green primary, not a grey one.
    EXPECT_GT(labFromColor(light.primary).chroma(), 25);
    EXPECT_GT(labFromColor(light.surface).l, 95);
    EXPECT_LT(labFromColor(dark.surface).l, 10);
}

TEST(Theme, ForegroundRolesAreReadableOnTheirBackgrounds) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const ColorScheme c = colorSchemeFromSeed(seedColor, brightness);
        // Primary and error must pass twice, as a background under their own text and as text on
        // the surface.
        const QList<std::pair<QColor, QColor>> pairs = {
            {c.onPrimary, c.primary},
            {c.onPrimaryContainer, c.primaryContainer},
            {c.onSecondaryContainer, c.secondaryContainer},
            {c.onError, c.error},
            {c.onSurface, c.surface},
            {c.onSurface, c.surfaceContainerHighest},
            {c.onSurfaceVariant, c.surfaceContainerLow},
            {c.onInverseSurface, c.inverseSurface},
            {c.primary, c.surface},
            {c.error, c.surface},
        };
        for (const auto& [front, back] : pairs)
            EXPECT_GE(contrastRatio(front, back), 4.5)
                << front.name().toStdString() << " on " << back.name().toStdString();
    }
}

TEST(Theme, SurfaceContainersStepAwayFromTheBackground) {
    const ColorScheme light = colorSchemeFromSeed(seedColor, Brightness::light);
    const ColorScheme dark = colorSchemeFromSeed(seedColor, Brightness::dark);
    // Compares lightness alone. The steps run in opposite directions, darker in the light scheme
    // and lighter in the dark one, and being strict they fail if two neighbours are equal.
    auto l = [](const QColor& colour) { return labFromColor(colour).l; };
    EXPECT_GT(l(light.surfaceContainerLowest), l(light.surfaceContainerLow));
    EXPECT_GT(l(light.surfaceContainerLow), l(light.surfaceContainer));
    EXPECT_GT(l(light.surfaceContainer), l(light.surfaceContainerHigh));
    EXPECT_GT(l(light.surfaceContainerHigh), l(light.surfaceContainerHighest));
    EXPECT_LT(l(dark.surfaceContainerLowest), l(dark.surfaceContainerLow));
    EXPECT_LT(l(dark.surfaceContainerLow), l(dark.surfaceContainer));
    EXPECT_LT(l(dark.surfaceContainer), l(dark.surfaceContainerHigh));
    EXPECT_LT(l(dark.surfaceContainerHigh), l(dark.surfaceContainerHighest));
}

TEST(Theme, TheAppliedThemeCarriesTheSchemeIntoPaletteAndStyleSheet) {
    for (const AppTheme& theme : {buildLightTheme(), buildDarkTheme()}) {
        EXPECT_EQ(theme.palette.color(QPalette::Window), theme.scheme.surface);
        EXPECT_EQ(theme.palette.color(QPalette::Highlight), theme.scheme.primary);
        // An '@' left in the text means a colour placeholder was never filled in.
        EXPECT_FALSE(theme.styleSheet.contains('@')) << "an unreplaced colour name";
        EXPECT_TRUE(theme.styleSheet.contains(theme.scheme.surfaceContainerLow.name()));
    }
    EXPECT_EQ(buildLightTheme().brightness, Brightness::light);
    EXPECT_EQ(buildDarkTheme().brightness, Brightness::dark);
    EXPECT_NE(buildLightTheme().scheme, buildDarkTheme().scheme);
}
