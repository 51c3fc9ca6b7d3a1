/*
 * Builds the common card layout of the access pages and runs their server operations. A derived
 * constructor adds fields, then the error label, the submit button and links, in the order they
 * should appear, and ends with finish(). A press goes through the busy check to the page's action,
 * which usually hands a future to run(). The busy flag, the submit buttons and the error label are
 * the state these steps share.
 */
#include "features/access/access_page.h"

#include "core/input_format.h"
#include "data/database_provider.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/form_keys.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "state/when_finished.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vovavev {

// The column is set here, before the add functions run, because they append to it without a check.
AccessPage::AccessPage(const ScreenArgs& args, const QString& heading, const QString& key)
    : ScreenPage(QStringLiteral("Vovavev")), m_providers(args.providers), m_router(args.router) {
    setObjectName(key);
    auto* card = new Card(nullptr, 28);
    m_column = card->body();
    m_column->addWidget(makeText(heading, TextStyle::headlineSmall));
    m_column->addSpacing(12);
    body()->addSpacing(16);
    body()->addWidget(card);
    body()->addStretch(1);
}

TextField* AccessPage::addEmailField() {
    auto* field = new TextField(QStringLiteral("Почта"), QStringLiteral("access-email"));
    attachEmailInputFormatter(field->edit());
    m_column->addWidget(field);
    m_column->addSpacing(8);
    return field;
}

TextField* AccessPage::addLoginField() {
    auto* field = new TextField(QStringLiteral("Логин"), QStringLiteral("access-login-name"));
    attachLoginInputFormatter(field->edit());
    m_column->addWidget(field);
    m_column->addSpacing(8);
    return field;
}

TextField* AccessPage::addPasswordField(const QString& label, const QString& key) {
    auto* field = new TextField(label, key);
    hidePassword(field->edit());
    m_column->addWidget(field);
    m_column->addSpacing(8);
    return field;
}

// Must be called before showError(), errorText() or run(), which use the label without a null
// check. It stays hidden until a text arrives.
void AccessPage::addError() {
    m_error = makeErrorText();
    m_error->setObjectName(QStringLiteral("access-error"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    m_column->addWidget(m_error);
    m_column->addSpacing(12);
}

QPushButton* AccessPage::addSubmit(const QString& text, const QString& key, QWidget* lastField,
                                   std::function<void()> submit) {
    auto* button = makeButton(text, ButtonStyle::filled);
    button->setObjectName(key);
    // Only buttons in this list are disabled by setBusy(); links are not added to it and stay
    // usable during a request.
    m_serverButtons.append(button);
    // Enter and the shortcut reach the page while the button is disabled.
    const auto press = [this, action = std::move(submit)] {
        if (!m_busy)
            action();
    };
    connect(button, &QPushButton::clicked, this, press);
    // A null or other kind of widget leaves Enter unconnected; the click and the shortcut still
    // work.
    if (auto* edit = qobject_cast<QLineEdit*>(lastField))
        connect(edit, &QLineEdit::returnPressed, this, press);
    addSaveShortcut(this, press);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    m_column->addLayout(row);
    m_column->addSpacing(8);
    return button;
}

QPushButton* AccessPage::addLink(const QString& text, const QString& key, std::function<void()> pressed) {
    // The row is created by the first link, so that call decides where in the column the links
    // stand.
    if (!m_links) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        m_column->addLayout(row);
        m_links = row;
    }
    auto* button = makeButton(text, ButtonStyle::text);
    button->setObjectName(key);
    connect(button, &QPushButton::clicked, this, pressed);
    // Inserts before the trailing stretch to keep the links on the left: the first goes to index
    // 0, the second to index 1.
    m_links->insertWidget(m_links->count() - 1, button);
    return button;
}

void AccessPage::finish(QWidget* firstField) {
    setFirstFocus(firstField);
    // Again once the router has shown the page and placed the focus by its own rule.
    QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(firstField)] {
        if (field)
            setFirstFocus(field);
    });
}

void AccessPage::setBusy(bool busy) {
    m_busy = busy;
    for (QPushButton* button : m_serverButtons)
        button->setEnabled(!busy);
}

void AccessPage::showError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QString AccessPage::errorText() const {
    return m_error->text();
}

// Any message in the outcome is shown and skips `done`, even an empty one, which leaves the label
// hidden. `done` runs last, after the page is enabled again, so it may navigate away. A failed
// future ends the busy state too, with the text from failureMessage().
void AccessPage::run(QFuture<std::optional<QString>> operation, std::function<void()> done) {
    setBusy(true);
    showError(QString());
    QPointer<AccessPage> self(this);
    whenFinished(
        operation, this,
        [self, done](const std::optional<QString>& outcome) {
            if (!self)
                return;
            self->setBusy(false);
            if (outcome) {
                self->showError(*outcome);
                return;
            }
            if (done)
                done();
        },
        [self](std::exception_ptr error) {
            if (!self)
                return;
            self->setBusy(false);
            self->showError(failureMessage(error));
        });
}

// The e-mail field is created in the initializer list, so it stands above whatever the derived
// constructor adds.
EmailStepPage::EmailStepPage(const ScreenArgs& args, const QString& heading, const QString& key)
    : AccessPage(args, heading, key), m_email(addEmailField()) {}

void EmailStepPage::addStepEnd(const QString& submitText, const QString& submitKey, QWidget* lastField,
                               QWidget* underError) {
    addError();
    if (underError)
        column()->addWidget(underError);
    // submit() is virtual and is reached only from a press, after construction, so the derived
    // override runs. It receives the normalized e-mail; when normalizeEmail() gives nothing, the
    // error is shown instead and submit() is not called.
    addSubmit(submitText, submitKey, lastField, [this] {
        if (const std::optional<QString> email = normalizeEmail(m_email->text()))
            submit(*email);
        else
            showError(QStringLiteral("Укажите почту"));
    });
    addLink(QStringLiteral("Вход"), QStringLiteral("access-sign-in"),
            [this] { m_router.go(QStringLiteral("/access")); });
    finish(m_email->edit());
}

} // namespace vovavev
