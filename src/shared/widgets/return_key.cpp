/*
 * Turns a plain Return or Enter press on a focused push or tool button into an animated click. The
 * filter sits on the application, so it sees key presses before the widget they go to. It returns
 * false to let a press travel on and true to consume one it has answered.
 */
#include "shared/widgets/return_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace vovavev {

namespace {

class ReturnPressesButtons final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter arrives with KeypadModifier set, so that flag is masked out; Ctrl+Return
        // and the repeats of a held key pass on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        // A dialog's default and auto-default buttons already answer Return themselves.
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            if (push->autoDefault() || push->isDefault())
                return false;
        } else if (!qobject_cast<QToolButton*>(button)) {
            return false; // check boxes and radio buttons keep Space; cards handle Return themselves
        }
        button->animateClick();
        return true;
    }
};

} // namespace

void installReturnPressesButtons(QObject* owner) {
    qApp->installEventFilter(new ReturnPressesButtons(owner));
}

} // namespace vovavev
