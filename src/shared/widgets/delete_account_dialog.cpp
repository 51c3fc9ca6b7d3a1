/*
 * Asks for the password in a confirmation dialog and then has accessModeProvider delete the
 * account. Cancelling reports at once; confirming starts a request that outlives the dialog, and
 * its result or error is turned into the text given to the callback. The callback and the typed
 * password are therefore held in shared pointers captured by the handlers.
 */
#include "shared/widgets/delete_account_dialog.h"

#include "data/database_provider.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/password_text.h"
#include "shared/widgets/text_field.h"
#include "state/when_finished.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

namespace vovavev {

void askDeleteAccount(QWidget* parent, Providers& providers,
                      std::function<void(std::optional<QString>)> done) {
    auto* dialog = new ConfirmDialog(
        {QStringLiteral("access-delete-dialog"), QStringLiteral("access-delete-cancel"),
         QStringLiteral("access-delete-forever")},
        {QStringLiteral("Удалить аккаунт"),
         QStringLiteral("Счета, операции, сверка, справочник, план и устройства будут удалены без "
                        "восстановления. Файл копии на диске останется."),
         QStringLiteral("Удалить навсегда")},
        parent);
    // A child of the dialog, so it goes when the dialog deletes itself.
    auto* password =
        new TextField(QStringLiteral("Текущий пароль"), QStringLiteral("access-delete-password"), dialog);
    hidePassword(password->edit());
    // Under the text, over the buttons.
    if (auto* column = qobject_cast<QVBoxLayout*>(dialog->layout()))
        column->insertWidget(2, password);
    // The dialog is gone soon after it closes; the typed password is kept apart from it.
    auto typed = std::make_shared<QString>();
    QObject::connect(password->edit(), &QLineEdit::textChanged, dialog,
                     [typed](const QString& text) { *typed = text; });
    // Shared because the cancel handler and both outcomes of the request need the same callback,
    // and only one of these paths runs for one dialog.
    auto finished = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    QObject::connect(dialog, &QDialog::rejected, parent, [finished] {
        if (*finished)
            (*finished)(std::nullopt);
    });
    // Captured as a pointer, not a copy, so the providers must still exist when the user confirms.
    Providers* all = &providers;
    // The parent, not the dialog, is the context, since the answer comes after the dialog has
    // closed. An outcome without a value becomes the empty text of success, while an exception
    // becomes its message.
    QObject::connect(dialog, &QDialog::accepted, parent, [parent, all, typed, finished] {
        whenFinished(
            all->accessModeProvider.deleteAccount(*typed), parent,
            [finished](const std::optional<QString>& outcome) {
                if (*finished)
                    (*finished)(outcome.value_or(QString()));
            },
            [finished](std::exception_ptr error) {
                if (*finished)
                    (*finished)(failureMessage(error));
            });
    });
    dialog->open();
    // The confirmation's constructor gave the focus to its cancel button; this moves it to the
    // field so typing can start at once.
    password->edit()->setFocus();
}

} // namespace vovavev
