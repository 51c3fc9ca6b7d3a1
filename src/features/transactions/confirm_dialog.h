#pragma once

#include <QDialog>

class QPushButton;

namespace vovavev {

// A question before an action that is hard to take back: a title, a text, "Отмена" and the action's
// button. Opened with open(); accepted() means the user chose the action.
class ConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& action, QWidget* parent);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* actionButton() const { return m_action; }

private:
    QPushButton* m_cancel;
    QPushButton* m_action;
};

} // namespace vovavev
