/*
 * Draws a clickable card around a row layout and takes its size from that layout. Painting depends
 * on whether the card is pressed, under the mouse or focused from the keyboard; focusInEvent()
 * records that last state from the reason the focus came. Return and Enter click the card here,
 * and other keys go to the base class.
 */
#include "shared/widgets/tap_card.h"

#include "shared/widgets/theme.h"
#include "shared/widgets/theme_colors.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vovavev {

TapCard::TapCard(QWidget* parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    m_row->setContentsMargins(20, 16, 14, 16);
    m_row->setSpacing(12);
}

QSize TapCard::sizeHint() const {
    return layout()->sizeHint();
}

QSize TapCard::minimumSizeHint() const {
    return layout()->minimumSize();
}

void TapCard::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QColor fill = scheme.surfaceContainerLow;
    // Pressed is tested first, so its stronger tint wins while the mouse is also over the card.
    if (isDown())
        fill = blend(fill, scheme.onSurface, 0.12f);
    else if (underMouse() || (hasFocus() && m_keyboardFocus))
        fill = blend(fill, scheme.onSurface, 0.08f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), metrics::cardRadius,
                         metrics::cardRadius);
    painter.fillPath(shape, fill);
    // The ring only for keyboard users; a click shows where it went by itself.
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(scheme.primary, 2));
        painter.drawPath(shape);
    }
}

void TapCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The application's Return filter passes over cards, so this is the one click for the
        // press; on a disabled card click() does nothing.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TapCard::focusInEvent(QFocusEvent* event) {
    // Set anew on each focus entry: focus from a mouse click, or given back by ScreenPage with
    // OtherFocusReason, shows no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void TapCard::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The fill reads underMouse(), so entering and leaving must both repaint.
    update();
}

void TapCard::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace vovavev
