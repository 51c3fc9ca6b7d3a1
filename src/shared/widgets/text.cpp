#include "shared/widgets/text.h"

#include <QStyle>

namespace vovavev {

QLabel* makeText(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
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
    auto* label = new QLabel(text, parent);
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
    repolish(widget);
}

} // namespace vovavev
