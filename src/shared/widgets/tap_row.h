#pragma once

#include <QAbstractButton>

namespace vovavev {

// A clickable row or card with a layout of its own content: transparent (or the card colour, or the
// primary container when chosen) with a hover and focus shade; Enter and Space click it too. Labels
// inside should let the mouse through (WA_TransparentForMouseEvents).
class TapRow final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Fill { none, card };

    explicit TapRow(Fill fill = Fill::none, QWidget* parent = nullptr);

    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Fill m_fill;
    bool m_chosen = false;
};

} // namespace vovavev
