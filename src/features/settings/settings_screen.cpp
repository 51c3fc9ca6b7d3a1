/*
 * Lays out the settings page as one column of blocks and keeps the access mode, exchange status
 * and theme shown in it in step with their providers. The constructor builds the blocks, which
 * also fills the member pointers, then connects the providers' changed signals to the show
 * functions and runs these once for the starting state. Clicks go the other way: a handler calls a
 * provider, and the page follows when that provider reports a change. Signing out takes the
 * longest path, with an exchange first and a question to the user if that exchange fails.
 */
#include "features/settings/settings_screen.h"

#include "data/database_provider.h"
#include "domain/account_settings.h"
#include "features/settings/account_sections.h"
#include "features/settings/backup_section.h"
#include "features/settings/opening_balances_editor.h"
#include "shared/widgets/banks_editor.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/delete_account_dialog.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "state/when_finished.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vovavev {

SettingsScreen::SettingsScreen(const ScreenArgs& args)
    : ScreenPage(QStringLiteral("Настройки")), m_providers(args.providers) {
    setObjectName(QStringLiteral("settings-screen"));
    body()->setSpacing(metrics::blockSpacing);
    body()->addWidget(backToSignInBlock());
    body()->addWidget(themeBlock());
    body()->addWidget(new BanksEditor(m_providers, BanksEditor::Variant::settings));
    body()->addWidget(new OpeningBalancesEditor(m_providers));
    body()->addWidget(accountBlock());
    body()->addWidget(new BackupSection(m_providers));
    body()->addWidget(new EraseSection(m_providers));
    body()->addStretch(1);

    // The blocks have to exist before this point: the show functions use m_backToSignIn,
    // m_account, m_syncStatus and m_themes without a null check. The signals report later changes
    // only, so the three direct calls below give the page its first state.
    connect(&m_providers.accessModeProvider, &ProviderBase::changed, this, &SettingsScreen::showMode);
    connect(&m_providers.accountSyncProvider, &ProviderBase::changed, this, &SettingsScreen::showSyncStatus);
    connect(&m_providers.themeChoiceProvider, &ProviderBase::changed, this, &SettingsScreen::showThemeChoice);
    showMode();
    showThemeChoice();
    showSyncStatus();
}

// The block is created without a parent; adding it to the page body gives it one. It is kept in a
// member because showMode() shows and hides it as a whole, so the click below has no widget to
// update itself.
QWidget* SettingsScreen::backToSignInBlock() {
    m_backToSignIn = new QWidget;
    auto* row = new QHBoxLayout(m_backToSignIn);
    row->setContentsMargins(0, 0, 0, 0);
    auto* button = makeButton(QStringLiteral("К входу"));
    button->setObjectName(QStringLiteral("settings-back-to-sign-in"));
    connect(button, &QPushButton::clicked, this, [this] { m_providers.accessModeProvider.backToSignIn(); });
    row->addWidget(button);
    row->addStretch(1);
    return m_backToSignIn;
}

QWidget* SettingsScreen::accountBlock() {
    m_account = new QWidget;
    m_account->setObjectName(QStringLiteral("settings-account"));
    auto* column = new QVBoxLayout(m_account);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_syncStatus = makeText({}, TextStyle::bodyMedium);
    m_syncStatus->setObjectName(QStringLiteral("settings-sync-status"));
    m_syncStatus->setWordWrap(true);
    column->addWidget(m_syncStatus);
    column->addWidget(new DevicesSection(m_providers));
    auto* row = new QHBoxLayout;
    auto* remove = makeButton(QStringLiteral("Удалить аккаунт"));
    remove->setObjectName(QStringLiteral("settings-delete-account"));
    // The callback gets no text or an empty one when there is nothing to tell the user, and then
    // no snack-bar appears.
    connect(remove, &QPushButton::clicked, this, [this] {
        askDeleteAccount(this, m_providers, [this](const std::optional<QString>& message) {
            if (message && !message->isEmpty())
                showSnackBar(this, *message);
        });
    });
    auto* signOut = makeButton(QStringLiteral("Выйти"));
    signOut->setObjectName(QStringLiteral("settings-logout"));
    // The local variable hides the method of the same name, so the method has to be reached
    // through this.
    connect(signOut, &QPushButton::clicked, this, [this, signOut] { this->signOut(signOut); });
    row->addWidget(signOut);
    row->addWidget(remove);
    row->addStretch(1);
    column->addLayout(row);
    return m_account;
}

