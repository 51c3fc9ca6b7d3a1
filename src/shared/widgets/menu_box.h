#pragma once

#include <QComboBox>

namespace vovavev {

// A drop-down menu of the theme, with its arrow at the right end (the style sheet draws none).
class MenuBox final : public QComboBox {
    Q_OBJECT
public:
    explicit MenuBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vovavev
