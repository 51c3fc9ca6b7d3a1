/*
 * Adds a login to the e-mail step and requests a registration code for the pair.
 */
#include "features/access/register_screen.h"

#include "core/input_format.h"
#include "data/database_provider.h"
#include "features/access/server_address_line.h"
#include "shared/widgets/text_field.h"

#include <QLineEdit>

namespace vovavev {

RegisterScreen::RegisterScreen(const ScreenArgs& args)
    : EmailStepPage(args, QStringLiteral("Регистрация"), QStringLiteral("register-screen")) {
    // Kept as a member because submit reads the login from it later.
    m_login = addLoginField();
    m_login->setHelperText(QStringLiteral(
        "Английские буквы и цифры, от 6 до 12 символов. Регистр не важен. Спецсимволы нельзя."));
    addStepEnd(QStringLiteral("Получить код"), QStringLiteral("access-request-code"), m_login->edit(),
               new ServerAddressLine(m_providers));
}

// The base class supplies the e-mail. A login that normalizeLogin refuses ends here with an error
// and no request; otherwise the normalized form is sent, not the typed text. The code page is
// opened from the callback given to run.
void RegisterScreen::submit(const QString& email) {
    const std::optional<QString> login = normalizeLogin(m_login->text());
    if (!login) {
        showError(QStringLiteral("Укажите логин"));
        return;
    }
    run(m_providers.accessModeProvider.requestCode(email, *login),
        [this] { m_router.push(QStringLiteral("/access/code")); });
}

} // namespace vovavev
