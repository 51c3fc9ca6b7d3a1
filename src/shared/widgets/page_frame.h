#pragma once

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace vovavev {

// Lays out one item at the top centre, at the full height and at the full width up to a maximum.
class CenteredColumnLayout final : public QLayout {
public:
    explicit CenteredColumnLayout(QWidget* parent, int maxWidth);
    ~CenteredColumnLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int columnWidth(int available) const;

    QLayoutItem* m_item = nullptr;
    int m_maxWidth;
};

// Puts its content at the top centre: the full height, and the full width up to 720 logical pixels
// (wider windows get empty margins on both sides).
class PageFrame final : public QWidget {
    Q_OBJECT
public:
    // With no content given, the frame makes an empty column to fill through body().
    explicit PageFrame(QWidget* content = nullptr, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The column's layout when the frame made the column itself; null otherwise.
    QVBoxLayout* body() const { return m_body; }

private:
    QWidget* m_content;
    QVBoxLayout* m_body = nullptr;
};

} // namespace vovavev
