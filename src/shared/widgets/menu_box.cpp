#include "shared/widgets/menu_box.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/theme_colors.h"

#include <QPainter>

namespace vovavev {

MenuBox::MenuBox(QWidget* parent) : QComboBox(parent) {
    setCursor(Qt::PointingHandCursor);
}

void MenuBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    const ColorScheme& scheme = currentColorScheme();
    QColor colour = scheme.onSurfaceVariant;
    if (!isEnabled())
        colour.setAlphaF(0.38);
    constexpr int size = 24;
    QPainter painter(this);
    painter.drawPixmap(width() - size - 10, (height() - size) / 2,
                       materialPixmap(QStringLiteral("expand_more"), size, colour, devicePixelRatioF()));
}

} // namespace vovavev
