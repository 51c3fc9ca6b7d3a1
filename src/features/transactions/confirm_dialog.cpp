/*
 * Builds a modal question whose two buttons end in QDialog's reject() and accept(), so the caller
 * learns the answer from the dialog's own signals.
 */
#include "features/transactions/confirm_dialog.h"

#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& action,
                             QWidget* parent)
    : QDialog(parent), m_cancel(makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this)),
      m_action(makeButton(action, ButtonStyle::text, this)) {
    setObjectName(QStringLiteral("confirm-dialog"));
    setWindowTitle(title);
    setModal(true);
    // The dialog deletes itself once closed, so it has to be created with new, and a pointer to it
    // must not be used after the answer.
    setAttribute(Qt::WA_DeleteOnClose);
    m_cancel->setObjectName(QStringLiteral("confirm-dialog-cancel"));
    m_action->setObjectName(QStringLiteral("confirm-dialog-action"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    column->addWidget(makeText(title, TextStyle::titleLarge, this));
    QLabel* body = makeText(text, TextStyle::bodyMedium, this);
    setMuted(body);
    column->addWidget(body);
    column->addSpacing(8);
    column->addLayout(buttons);
    setMinimumWidth(440);
    setMaximumWidth(560);
    // Focus starts on the cancel button, so a stray press of Space does not confirm the action.
    m_cancel->setFocus();
}

} // namespace vovavev
