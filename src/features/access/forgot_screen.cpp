#include "features/access/forgot_screen.h"

#include "data/database_provider.h"
#include "shared/widgets/text_field.h"

#include <QLineEdit>

namespace vovavev {

ForgotScreen::ForgotScreen(const ScreenArgs& args)
    : EmailStepPage(args, QStringLiteral("Забыл пароль"), QStringLiteral("forgot-screen")) {
    addStepEnd(QStringLiteral("Отправить ссылку"), QStringLiteral("access-send-link"), m_email->edit());
}

void ForgotScreen::submit(const QString& email) {
    // The server's answer says what happens next, so it shows after a success too.
    run(m_providers.apiClientProvider.read().forgotPassword(email).then(
        [](const QString& answer) { return std::optional<QString>(answer); }));
}

} // namespace vovavev
