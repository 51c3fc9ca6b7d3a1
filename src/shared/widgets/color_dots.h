#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace vovavev {

// A filled circle in a colour key's colour, with an optional glyph in white (category icons).
class ColorBadge final : public QWidget {
    Q_OBJECT
public:
    ColorBadge(const QString& colorKey, const QString& glyph = {}, int size = 40, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_colorKey;
    QString m_glyph;
    int m_size;
};

// One dot of the colour row; the chosen one is outlined.
class ColorDot final : public QAbstractButton {
    Q_OBJECT
public:
    ColorDot(const QString& colorKey, QWidget* parent = nullptr);
    QString colorKey() const { return m_colorKey; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_colorKey;
};

class OneTabStop;

// The eight colour dots of accounts and categories in table order. Each dot carries keyPrefix + its key
// and is announced by its colour name. The row is one Tab stop; the arrow keys move between the dots
// and Space or Enter chooses.
class ColorDots final : public QWidget {
    Q_OBJECT
public:
    explicit ColorDots(const QString& keyPrefix, QWidget* parent = nullptr);

    QString color() const { return m_color; }
    void setColor(const QString& key);
    QList<ColorDot*> dots() const { return m_dots; }

signals:
    void colorChosen(const QString& key);

private:
    QString m_color;
    QList<ColorDot*> m_dots;
    OneTabStop* m_tabStop;
};

} // namespace vovavev
