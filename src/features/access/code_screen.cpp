/*
 * Shows the login of the pending registration and sends the typed code for confirmation. The login
 * text follows its provider through showPending(), while confirm() checks the form of the code
 * before starting a request.
 */
#include "features/access/code_screen.h"

#include "data/database_provider.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vovavev {

CodeScreen::CodeScreen(const ScreenArgs& args)
    : AccessPage(args, QStringLiteral("Код"), QStringLiteral("code-screen")) {
    m_pending = makeText(QString(), TextStyle::bodyLarge);
    m_pending->setObjectName(QStringLiteral("access-pending-login"));
    column()->addWidget(m_pending);
    column()->addSpacing(16);
    m_code = new TextField(QStringLiteral("Код"), QStringLiteral("access-code"));
    attachCodeInputFormatter(m_code->edit());
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column()->addWidget(m_code);
    column()->addSpacing(8);
    addError();
    addSubmit(QStringLiteral("Подтвердить код"), QStringLiteral("access-confirm-code"), m_code->edit(),
              [this] { confirm(); });
    addLink(QStringLiteral("Регистрация"), QStringLiteral("access-register"),
            [this] { m_router.go(QStringLiteral("/access/register")); });
    finish(m_code->edit());
    // The signal reports only later changes, so showPending() is also called once to fill the
    // label with the current state.
    connect(&m_providers.pendingRegistrationProvider, &ProviderBase::changed, this, &CodeScreen::showPending);
    showPending();
}

void CodeScreen::showPending() {
    const std::optional<PendingRegistration> pending = m_providers.pendingRegistrationProvider.read();
    // Without a pending registration the label asks for a login instead; confirm() does not depend
    // on it.
    m_pending->setText(pending ? pending->login : QStringLiteral("Укажите логин"));
}

void CodeScreen::confirm() {
    // Anchored at both ends, so exactly six ASCII digits pass: 012345 does, 12345 and 1234567 do
    // not. A mismatch shows the error at once, without a request or a busy state.
    static const QRegularExpression sixDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    if (!sixDigits.match(m_code->text()).hasMatch()) {
        showError(QStringLiteral("Код неверный или устарел"));
        return;
    }
    run(m_providers.accessModeProvider.confirmCode(m_code->text()),
        [this] { m_router.go(QStringLiteral("/access")); });
}

} // namespace vovavev
