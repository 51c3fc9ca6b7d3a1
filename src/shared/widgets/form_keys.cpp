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
#include <QSet>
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
        // A dialog of the form (a question, a picker) has fields of its own.
        if (child->property(connectedProperty).toBool() || child->window() != form->window())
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
        if (type == QEvent::MouseButtonRelease || type == QEvent::KeyPress) {
            actedOn(watched);
            return false;
        }
        if (type == QEvent::FocusOut) {
            // Qt moves the keyboard on from a control switched off while it had it; a dialog the
            // control's work opens later still belongs to it.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->isEnabled())
                m_switchedOff = widget;
            return false;
        }
        if (type == QEvent::EnabledChange && watched == m_waitingFor && m_waitingFor->isEnabled()) {
            giveBackLate();
            return false;
        }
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

    // The control a click or a key is for, while that event is handled: a button that opens a dialog
    // and disables itself meanwhile has lost the focus by the time the dialog shows.
    void actedOn(QObject* watched) {
        if (watched->isWidgetType())
            ++m_inputs;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window()->windowType() == Qt::Popup || widget->focusPolicy() == Qt::NoFocus)
            return;
        m_acting = widget;
        QTimer::singleShot(0, this, [this] { m_acting.clear(); });
    }

    void opened(QDialog* dialog) {
        if (m_shown.contains(dialog))
            return;
        m_shown.insert(dialog);
        // Shown again (a wait hidden for a moment): it still belongs to the control of its first showing.
        if (m_openers.contains(dialog))
            return;
        Opener opener;
        if (m_pending.control || m_pending.window) {
            // A dialog that follows one just closed belongs to the same flow: the same control gets
            // the keyboard back at its end.
            opener = m_pending;
        } else if (m_acting && m_acting->window() != dialog && !m_openers.contains(m_acting->window())) {
            opener = {m_acting, m_acting->window()};
        } else if (m_switchedOff && !m_switchedOff->isEnabled() && m_switchedOff->window() != dialog) {
            opener = {m_switchedOff, m_switchedOff->window()};
        } else if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != dialog) {
            const auto from = m_openers.constFind(focus->window());
            opener = from != m_openers.cend() ? *from : Opener{focus, focus->window()};
        } else if (QWidget* parent = dialog->parentWidget()) {
            opener = {nullptr, parent->window()};
        }
        m_openers.insert(dialog, opener);
        connect(dialog, &QObject::destroyed, this, [this, dialog] {
            m_openers.remove(dialog);
            m_shown.remove(dialog);
        });
    }

    void closed(QDialog* dialog) {
        const auto found = m_openers.constFind(dialog);
        if (!m_shown.remove(dialog) || found == m_openers.cend())
            return;
        m_pending = *found;
        // Once the events of the closing have run: the flow may open its next dialog meanwhile.
        QTimer::singleShot(0, this, [this] {
            const Opener opener = std::exchange(m_pending, {});
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Another dialog of the flow is still up: it gives the keyboard back at its end.
                if (m_openers.contains(modal) && !m_openers.value(modal).control)
                    m_openers.insert(modal, opener);
                return;
            }
            if (QApplication::activePopupWidget())
                return;
            QWidget* control = opener.control;
            if (opener.window && opener.window->isVisible() && !QApplication::activeWindow())
                opener.window->activateWindow();
            if (!control || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
                return;
            if (control->isEnabled()) {
                control->activateWindow();
                control->setFocus(Qt::PopupFocusReason);
            } else {
                // The flow is still at work and gives the control back when it ends.
                m_waitingFor = control;
                m_inputsWhenWaiting = m_inputs;
            }
        });
    }

    // The awaited control is back: it takes the keyboard unless the person has pressed or typed
    // anything meanwhile.
    void giveBackLate() {
        QPointer<QWidget> control = std::exchange(m_waitingFor, nullptr);
        if (m_inputs != m_inputsWhenWaiting)
            return;
        QTimer::singleShot(0, this, [this, control, inputs = m_inputs] {
            if (!control || !control->isVisible() || !control->isEnabled() || inputs != m_inputs ||
                QApplication::activeModalWidget() || QApplication::activePopupWidget())
                return;
            control->activateWindow();
            control->setFocus(Qt::PopupFocusReason);
        });
    }

    QHash<QObject*, Opener> m_openers;
    QSet<QObject*> m_shown;
    QPointer<QWidget> m_switchedOff;
    Opener m_pending;
    QPointer<QWidget> m_acting;
    QPointer<QWidget> m_waitingFor;
    // Presses and keys of the person, counted to tell whether they have moved on.
    quint64 m_inputs = 0;
    quint64 m_inputsWhenWaiting = 0;
};

} // namespace

OneTabStop::OneTabStop(QWidget* group) : QObject(group), m_group(group) {}

QList<QAbstractButton*> OneTabStop::members() const {
    QList<QAbstractButton*> result;
    for (auto* button : m_group->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (button->isVisibleTo(m_group) && button->isEnabled())
            result.append(button);
    return result;
}

void OneTabStop::refresh() {
    const QList<QAbstractButton*> buttons = members();
    QAbstractButton* stop = nullptr;
    for (QAbstractButton* button : buttons) {
        button->installEventFilter(this);
        if (button->hasFocus())
            stop = button;
    }
    if (!stop) {
        for (QAbstractButton* button : buttons)
            if (!stop && button->isChecked())
                stop = button;
    }
    if (!stop && !buttons.isEmpty())
        stop = buttons.first();
    // The others still take a click; Tab passes them by.
    for (QAbstractButton* button : buttons)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool OneTabStop::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return false;
    if (event->type() == QEvent::FocusIn) {
        refresh();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const QList<QAbstractButton*> buttons = members();
    const qsizetype at = buttons.indexOf(button);
    if (at < 0 || buttons.isEmpty())
        return false;
    qsizetype next = at;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = (at + buttons.size() - 1) % buttons.size();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = (at + 1) % buttons.size();
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = buttons.size() - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!key->isAutoRepeat())
            button->animateClick();
        return true;
    default:
        return false;
    }
    buttons[next]->setFocus(Qt::TabFocusReason);
    return true;
}

void addSaveShortcut(QWidget* form, std::function<void()> save) {
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), form);
        // Works while the focus is in the form or its children; the default window-wide context
        // would also save from elsewhere.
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
    // The counter is the context object, so the lambda no longer runs once the label is gone.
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
        // Without installEscapeClosesPopups a pop-up's Escape still lands here: it closes the pop-up only.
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
