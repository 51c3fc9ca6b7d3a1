/*
 * Draws icons as text: a name is written in the icon font, whose ligature turns it into one glyph.
 * Icons, pixmaps and the label widget all end in paintGlyph, which takes its font from iconFont
 * and so loads the embedded font on first use. The family name is the one piece of shared state. A
 * colour given as a role is looked up at each paint, while a fixed colour stays as it was passed.
 */
#include "shared/widgets/material_icon.h"

#include "shared/widgets/theme_colors.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>

namespace vovavev {

namespace {

// Empty until a load succeeds, so a failed load is tried again on the next call.
QString& family() {
    static QString name;
    return name;
}

QFont iconFont(int pixelSize) {
    QFont font(materialIconFamily());
    font.setPixelSize(pixelSize);
    // Keeps Qt from borrowing glyphs from another font when this one lacks a character.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintGlyph(QPainter* painter, const QRect& rect, const QString& name, const QColor& colour) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The shorter side sets the glyph size, so a 40x24 rectangle gets a 24 pixel glyph, centred.
    painter->setFont(iconFont(qMin(rect.width(), rect.height())));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter, name);
    painter->restore();
}

// A set role wins over m_colour, which then goes unused; without a role the fixed colour is drawn.
// Both are faded for a disabled icon.
class GlyphEngine final : public QIconEngine {
public:
    GlyphEngine(QString name, std::optional<ColorRole> role, QColor colour)
        : m_name(std::move(name)), m_role(role), m_colour(std::move(colour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = m_role ? currentColorScheme().color(*m_role) : m_colour;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(0.38f);
        paintGlyph(painter, rect, m_name, colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap result = pixmap(size * scale, mode, state);
        result.setDevicePixelRatio(scale);
        return result;
    }

    // QIcon asks for a copy when it detaches from a shared one; passing the role along, not a
    // resolved colour, keeps the copy following the scheme.
    QIconEngine* clone() const override { return new GlyphEngine(m_name, m_role, m_colour); }
    QString key() const override { return QStringLiteral("vovavev-glyph"); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    std::optional<ColorRole> m_role;
    QColor m_colour;
};

} // namespace

bool loadMaterialIconFont() {
    if (!family().isEmpty())
        return true;
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (id < 0)
        return false;
    // value(0) gives an empty string when the font lists no family, and the function then reports
    // failure.
    family() = QFontDatabase::applicationFontFamilies(id).value(0);
    return !family().isEmpty();
}

// Falls back to the font's usual name when loading fails, which can still match a copy installed
// on the system.
QString materialIconFamily() {
    loadMaterialIconFont();
    return family().isEmpty() ? QStringLiteral("Material Icons") : family();
}

// The size is in logical pixels: 24 at a ratio of 2 makes a 48x48 bitmap. The ratio is set before
// the painter opens, so the drawing below keeps to logical coordinates.
QPixmap materialPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(&painter, QRect(0, 0, size, size), name, colour);
    return pixmap;
}

QIcon materialIcon(const QString& name, ColorRole role) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(name, role, {}));
}

QIcon materialIcon(const QString& name, const QColor& colour) {
    return QIcon(new GlyphEngine(name, std::nullopt, colour));
}

QToolButton* makeIconButton(const QString& name, const QString& toolTip, ColorRole role, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(materialIcon(name, role));
    button->setIconSize(QSize(metrics::iconSize, metrics::iconSize));
    button->setToolTip(toolTip);
    // Read aloud without the key hint in brackets: "Предыдущий день (Alt+←)" says "Предыдущий день".
    button->setAccessibleName(toolTip.section(QStringLiteral(" ("), 0, 0));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

MaterialIconLabel::MaterialIconLabel(const QString& name, int size, ColorRole role, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_role(role) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget underneath, so a glyph placed on a clickable parent
    // doesn't block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MaterialIconLabel::setIconName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void MaterialIconLabel::setIconSize(int size) {
    if (size == m_size)
        return;
    m_size = size;
    // The size hint has changed and the policy is fixed, so the layout must ask again; a repaint
    // alone would keep the old space.
    updateGeometry();
    update();
}

void MaterialIconLabel::setRole(ColorRole role) {
    m_role = role;
    update();
}

QSize MaterialIconLabel::sizeHint() const {
    return {m_size, m_size};
}

void MaterialIconLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = currentColorScheme().color(m_role);
    if (!isEnabled())
        colour.setAlphaF(0.38f);
    // Centres the glyph when the widget is larger than the icon: 40 wide with a 24 icon starts at
    // x = 8.
    const QRect square(QPoint((width() - m_size) / 2, (height() - m_size) / 2), QSize(m_size, m_size));
    paintGlyph(&painter, square, m_name, colour);
}

} // namespace vovavev
