/*
 * Draws a row of mutually exclusive segments as one pill-shaped control. The work is split between
 * parent and children: the switch paints the chosen segment's fill, the dividers and the outline,
 * and each segment then paints its hover or focus tint, check mark and text over that. The chosen
 * value lives in the switch's "chosenValue" property, which clicks and setValue() both write.
 * Segments are added first and the value set afterwards, since adding a segment does not compare
 * it with the stored value.
 */
#include "shared/widgets/segmented_switch.h"

#include "shared/widgets/form_keys.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/theme_colors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace vovavev {

namespace {

constexpr int segmentHeight = 44;
constexpr int checkSize = 18;

} // namespace

SwitchSegment::SwitchSegment(const QString& text, QString value, QWidget* parent)
    : QAbstractButton(parent), m_value(std::move(value)) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

// Room for the check mark is reserved even while unchecked, so choosing a segment does not change
// its size. A text 60 wide gives 60 + 18 + 8 + 32 = 118; checked content takes 86 of that, leaving
// 16 at each side.
QSize SwitchSegment::sizeHint() const {
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    return {textWidth + checkSize + 8 + 32, segmentHeight};
}

QSize SwitchSegment::minimumSizeHint() const {
    return sizeHint();
}

// Needs a parent widget, whose rectangle shapes the tint. Focus wins over hover when both apply.
void SwitchSegment::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        QColor overlay = scheme.onSurface;
        overlay.setAlphaF(hasFocus() ? 0.12f : 0.08f);
        // Keep the overlay inside the switch's rounded ends.
        const QRectF outer = QRectF(parentWidget()->rect()).translated(-pos());
        QPainterPath shape;
        shape.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
        QPainterPath own;
        own.addRect(QRectF(rect()));
        painter.fillPath(shape.intersected(own), overlay);
    }
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    QColor ink = isChecked() ? scheme.onSecondaryContainer : scheme.onSurface;
    if (!isEnabled())
        ink.setAlphaF(0.38f);
    painter.setPen(ink);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    const int total = isChecked() ? textWidth + checkSize + 8 : textWidth;
    // The check and the text are centred as one group, so the text moves right when the check
    // appears.
    int x = (width() - total) / 2;
    if (isChecked()) {
        const QPixmap check = materialPixmap(QStringLiteral("check"), checkSize, ink, devicePixelRatioF());
        painter.drawPixmap(x, (height() - checkSize) / 2, check);
        x += checkSize + 8;
    }
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SegmentedSwitch::SegmentedSwitch(QWidget* parent) : QWidget(parent), m_tabStop(new OneTabStop(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SwitchSegment* SegmentedSwitch::addSegment(const QString& key, const QString& text, const QString& value) {
    auto* segment = new SwitchSegment(text, value, this);
    segment->setObjectName(key);
    layout()->addWidget(segment);
    findChild<QButtonGroup*>()->addButton(segment);
    m_segments.append(segment);
    // The button is already checked when clicked arrives, so only the stored value can tell
    // whether the choice changed. It is updated before the signal, so a slot calling value() reads
    // the new choice.
    connect(segment, &QAbstractButton::clicked, this, [this, segment] {
        // A click on the chosen segment keeps it chosen and reports nothing.
        const QString previous = property("chosenValue").toString();
        setValue(segment->value());
        if (segment->value() != previous)
            emit chosen(segment->value());
    });
    m_tabStop->refresh();
    return segment;
}

// Does not emit chosen(), so code can set the value without being told of its own change.
void SegmentedSwitch::setValue(const QString& value) {
    setProperty("chosenValue", value);
    for (SwitchSegment* segment : m_segments) {
        const QSignalBlocker blocker(segment);
        segment->setChecked(segment->value() == value);
    }
    m_tabStop->refresh();
    update();
}

QString SegmentedSwitch::value() const {
    return property("chosenValue").toString();
}

void SegmentedSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = currentColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the one-pixel pen falls on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.save();
    painter.setClipPath(outline);
    // Each fill grows by one pixel to cover the margin and gap around the segment; the clip keeps
    // it inside the rounded ends.
    for (SwitchSegment* segment : m_segments)
        if (segment->isChecked())
            painter.fillRect(segment->geometry().adjusted(-1, -1, 1, 1), scheme.secondaryContainer);
    painter.restore();
    painter.setPen(QPen(isEnabled() ? scheme.outline : scheme.outlineVariant, 1));
    for (qsizetype i = 1; i < m_segments.size(); ++i) {
        // The middle of the one-pixel gap before the segment: with its left edge at 101, the line
        // runs at 100.5.
        const qreal x = m_segments[i]->geometry().left() - 0.5;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace vovavev
