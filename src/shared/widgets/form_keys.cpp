#include "shared/widgets/form_keys.h"

#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <utility>

namespace vovavev {

namespace {

constexpr char watchedProperty[] = "vovavevWatchesEdits";
constexpr char editedProperty[] = "vovavevEdited";
constexpr char connectedProperty[] = "vovavevEditConnected";

void markEdited(QWidget* form) {
    form->setProperty(editedProperty, true);
}

// Connects the user-only change signals of every field of the form not yet connected.
void connectFields(QWidget* form) {
    QPointer<QWidget> target(form);
    const auto mark = [target] {
        if (target)
            markEdited(target);
    };
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->property(connectedProperty).toBool())
            continue;
        child->setProperty(connectedProperty, true);
        if (auto* line = qobject_cast<QLineEdit*>(child)) {
            QObject::connect(line, &QLineEdit::textEdited, form, mark);
        } else if (auto* menu = qobject_cast<QComboBox*>(child)) {
            QObject::connect(menu, &QComboBox::activated, form, mark);
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            if (button->isCheckable())
                QObject::connect(button, &QAbstractButton::clicked, form, mark);
        } else if (auto* note = qobject_cast<QPlainTextEdit*>(child)) {
            QObject::connect(note, &QPlainTextEdit::textChanged, form, [note, mark] {
                if (note->hasFocus())
                    mark();
            });
        } else if (auto* rich = qobject_cast<QTextEdit*>(child)) {
            QObject::connect(rich, &QTextEdit::textChanged, form, [rich, mark] {
                if (rich->hasFocus())
                    mark();
            });
        } else if (auto* day = qobject_cast<CalendarDayField*>(child)) {
            QObject::connect(day, &CalendarDayField::dayChanged, form, mark);
        }
    }
}

// The watched form that holds `widget`, through pop-ups too (a drop-down's list is its child).
QWidget* watchedFormOf(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget())
        if (widget->property(watchedProperty).toBool())
            return widget;
    return nullptr;
}

// Before the person's key or button reaches a watched form, its newest fields are connected, so the
// change that press makes is seen even in a field made a moment ago.
class EditWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
            type == QEvent::MouseButtonDblClick || type == QEvent::InputMethod) {
            if (QWidget* form = watchedFormOf(watched))
                connectFields(form);
        }
        return false;
    }
};

class EscapeClosesPopups final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || !QApplication::activePopupWidget())
            return false;
        // Taken as an ordinary key press: the pop-up that has the keyboard closes itself.
        key->accept();
        return true;
    }
};

class DialogsGiveFocusBack final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || event->spontaneous())
            return false;
        if (type == QEvent::Show)
            opened(dialog);
        else
            closed(dialog);
        return false;
    }

private:
    struct Opener {
        QPointer<QWidget> control;
        QPointer<QWidget> window;
    };

    void opened(QDialog* dialog) {
        if (m_openers.contains(dialog))
            return;
        Opener opener;
        if (m_pending.control || m_pending.window) {
            // A dialog that follows one just closed belongs to the same flow: the same control gets
            // the keyboard back at its end.
            opener = m_pending;
        } else if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != dialog) {
            const auto from = m_openers.constFind(focus->window());
            opener = from != m_openers.cend() ? *from : Opener{focus, focus->window()};
        } else if (QWidget* parent = dialog->parentWidget()) {
            opener = {nullptr, parent->window()};
        }
        m_openers.insert(dialog, opener);
        connect(dialog, &QObject::destroyed, this, [this, dialog] { m_openers.remove(dialog); });
    }

    void closed(QDialog* dialog) {
        const auto found = m_openers.constFind(dialog);
        if (found == m_openers.cend())
            return;
        m_pending = *found;
        m_openers.remove(dialog);
        // Once the events of the closing have run: the flow may open its next dialog meanwhile.
        QTimer::singleShot(0, this, [this] {
            const Opener opener = std::exchange(m_pending, {});
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
                return;
            QWidget* control = opener.control;
            if (control && control->isVisible() && control->isEnabled() &&
                control->focusPolicy() != Qt::NoFocus) {
                control->activateWindow();
                control->setFocus(Qt::PopupFocusReason);
            } else if (opener.window && opener.window->isVisible() && !QApplication::activeWindow()) {
                opener.window->activateWindow();
            }
        });
    }

    QHash<QObject*, Opener> m_openers;
    Opener m_pending;
};

} // namespace

void addSaveShortcut(QWidget* form, std::function<void()> save) {
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), form);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, form, save);
    }
}

QLabel* makeLengthCounter(QLineEdit* edit, int limit, QWidget* parent) {
    edit->setMaxLength(limit);
    QLabel* counter = makeText({}, TextStyle::bodySmall, parent);
    counter->setObjectName(edit->objectName() + QStringLiteral("-counter"));
    counter->setAlignment(Qt::AlignRight);
    setMuted(counter);
    const auto show = [edit, counter, limit] {
        counter->setText(QStringLiteral("%1/%2").arg(edit->text().size()).arg(limit));
    };
    QObject::connect(edit, &QLineEdit::textChanged, counter, show);
    show();
    return counter;
}

void watchEdits(QWidget* form) {
    static QPointer<EditWatch> watch;
    if (!watch) {
        watch = new EditWatch(qApp);
        qApp->installEventFilter(watch);
    }
    form->setProperty(watchedProperty, true);
    connectFields(form);
}

bool hasEdits(const QWidget* form) {
    return form && form->property(editedProperty).toBool();
}

void forgetEdits(QWidget* form) {
    form->setProperty(editedProperty, false);
}

void leaveAsking(QWidget* form, std::function<void()> leave) {
    if (!hasEdits(form))
        return leave();
    openConfirmDialog(form, ConfirmKeys::keysFor(QStringLiteral("leave-form")),
                      {QStringLiteral("Выйти без сохранения?"),
                       QStringLiteral("Введённые данные не сохранятся."), QStringLiteral("Выйти")},
                      std::move(leave));
}

void addEscapeLeaves(QWidget* form, std::function<void()> leave) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, form, [form, leave = std::move(leave)] {
        // The filter hands Escape to an open pop-up; this is for a window without it (a test's).
        if (QWidget* popup = QApplication::activePopupWidget())
            return void(popup->close());
        leaveAsking(form, leave);
    });
}

void installDialogsGiveFocusBack(QObject* owner) {
    qApp->installEventFilter(new DialogsGiveFocusBack(owner));
}

void installEscapeClosesPopups(QObject* owner) {
    qApp->installEventFilter(new EscapeClosesPopups(owner));
}

} // namespace vovavev
