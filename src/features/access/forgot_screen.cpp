#include "features/access/forgot_screen.h"

#include "core/input_format.h"
#include "data/database_provider.h"
#include "shared/widgets/text_field.h"
#include "state/when_finished.h"

#include <QLineEdit>
#include <QPointer>

namespace vovavev {

ForgotScreen::ForgotScreen(const ScreenArgs& args)
    : AccessPage(args, QStringLiteral("Забыл пароль"), QStringLiteral("forgot-screen")) {
    m_email = addEmailField();
    addError();
    addSubmit(QStringLiteral("Отправить ссылку"), QStringLiteral("access-send-link"), m_email->edit(),
              [this] { sendLink(); });
    addLink(QStringLiteral("Вход"), QStringLiteral("access-sign-in"),
            [this] { m_router.go(QStringLiteral("/access")); });
    finish(m_email->edit());
}

void ForgotScreen::sendLink() {
    if (busy())
        return;
    const std::optional<QString> email = normalizeEmail(m_email->text());
    if (!email) {
        showError(QStringLiteral("Укажите почту"));
        return;
    }
    setBusy(true);
    showError(QString());
    QPointer<ForgotScreen> self(this);
    whenFinished(
        m_providers.apiClientProvider.read().forgotPassword(*email), this,
        [self](const QString& answer) {
            if (!self)
                return;
            self->setBusy(false);
            self->showError(answer);
        },
        [self](std::exception_ptr error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showError(failureMessage(error));
        });
}

} // namespace vovavev
