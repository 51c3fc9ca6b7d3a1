/*
 * Paints check boxes from the current colour scheme and leaves every other primitive to Fusion.
 * The scheme is looked up at each paint, so a repaint is enough to pick up a new theme. The box is
 * centred in the indicator, and the focus ring, fill, mark or outline are laid out from it.
 */
#include "shared/widgets/theme_style.h"

#include "shared/widgets/theme_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace vovavev {

namespace {

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    const ColorScheme& scheme = currentColorScheme();
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool ticked = option.state & QStyle::State_On;
    const bool partly = option.state & QStyle::State_NoChange;
    // The theme's grey of disabled text.
    const QColor disabled = option.palette.color(QPalette::Disabled, QPalette::Text);

    const QRectF area = QRectF(option.rect);
    // An indicator smaller than 18 px shrinks the box, and the mark scales with it.
    const qreal side = std::min<qreal>(ThemeStyle::checkBoxSide, std::min(area.width(), area.height()));
    QRectF box(0, 0, side, side);
    box.moveCenter(area.center());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (enabled && (option.state & QStyle::State_HasFocus)) {
        // The 2 px pen is centred on a path 3 px out, so the ring covers 2 to 4 px beyond the box;
        // an 18 px box needs 26 px of room.
        const QRectF ring = box.adjusted(-3, -3, 3, 3);
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, 5, 5);
    }
    if (ticked || partly) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? scheme.primary : disabled);
        painter.drawRoundedRect(box, 2, 2);
        QPen mark(enabled ? scheme.onPrimary : scheme.surface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        // Maps fractions of the side to points in the box: with a side of 18, (0.25, 0.5) lies 4.5
        // px right and 9 px down from its corner.
        const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * side, y * side); };
        if (partly) {
            painter.drawLine(at(0.25, 0.5), at(0.75, 0.5));
        } else {
            QPainterPath tick(at(0.22, 0.52));
            tick.lineTo(at(0.42, 0.72));
            tick.lineTo(at(0.78, 0.30));
            painter.drawPath(tick);
        }
    } else {
        const QColor border = !enabled                                   ? disabled
                              : (option.state & QStyle::State_MouseOver) ? scheme.onSurface
                                                                         : scheme.onSurfaceVariant;
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen width, so the outline's outer edge matches the filled box and the
        // size stays the same when ticked.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter.restore();
}

} // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox && option && painter) {
        drawCheckBox(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace vovavev
