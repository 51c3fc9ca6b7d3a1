#include "shared/widgets/text.h"

#include <QEvent>
#include <QStyle>
#include <array>

namespace vovavev {

namespace {

// A wrapping label that remembers its height for the last few widths. Layouts ask a wrapping label
// for its height several times in one pass, and Qt measures the text again every time; a page of fifty
// cards spent most of its layout shaping the same lines over and over.
class TextLabel final : public QLabel {
public:
    TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    int heightForWidth(int width) const override {
        const QString current = text();
        if (current != m_text || wordWrap() != m_wrap) {
            forget();
            m_text = current;
            m_wrap = wordWrap();
        }
        for (const Remembered& entry : m_heights)
            if (entry.width == width && entry.height >= 0)
                return entry.height;
        const int height = QLabel::heightForWidth(width);
        m_heights[m_next] = {width, height};
        m_next = (m_next + 1) % m_heights.size();
        return height;
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Polish:
            forget();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    struct Remembered {
        int width = -1;
        int height = -1;
    };

    void forget() const { m_heights.fill({}); }

    mutable std::array<Remembered, 4> m_heights{};
    mutable size_t m_next = 0;
    mutable QString m_text;
    mutable bool m_wrap = false;
};

} // namespace

QLabel* makeText(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextStyle(label, style);
    return label;
}

void setTextStyle(QWidget* widget, TextStyle style) {
    setStyleProperty(widget, "textStyle", textStyleName(style));
}

void setMuted(QWidget* widget, bool muted) {
    setStyleProperty(widget, "muted", muted);
}

QLabel* makeErrorText(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setStyleProperty(label, "errorText", true);
    label->setVisible(!text.isEmpty());
    return label;
}

QPushButton* makeButton(const QString& text, ButtonStyle style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    switch (style) {
    case ButtonStyle::text:
        break;
    case ButtonStyle::filled:
        button->setProperty("buttonStyle", "filled");
        break;
    case ButtonStyle::tonal:
        button->setProperty("buttonStyle", "tonal");
        break;
    case ButtonStyle::outlined:
        button->setProperty("buttonStyle", "outlined");
        break;
    }
    return button;
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // A widget not polished yet takes its style when it is first shown: polishing it here as well made
    // every new card and line cost its styling twice.
    if (widget->testAttribute(Qt::WA_WState_Polished))
        repolish(widget);
}

} // namespace vovavev
