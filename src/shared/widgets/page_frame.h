#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace vovavev {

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
