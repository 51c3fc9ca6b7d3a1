#pragma once

#include <QObject>
#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace vovavev {

// The buttons of a group of choices (colour dots, chips, a segmented switch) as one Tab stop: Tab
// reaches the chosen one (the first while none is), the arrow keys move the keyboard among them, Home
// and End to the ends, and Space or Enter chooses. The buttons are the group's own children, in the
// order they were made; the group calls refresh() once its buttons or its choice change.
class OneTabStop final : public QObject {
public:
    explicit OneTabStop(QWidget* group);
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QAbstractButton*> members() const;

    QWidget* m_group;
};

// Ctrl+Enter (either Enter key) anywhere inside the form saves it, as its save button would.
void addSaveShortcut(QWidget* form, std::function<void()> save);

// "12/40" under a field that takes at most `limit` characters, kept up to date as the user types; the
// caller puts the label under the field. Its key is the edit's key followed by "-counter".
QLabel* makeLengthCounter(QLineEdit* edit, int limit, QWidget* parent);

// From now on the form notes when the person changes one of its fields: types in a line or a note,
// chooses in a drop-down, ticks a box, chooses a chip, a dot or a segment, picks a day. What the program
// fills in itself does not count. Fields made later are watched too.
void watchEdits(QWidget* form);
bool hasEdits(const QWidget* form);
// After a save or a fresh load: what is shown is what is kept.
void forgetEdits(QWidget* form);

// Leaves the form through `leave`; once the person has changed something on it, asks first whether to
// throw the changes away ("Отмена" keeps the form as it is).
void leaveAsking(QWidget* form, std::function<void()> leave);

// Escape inside the form leaves it as leaveAsking does. A pop-up open over the form (a drop-down's list,
// a menu) takes its own Escape first; see installEscapeClosesPopups.
void addEscapeLeaves(QWidget* form, std::function<void()> leave);

// While a pop-up is open, Escape goes to it and closes it alone: no shortcut of the page under it
// takes the key. Installed once on the application; the filter lives as a child of `owner`.
void installEscapeClosesPopups(QObject* owner);

// When a dialog closes, the keyboard goes back to the control that had it when the dialog opened (the
// button that opened it), through a chain of dialogs too; when that control is gone or cannot take it,
// the window that was under the dialog is made active again. Installed once on the application; the
// filter lives as a child of `owner`.
void installDialogsGiveFocusBack(QObject* owner);

} // namespace vovavev
