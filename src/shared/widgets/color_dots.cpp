/*
 * Paints account colours as round badges and as a row of dots to choose from. ColorDots makes one
 * checkable ColorDot per colour key; a click passes through setColor(), which checks the matching
 * dot and unchecks the others, and then colorChosen is emitted. Colours are looked up from the key
 * at paint time.
 */
#include "shared/widgets/color_dots.h"

#include "domain/account.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/theme_colors.h"

#include <QPainter>

namespace vovavev {

ColorBadge::ColorBadge(const QString& colorKey, const QString& glyph, int size, QWidget* parent)
    : QWidget(parent), m_colorKey(colorKey), m_glyph(glyph), m_size(size) {
    setFixedSize(size, size);
}

QSize ColorBadge::sizeHint() const {
    return {m_size, m_size};
}

void ColorBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(accountColorArgb(m_colorKey)));
    painter.drawEllipse(rect());
    if (!m_glyph.isEmpty()) {
        // Multiplying first keeps the integer division useful: a 40-pixel badge gets a 24-pixel
        // glyph, placed (40 - 24) / 2 = 8 pixels from the left and top.
        const int glyphSize = m_size * 3 / 5;
        const QRect glyphRect((m_size - glyphSize) / 2, (m_size - glyphSize) / 2, glyphSize, glyphSize);
        painter.drawPixmap(glyphRect, materialPixmap(m_glyph, glyphSize, Qt::white, devicePixelRatioF()));
    }
}

ColorDot::ColorDot(const QString& colorKey, QWidget* parent) : QAbstractButton(parent), m_colorKey(colorKey) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(accountColorName(colorKey));
    setAccessibleName(accountColorName(colorKey));
    setFixedSize(sizeHint());
}

QSize ColorDot::sizeHint() const {
    return {44, 44};
}

void ColorDot::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 44-pixel dot leaves 2 pixels on each side, which makes room for the outer half of the
    // 2.5-pixel ring. The ring is thus 40 pixels across and the filled circle, inset by 6 more,
    // 28.
    const QRectF outer = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isChecked()) {
        painter.setPen(QPen(scheme.onSurface, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
    } else if (hasFocus() || underMouse()) {
        painter.setPen(QPen(scheme.outlineVariant, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(accountColorArgb(m_colorKey)));
    painter.drawEllipse(outer.adjusted(6, 6, -6, -6));
}

ColorDots::ColorDots(const QString& keyPrefix, QWidget* parent)
    : QWidget(parent), m_tabStop(new OneTabStop(this)) {
    auto* row = new FlowLayout(this, 6);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString& key : accountColorKeys()) {
        auto* dot = new ColorDot(key, this);
        dot->setObjectName(keyPrefix + key);
        row->addWidget(dot);
        m_dots.append(dot);
        // The colour is set before the signal, so a receiver already sees it in color(). Clicking
        // the chosen dot emits again with the same key.
        connect(dot, &QAbstractButton::clicked, this, [this, key] {
            setColor(key);
            emit colorChosen(key);
        });
    }
    m_tabStop->refresh();
}

// Emits nothing. A key without a dot is still stored and leaves every dot unchecked.
void ColorDots::setColor(const QString& key) {
    m_color = key;
    for (ColorDot* dot : m_dots)
        dot->setChecked(dot->colorKey() == key);
    m_tabStop->refresh();
}

} // namespace vovavev
