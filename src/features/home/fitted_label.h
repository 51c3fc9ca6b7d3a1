#pragma once

#include <QLabel>

namespace vovavev {

// One line of text that shrinks its type to fit the width instead of wrapping or cutting, for amounts
// that must stay readable whole. Below half size it cuts with an ellipsis.
class FittedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit FittedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vovavev
