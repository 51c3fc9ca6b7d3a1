#pragma once

#include <QDialog>
#include <functional>

class QHBoxLayout;
class QPushButton;

namespace vovavev {

// The element keys of a confirmation: the dialog, its "Отмена" and its action button. keysFor("task-delete")
// gives "task-delete-dialog", "task-delete-cancel" and "task-delete-confirm".
struct ConfirmKeys {
    QString dialog;
    QString cancel;
    QString action;

    static ConfirmKeys keysFor(const QString& stem);
};

// The words of a confirmation: the title, the text under it and the action button's text.
struct ConfirmTexts {
    QString title;
    QString text;
    QString action;
};

// A question before an action that is hard to take back: a title, a text, "Отмена" (focused, and what
// Esc does) and the action's button. accepted() means the user chose the action. Usually opened
// through openConfirmDialog:
//
//     openConfirmDialog(this, ConfirmKeys::keysFor("rule-delete"),
//                       {"Удалить правило?", "Правило больше не создаст операции.", "Удалить"},
//                       [this, id] { deleteRule(id); });
class ConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const ConfirmKeys& keys, const ConfirmTexts& texts, QWidget* parent);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* actionButton() const { return m_action; }

private:
    QPushButton* m_cancel;
    QPushButton* m_action;
};

// Opens the question with open() (never exec()); `confirmed` runs only when the action button is pressed.
// The dialog deletes itself when closed.
ConfirmDialog* openConfirmDialog(QWidget* parent, const ConfirmKeys& keys, const ConfirmTexts& texts,
                                 std::function<void()> confirmed);

// A notice with one button that closes it ("Понятно"), keyed `key` + "-ok"; opened with open().
QDialog* openNoticeDialog(QWidget* parent, const QString& key, const QString& text,
                          const QString& buttonText);

// The buttons of a dialog in one row at its right end, in the order given ("Отмена" first).
QHBoxLayout* dialogButtonRow(const QList<QPushButton*>& buttons);

} // namespace vovavev
