#include "shared/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace vovavev {

namespace {

bool takesValueFromWheel(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The drop-down or spin box the widget is, or belongs to (the line edit inside a spin box).
QWidget* guardedOf(QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (takesValueFromWheel(widget))
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

class WheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Polish) {
            // Qt gives these widgets the focus on a wheel turn before they see it; only a click or the
            // keyboard may focus them.
            if (takesValueFromWheel(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget* guarded = guardedOf(widget);
        if (!guarded)
            return false;
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == guarded || guarded->isAncestorOf(focus)))
            return false;
        // Not delivered here; left unaccepted, so that Qt hands the turn on to the scrolling page.
        event->ignore();
        return true;
    }
};

} // namespace

void installWheelGuard(QObject* owner) {
    qApp->installEventFilter(new WheelGuard(owner));
}

} // namespace vovavev
