/*
 * Builds the sign-in page and carries a sign-in from the typed fields to the provider's answer.
 * The constructor lays out the card, subscribes to the access mode and the notice, then shows both
 * by hand, because a change signal says nothing of the state before it. signIn checks the fields
 * in order, stops at the first problem and passes the request to the access mode provider. The
 * callbacks may run after the page is gone, so they reach it through a guarded pointer. m_busy
 * keeps a second request from starting while one is out.
 */
#include "features/access/gate_screen.h"

#include "core/input_format.h"
#include "data/database_provider.h"
#include "features/access/access_page.h"
#include "features/access/server_address_line.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "state/when_finished.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// Also compared with the text a login returns, so its wording decides whether the name field comes
// back after a refusal.
const QString deviceNameMessage = QStringLiteral("Укажите название устройства");
// One limit for the field and for the check in signIn, which also covers a stored name that never
// went through the field.
constexpr int maxDeviceNameLength = 40;

} // namespace

GateScreen::GateScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Vovavev")), m_providers(args.providers), m_router(args.router),
      m_content(new Card(nullptr, 28)) {
    setObjectName(QStringLiteral("gate-screen"));
    // The cast holds because the initializer list creates m_content as a Card; the member is a
    // plain QWidget since later code just shows or hides it.
    auto* column = static_cast<Card*>(m_content)->body();
    column->addWidget(makeText(QStringLiteral("Вход"), TextStyle::headlineSmall));
    column->addSpacing(12);
    column->addWidget(
        makeText(QStringLiteral("Войдите в аккаунт или откройте кассу только на этом устройстве."),
                 TextStyle::bodyLarge));
    m_notice = makeText(QString(), TextStyle::bodyLarge);
    m_notice->setObjectName(QStringLiteral("access-notice"));
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_notice);
    column->addSpacing(16);

    m_login = new TextField(QStringLiteral("Логин"), QStringLiteral("access-login-name"));
    attachLoginInputFormatter(m_login->edit());
    column->addWidget(m_login);
    column->addSpacing(8);
    m_password = new TextField(QStringLiteral("Пароль"), QStringLiteral("access-password"));
    hidePassword(m_password->edit());
    column->addWidget(m_password);
    column->addSpacing(8);
    m_deviceName = new TextField(QStringLiteral("Название устройства"), QStringLiteral("access-device-name"));
    m_deviceName->setHelperText(QStringLiteral("Например, Кухня или Ноутбук"));
    m_deviceName->edit()->setMaxLength(maxDeviceNameLength);
    attachSentenceCapitalization(m_deviceName->edit());
    // Hidden until loadIdentity finds that no name is stored.
    m_deviceName->hide();
    column->addWidget(m_deviceName);
    m_error = makeErrorText();
    m_error->setObjectName(QStringLiteral("access-error"));
    m_error->hide();
    column->addWidget(m_error);
    column->addSpacing(4);
    column->addWidget(new ServerAddressLine(m_providers));
    column->addSpacing(8);

    m_signIn = makeButton(QStringLiteral("Вход"), ButtonStyle::filled);
    m_signIn->setObjectName(QStringLiteral("access-login"));
    connect(m_signIn, &QPushButton::clicked, this, &GateScreen::signIn);
    // Enter reaches signIn without the button, so disabling the button alone would not stop a
    // repeated request.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &GateScreen::signIn);
    auto* main = new QHBoxLayout;
    main->addWidget(m_signIn);
    main->addStretch(1);
    column->addLayout(main);
    column->addSpacing(8);

    auto* registration = makeButton(QStringLiteral("Регистрация"), ButtonStyle::text);
    registration->setObjectName(QStringLiteral("access-register"));
    connect(registration, &QPushButton::clicked, this,
            [this] { m_router.push(QStringLiteral("/access/register")); });
    auto* forgot = makeButton(QStringLiteral("Забыл пароль"), ButtonStyle::text);
    forgot->setObjectName(QStringLiteral("access-forgot"));
    connect(forgot, &QPushButton::clicked, this, [this] { m_router.push(QStringLiteral("/access/forgot")); });
    auto* local = makeButton(QStringLiteral("На этом устройстве"), ButtonStyle::outlined);
    local->setObjectName(QStringLiteral("access-local"));
    connect(local, &QPushButton::clicked, this, [this] { m_providers.accessModeProvider.useThisDevice(); });
    // Two rows, so the page also fits a narrow window.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(registration);
    buttons->addWidget(forgot);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(8);
    auto* thisDevice = new QHBoxLayout;
    thisDevice->addWidget(local);
    thisDevice->addStretch(1);
    column->addLayout(thisDevice);

    body()->addSpacing(16);
    body()->addWidget(m_content);
    body()->addStretch(1);
    connect(&m_providers.accessModeProvider, &ProviderBase::changed, this, &GateScreen::showMode);
    connect(&m_providers.accessNoticeProvider, &ProviderBase::changed, this, &GateScreen::showNotice);
    // These calls use the labels, the card and the name field, so they stay after the layout code.
    showMode();
    showNotice();
    loadIdentity();
}

