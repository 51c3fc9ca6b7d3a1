#pragma once

#include "shared/widgets/theme.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

namespace vovavev {

// Icons are glyphs of the embedded Material Icons font, named by their ligature ("home", "settings").
// The font has filled glyphs only; screens mark the not-selected state with a muted colour instead.

// Registers the embedded font; safe to call more than once. False when the font could not be loaded.
bool loadMaterialIconFont();
QString materialIconFamily();

QPixmap materialPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 1.0);
// An icon drawn in a role of the current colour scheme at paint time, so it follows theme changes.
// Disabled icons are drawn faded.
QIcon materialIcon(const QString& name, ColorRole role = ColorRole::onSurfaceVariant);
QIcon materialIcon(const QString& name, const QColor& colour);

// A flat round icon button (icon size 28) with its tooltip, the usual action of a title bar or a line.
QToolButton* makeIconButton(const QString& name, const QString& toolTip,
                            ColorRole role = ColorRole::onSurfaceVariant, QWidget* parent = nullptr);

// A glyph as a widget, sized to the icon.
class MaterialIconLabel final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialIconLabel(const QString& name, int size = metrics::iconSize,
                               ColorRole role = ColorRole::onSurfaceVariant, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QString iconName() const { return m_name; }
    void setIconSize(int size);
    void setRole(ColorRole role);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    ColorRole m_role;
};

} // namespace vovavev
