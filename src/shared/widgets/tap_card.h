#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace vovavev {

// A card that is one big button (a currency line, an account on the currency screen): the card colour
// with a hover and focus shade, clicked by mouse, Enter or Space. Content goes into row().
class TapCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TapCard(QWidget* parent = nullptr);

    QHBoxLayout* row() const { return m_row; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
    QHBoxLayout* m_row;
};

} // namespace vovavev