void GateScreen::showMode() {
    // In boot mode the whole card is hidden; the subscription brings it back once the mode
    // changes.
    m_content->setVisible(m_providers.accessModeProvider.read() != AccessMode::boot);
}

void GateScreen::showNotice() {
    const std::optional<QString> notice = m_providers.accessNoticeProvider.read();
    m_notice->setText(notice.value_or(QString()));
    // A missing notice and an empty one look the same: the label takes no room.
    m_notice->setVisible(notice.has_value() && !notice->isEmpty());
}

void GateScreen::loadIdentity() {
    const DeviceIdentity identity = m_providers.deviceIdentityProvider.read().load();
    m_deviceId = identity.id;
    m_loadedName = identity.name;
    m_identityLoaded = true;
    // Depends on whether a name is stored at all, not on its text.
    m_deviceName->setVisible(!m_loadedName);
}

// An empty text clears the error and hides its label, which is how signIn removes the message of
// an earlier try.
void GateScreen::showError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void GateScreen::setBusy(bool busy) {
    m_busy = busy;
    m_signIn->setEnabled(!busy);
}

void GateScreen::signIn() {
    if (m_busy)
        return;
    const std::optional<QString> login = normalizeLogin(m_login->text());
    if (!login) {
        showError(QStringLiteral("Укажите логин"));
        return;
    }
    // Taken as typed, without trimming, so spaces count as part of the password.
    const QString password = m_password->text();
    if (password.isEmpty()) {
        showError(QStringLiteral("Неверный логин или пароль"));
        return;
    }
    // A stored name wins over the field, which is hidden in that case. The length is measured
    // after trimming: 40 letters with a space on each side still pass.
    const QString name = m_loadedName.value_or(m_deviceName->text()).trimmed();
    if (name.isEmpty() || name.size() > maxDeviceNameLength) {
        showError(deviceNameMessage);
        return;
    }
    setBusy(true);
    showError(QString());
    if (!m_identityLoaded)
        loadIdentity();
    // A successful sign-in leaves this page at once; the name is stored even when the page is gone.
    QPointer<GateScreen> self(this);
    // Kept apart from the page because the name is saved even when self is already null. The
    // provider, not the page, is the context of the callbacks for the same reason.
    Providers* providers = &m_providers;
    whenFinished(
        m_providers.accessModeProvider.login(m_deviceId, name, *login, password),
        &m_providers.accessModeProvider,
        [self, providers, name](const AccessController::Outcome& outcome) {
            // An outcome without a value means success; otherwise it holds the message to show.
            if (!outcome)
                providers->deviceIdentityProvider.read().saveName(name);
            if (!self)
                return;
            self->setBusy(false);
            self->showError(outcome.value_or(QString()));
            if (outcome == deviceNameMessage) {
                // Without this reset the next try would take the refused stored name again, and
                // what the user types into the field shown here would be ignored.
                self->m_loadedName.reset();
                self->m_deviceName->show();
            }
        },
        [self](std::exception_ptr error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showError(failureMessage(error));
        });
}

} // namespace vovavev
