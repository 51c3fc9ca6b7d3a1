/*
 * Shows the address of the server in use and lets the user replace it through a dialog. The
 * dialog's save button runs serverAddressProblem first; an accepted address is written, the API
 * client is invalidated, and the line is drawn again from the client's base URL. The label thus
 * follows the client and not the typed text.
 */
#include "features/access/server_address_line.h"

#include "data/api_client.h"
#include "data/database_provider.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vovavev {

// Tests the form of the address first and the policy second, and returns the first problem found.
std::optional<QString> serverAddressProblem(const QString& typed) {
    const QUrl url(typed.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (typed.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("Укажите адрес вида https://example.org");
    // Reached with a valid http or https URL that has a host, so the refusal here is about the
    // address itself, not its spelling.
    if (!serverUrlAllowed(url))
        return plainHttpRefusedMessage;
    return std::nullopt;
}

ServerAddressLine::ServerAddressLine(Providers& providers, QWidget* parent)
    : QWidget(parent), m_providers(providers), m_text(makeText({}, TextStyle::bodyMedium, this)),
      m_change(makeButton(QStringLiteral("Изменить"), ButtonStyle::text, this)) {
    m_text->setObjectName(QStringLiteral("access-server-address"));
    m_text->setWordWrap(true);
    setMuted(m_text);
    m_change->setObjectName(QStringLiteral("access-server-change"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_text, 1);
    row->addWidget(m_change, 0, Qt::AlignVCenter);
    connect(m_change, &QPushButton::clicked, this, &ServerAddressLine::askForAddress);
    showAddress();
}

void ServerAddressLine::showAddress() {
    // A variable that holds just spaces counts as unset, and the button stays.
    const bool fromEnvironment = !qEnvironmentVariable("VOVAVEV_SERVER_URL").trimmed().isEmpty();
    const QUrl url = m_providers.apiClientProvider.read().baseUrl();
    m_text->setText(QStringLiteral("Сервер: ") + url.toString());
    m_change->setVisible(!fromEnvironment);
}

void ServerAddressLine::askForAddress() {
    auto* dialog =
        new ConfirmDialog({QStringLiteral("access-server-dialog"), QStringLiteral("access-server-cancel"),
                           QStringLiteral("access-server-save")},
                          {QStringLiteral("Адрес сервера"),
                           QStringLiteral("Сервер, на котором живёт аккаунт: https://… или "
                                          "http://127.0.0.1:порт на этом компьютере."),
                           QStringLiteral("Сохранить")},
                          this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* field = new TextField(QStringLiteral("Адрес"), QStringLiteral("access-server-url"), dialog);
    field->setText(m_providers.apiClientProvider.read().baseUrl().toString());
    // Index 2 puts the field among the dialog's own rows, so it depends on the order in which
    // ConfirmDialog adds them.
    if (auto* column = qobject_cast<QVBoxLayout*>(dialog->layout()))
        column->insertWidget(2, field);
    // The address is checked before the dialog closes; a wrong one stays to be mended.
    QPushButton* save = dialog->actionButton();
    // Removes the dialog's own reaction to the button, which would otherwise act before the check.
    // It has to come before the connect below: that connection has the dialog as its context too
    // and would be removed with the rest.
    QObject::disconnect(save, &QPushButton::clicked, dialog, nullptr);
    connect(save, &QPushButton::clicked, dialog, [this, dialog, field] {
        if (const auto problem = serverAddressProblem(field->text())) {
            field->setErrorText(*problem);
            return;
        }
        // The order matters: the address is stored before the client is invalidated, and
        // showAddress comes last because it reads the client again.
        m_providers.serverAddressProvider.read().write(QUrl(field->text().trimmed()).toString());
        m_providers.apiClientProvider.invalidate();
        showAddress();
        dialog->accept();
    });
    save->setDefault(true); // Enter in the field saves
    // open returns at once, so the focus and the selection below are set while the dialog is up;
    // typing then replaces the old address.
    dialog->open();
    field->edit()->setFocus();
    field->edit()->selectAll();
}

} // namespace vovavev
