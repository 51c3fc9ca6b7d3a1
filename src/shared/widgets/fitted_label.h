#pragma once

#include <QLabel>

namespace vovavev {

// One line of text that shrinks its type to fit the width instead of wrapping or cutting, for amounts
// that must stay readable whole. Below half size it cuts with an ellipsis, and then the whole text is its
// tool tip.
class FittedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit FittedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // 1 keeps the type and only cuts; the default lets it shrink to half size first.
    void setSmallestScale(qreal scale) {
        m_smallestScale = scale;
        update();
    }

    QSize minimumSizeHint() const override;
    // The width that shows the whole text at the smallest scale, margins included.
    int smallestFittingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Gives the tool tip the whole text while it is cut, and takes it back once the text fits.
    void tipWhenCut(bool cut);

    qreal m_smallestScale = 0.5;
    bool m_tipIsText = false;
};

} // namespace vovavev
