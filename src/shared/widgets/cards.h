#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QVBoxLayout>

class QLabel;

class QToolButton;

namespace vovavev {

class MaterialIconLabel;

// A flat card in the low surface-container colour with rounded corners.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, int padding = 20);
    QVBoxLayout* body() const { return m_body; }

private:
    QVBoxLayout* m_body;
};

// A 1-pixel line in the outline-variant colour.
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);
};

// A clickable line of a list: a leading icon in the primary colour, a title, an optional muted
// subtitle and an optional trailing widget. Enter and Space click it too.
class ListLine : public QAbstractButton {
    Q_OBJECT
public:
    explicit ListLine(const QString& title, const QString& subtitle = {}, const QString& iconName = {},
                      QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setIconName(const QString& iconName);
    // Placed at the right end; the line takes ownership.
    void setTrailing(QWidget* widget);
    void setChevron();

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MaterialIconLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_row;
    QWidget* m_trailing = nullptr;
};

// The "Действия" menu button at the end of a list card; its actions are triggered through menu().
QToolButton* makeActionsButton(const QString& key, QWidget* parent = nullptr);

} // namespace vovavev
