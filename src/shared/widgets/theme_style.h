#pragma once

#include <QProxyStyle>

namespace vovavev {

// The program's widget style: Fusion, plus what the style sheet cannot draw in the theme's colours. A
// check box is a rounded square with a 2 px outline; ticked, it is filled with the primary colour and
// shows the tick in the colour on it; disabled, both go grey; with the focus a ring in the primary
// colour stands around the box. Buttons get no focus frame of the style: installFocusRing marks them.
class ThemeStyle final : public QProxyStyle {
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The side of the box inside the indicator; the rest of the indicator holds the focus ring.
    static constexpr int checkBoxSide = 18;
};

// A ring in the primary colour around the control that has the keyboard, in light and dark alike,
// once the person moves by keyboard (a click shows where it went by itself). Text fields, drop-downs,
// check boxes and cards draw their own focus and get none. The ring is one widget keyed "focus-ring",
// a sibling laid over the control. Installed once on the application; the filter lives as a child
// of `owner`.
void installFocusRing(QObject* owner);

} // namespace vovavev
