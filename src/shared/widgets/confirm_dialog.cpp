/*
 * Builds modal dialogs for a question and for a notice, with a shared column and button row. Both
 * are shown with open(), which returns at once, so the answer arrives later through accepted() or
 * rejected(). The dialogs delete themselves on closing, so a caller must not keep the returned
 * pointer past that.
 */
#include "shared/widgets/confirm_dialog.h"

#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Common frame of both dialogs. It installs the column as the dialog's layout, so it may be called
// only once for each dialog.
QVBoxLayout* dialogColumn(QDialog* dialog) {
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    dialog->setMinimumWidth(440);
    dialog->setMaximumWidth(560);
    return column;
}

void addButtonRow(QVBoxLayout* column, const QList<QPushButton*>& buttons) {
    column->addSpacing(8);
    column->addLayout(dialogButtonRow(buttons));
}

} // namespace

QHBoxLayout* dialogButtonRow(const QList<QPushButton*>& buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right
    // end.
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

ConfirmKeys ConfirmKeys::keysFor(const QString& stem) {
    return {stem + QStringLiteral("-dialog"), stem + QStringLiteral("-cancel"),
            stem + QStringLiteral("-confirm")};
}

ConfirmDialog::ConfirmDialog(const ConfirmKeys& keys, const ConfirmTexts& texts, QWidget* parent)
    : QDialog(parent), m_cancel(makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this)),
      m_action(makeButton(texts.action, ButtonStyle::text, this)) {
    setObjectName(keys.dialog);
    setWindowTitle(texts.title);
    m_cancel->setObjectName(keys.cancel);
    m_action->setObjectName(keys.action);
    // Esc also ends in reject(), so it and the cancel button look the same to whoever listens.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &QDialog::accept);

    // The column holds the title at index 0, the text at 1, then the spacing and the button row.
    // askDeleteAccount inserts its password field at index 2, so a new item above the buttons
    // would shift that field.
    QVBoxLayout* column = dialogColumn(this);
    column->addWidget(makeText(texts.title, TextStyle::titleLarge, this));
    QLabel* body = makeText(texts.text, TextStyle::bodyMedium, this);
    setMuted(body);
    column->addWidget(body);
    addButtonRow(column, {m_cancel, m_action});
    // Return presses the button that has the focus; with the focus elsewhere the safe one.
    m_cancel->setAutoDefault(true);
    m_action->setAutoDefault(true);
    m_cancel->setDefault(true);
    m_cancel->setFocus();
}

ConfirmDialog* openConfirmDialog(QWidget* parent, const ConfirmKeys& keys, const ConfirmTexts& texts,
                                 std::function<void()> confirmed) {
    auto* dialog = new ConfirmDialog(keys, texts, parent);
    // The parent is the context of the connection: if it is destroyed first, the callback is
    // dropped, so the callback may capture the parent. An empty function is not connected, because
    // calling one throws.
    if (confirmed)
        QObject::connect(dialog, &QDialog::accepted, parent, std::move(confirmed));
    dialog->open();
    return dialog;
}

QDialog* openNoticeDialog(QWidget* parent, const QString& key, const QString& text,
                          const QString& buttonText) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    QVBoxLayout* column = dialogColumn(dialog);
    column->addWidget(makeText(text, TextStyle::bodyLarge, dialog));
    QPushButton* ok = makeButton(buttonText, ButtonStyle::text, dialog);
    ok->setObjectName(key + QStringLiteral("-ok"));
    // With a single button, Return closes the notice through accept(); Esc closes it too, but
    // through reject().
    ok->setAutoDefault(true);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    addButtonRow(column, {ok});
    ok->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vovavev
