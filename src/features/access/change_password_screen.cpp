/*
 * Asks for a new password twice and sends both texts through AccessPage::run(), which handles the
 * busy state and shows the answer. The two links offer logging out or deleting the account
 * instead.
 */
#include "features/access/change_password_screen.h"

#include "data/database_provider.h"
#include "shared/widgets/delete_account_dialog.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vovavev {

ChangePasswordScreen::ChangePasswordScreen(const ScreenArgs& args)
    : AccessPage(args, QStringLiteral("Сменить пароль"), QStringLiteral("change-password-screen")) {
    auto* intro =
        makeText(QStringLiteral("Вы вошли с паролем из письма. Задайте свой пароль."), TextStyle::bodyLarge);
    intro->setWordWrap(true);
    column()->addWidget(intro);
    column()->addSpacing(16);
    m_password = addPasswordField(QStringLiteral("Новый пароль"), QStringLiteral("access-new-password"));
    m_repeat = addPasswordField(QStringLiteral("Повторите пароль"), QStringLiteral("access-repeat-password"));
    addError();
    // Enter submits from the repeat field only; in the first field it is not connected here.
    addSubmit(QStringLiteral("Сменить пароль"), QStringLiteral("access-save-password"), m_repeat->edit(),
              [this] { save(); });
    addLink(QStringLiteral("Выйти"), QStringLiteral("access-logout"),
            [this] { m_providers.accessModeProvider.logout(); });
    addLink(QStringLiteral("Удалить аккаунт"), QStringLiteral("access-delete"), [this] {
        // No message or an empty one leaves the error label as it was, so an earlier error is not
        // cleared.
        askDeleteAccount(this, m_providers, [this](const std::optional<QString>& message) {
            if (message && !message->isEmpty())
                showError(*message);
        });
    });
    finish(m_password->edit());
}

void ChangePasswordScreen::save() {
    if (busy())
        return;
    // Both texts go as typed: the server alone judges the password.
    run(m_providers.accessModeProvider.changePassword(m_password->text(), m_repeat->text()));
}

} // namespace vovavev
