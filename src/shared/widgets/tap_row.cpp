/*
 * Sizes, paints and handles keys for a button that holds a layout of child widgets. setChosen only
 * stores the state and asks for a repaint; paintEvent then picks the fill from that state and lays
 * the shade on top. Size hints come from the layout, because the base button does not count it.
 */
#include "shared/widgets/tap_row.h"

#include "shared/widgets/theme_colors.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace vovavev {

TapRow::TapRow(Fill fill, QWidget* parent) : QAbstractButton(parent), m_fill(fill) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TapRow::setChosen(bool chosen) {
    m_chosen = chosen;
    update();
}

QSize TapRow::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(100, 40);
}

QSize TapRow::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void TapRow::paintEvent(QPaintEvent*) {
    const ColorScheme& colors = currentColorScheme();
    QColor fill = Qt::transparent;
    if (m_chosen)
        fill = colors.primaryContainer;
    else if (m_fill == Fill::card)
        fill = colors.surfaceContainerLow;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    if (fill.alpha() > 0)
        painter.fillPath(path, fill);
    // The shade goes over the fill at 6% strength, so it also shows on a row that has no fill.
    if (underMouse() || hasFocus()) {
        QColor shade = colors.onSurface;
        shade.setAlphaF(0.06f);
        painter.fillPath(path, shade);
    }
}

// Space is left to the base class.
void TapRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace vovavev
