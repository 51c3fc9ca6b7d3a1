/*
 * Each paint measures the text in the label's own font, draws it with a scaled copy, and then
 * settles the tool tip from what was drawn. The label's font is never changed, so shrinking does
 * not build up between paints.
 */
#include "shared/widgets/fitted_label.h"

#include <QPainter>
#include <cmath>

namespace vovavev {

FittedLabel::FittedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Together with the zero minimum width below, this lets a layout make the label narrower than
    // its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize FittedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

int FittedLabel::smallestFittingWidth() const {
    const qreal natural = QFontMetricsF(font()).horizontalAdvance(text());
    const QMargins margins = contentsMargins();
    return int(std::ceil(natural * m_smallestScale)) + margins.left() + margins.right() + 2 * margin();
}

void FittedLabel::tipWhenCut(bool cut) {
    if (cut && toolTip() != text()) {
        setToolTip(text());
        m_tipIsText = true;
    } else if (!cut && m_tipIsText) {
        setToolTip({});
        m_tipIsText = false;
    }
}

void FittedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRectF area = contentsRect();
    const qreal natural = QFontMetricsF(font()).horizontalAdvance(text());
    // Text 200 wide in 150 gives 0.75; in 80 it gives 0.4, raised to 0.5, and is then elided.
    const qreal scale =
        natural > area.width() && natural > 0 ? std::max(m_smallestScale, area.width() / natural) : 1.0;
    QFont scaled = font();
    // QFontInfo gives pixels even for a font set in points, where pixelSize() is -1.
    scaled.setPixelSize(std::max(1, int(QFontInfo(font()).pixelSize() * scale)));
    painter.setFont(scaled);
    const QString shown = QFontMetricsF(scaled).elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
    tipWhenCut(shown != text());
}

} // namespace vovavev