// Runs an exchange with the server and signs out from its result. The button is disabled until the
// result is in, so a second click cannot start another exchange meanwhile.
void SettingsScreen::signOut(QPushButton* button) {
    // Signing out empties the account database: what was changed here since the last exchange goes to
    // the server first, or the user decides to let it go.
    button->setEnabled(false);
    // The exchange may finish after the button has been destroyed; the QPointer is null by then,
    // where a plain pointer would dangle.
    QPointer<QPushButton> guard(button);
    whenFinished(
        m_providers.accountSyncProvider.syncBeforeSignOut(), this,
        [this, guard](const std::optional<QString>& failure) {
            if (guard)
                guard->setEnabled(true);
            // A failure that signed the device out already leaves nothing to ask.
            if (m_providers.accessModeProvider.read() != AccessMode::account)
                return;
            // The result is the text of a failure, so an empty optional means the exchange went
            // through and nothing is left to ask.
            if (!failure) {
                m_providers.accessModeProvider.logout();
                return;
            }
            // From here logout() is reached only through the confirm callback; a user who cancels
            // stays signed in. The failure text comes first in the question, followed by what
            // would be lost.
            openConfirmDialog(this, ConfirmKeys::keysFor(QStringLiteral("settings-logout")),
                              {QStringLiteral("Выйти без синхронизации?"),
                               *failure + QStringLiteral("\n\nИзменения, сделанные на этом устройстве после "
                                                         "последней синхронизации, пропадут."),
                               QStringLiteral("Выйти")},
                              [this] { m_providers.accessModeProvider.logout(); });
        },
        [guard](const std::exception_ptr&) {
            // An exception does not sign the user out: the button becomes usable again and the
            // account stays open.
            if (guard)
                guard->setEnabled(true);
        });
}

QWidget* SettingsScreen::themeBlock() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    // The gaps differ between the lines of this block, so the general spacing is zero and each gap
    // is added by hand.
    column->setSpacing(0);
    column->addWidget(makeText(QStringLiteral("Тема"), TextStyle::titleMedium));
    column->addSpacing(4);
    auto* explanation =
        makeText(QStringLiteral("Светлая, тёмная или такая же, как в системе."), TextStyle::bodyMedium);
    setMuted(explanation);
    column->addWidget(explanation);
    column->addSpacing(14);

    auto* card = new Card(nullptr, 0);
    card->body()->setContentsMargins(20, 8, 20, 8);
    // A button group is exclusive by default, so checking one radio button clears the one checked
    // before.
    m_themes = new QButtonGroup(this);
    const QList<std::tuple<AppThemeChoice, QString, QString>> lines = {
        {AppThemeChoice::system, QStringLiteral("Как в системе"), QStringLiteral("settings-theme-system")},
        {AppThemeChoice::light, QStringLiteral("Светлая"), QStringLiteral("settings-theme-light")},
        {AppThemeChoice::dark, QStringLiteral("Тёмная"), QStringLiteral("settings-theme-dark")},
    };
    for (const auto& [choice, text, key] : lines) {
        auto* radio = new QRadioButton(text);
        radio->setObjectName(key);
        radio->setCursor(Qt::PointingHandCursor);
        radio->setMinimumHeight(48);
        // The id is the enum value itself, which lets the click handler cast it straight back and
        // showThemeChoice() look the button up. A choice must not have the value -1, since Qt then
        // assigns an id of its own.
        m_themes->addButton(radio, int(choice));
        card->body()->addWidget(radio);
    }
    // idClicked comes from clicks and not from setChecked(), so showing a stored choice does not
    // select it again.
    connect(m_themes, &QButtonGroup::idClicked, this,
            [this](int id) { m_providers.themeChoiceProvider.select(AppThemeChoice(id)); });
    column->addWidget(card);
    return block;
}

void SettingsScreen::showMode() {
    // Each block belongs to one mode, so they are never visible together, and a mode other than
    // these two hides both.
    const AccessMode mode = m_providers.accessModeProvider.read();
    m_backToSignIn->setVisible(mode == AccessMode::local);
    m_account->setVisible(mode == AccessMode::account);
}

void SettingsScreen::showSyncStatus() {
    const SyncStatus& status = m_providers.accountSyncProvider.read();
    const std::optional<QString> text =
        syncStatusText(status.lastSuccess, status.failure, status.clockSkewSeconds, status.leftOut);
    m_syncStatus->setText(text.value_or(QString()));
    m_syncStatus->setVisible(text.has_value());
    // A failure is what the user has to act on; a success is a quiet note.
    const bool warning = status.failure || status.leftOut ||
                         (status.clockSkewSeconds && qAbs(*status.clockSkewSeconds) > clockSkewNoticeSeconds);
    // Both properties are set from the same flag on each call, so a label that showed a failure
    // returns to the quiet look after a success. The skew counts in either direction, and one
    // exactly equal to clockSkewNoticeSeconds is not yet a warning.
    setMuted(m_syncStatus, !warning);
    setStyleProperty(m_syncStatus, "errorText", warning);
}

void SettingsScreen::showThemeChoice() {
    const auto& state = m_providers.themeChoiceProvider.read();
    // Until the choice is first read (or when it could not be) the window follows the system, and so does the
    // line.
    const AppThemeChoice shown = state.data.value_or(AppThemeChoice::system);
    // button() returns null for a value that has no line in the group; the current mark then stays
    // as it is.
    if (QAbstractButton* button = m_themes->button(int(shown)))
        button->setChecked(true);
}

} // namespace vovavev
