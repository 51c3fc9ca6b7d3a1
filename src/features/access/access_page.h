#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/password_text.h"
#include "shared/widgets/screen_page.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vovavev {

class TextField;

// What the registration, code, recovery and new-password pages share with the sign-in page: a card with
// the heading, the fields, the error under them, and buttons that wait for the server while it answers.
class AccessPage : public ScreenPage {
    Q_OBJECT
protected:
    AccessPage(const ScreenArgs& args, const QString& heading, const QString& key);

    // The card's column; the page adds its content here, then calls finish().
    QVBoxLayout* column() const { return m_column; }
    // The fields: e-mail, login (with the help text on the registration page), a hidden password.
    TextField* addEmailField();
    TextField* addLoginField();
    TextField* addPasswordField(const QString& label, const QString& key);
    // The error text, under the fields.
    void addError();
    // The page's main button: disabled while busy; Enter in the last field and Ctrl+Enter anywhere on
    // the page press it too, and do nothing while busy.
    QPushButton* addSubmit(const QString& text, const QString& key, QWidget* lastField,
                           std::function<void()> submit);
    // A button in the row under the main one.
    QPushButton* addLink(const QString& text, const QString& key, std::function<void()> pressed);
    void finish(QWidget* firstField);

    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    void showError(const QString& error);
    QString errorText() const;
    // Runs a controller operation: busy until it answers; then done(outcome) on success (no message), or
    // the message shown. Nothing happens when the page is gone by then.
    void run(QFuture<std::optional<QString>> operation, std::function<void()> done = {});

    Providers& m_providers;
    AppRouter& m_router;

private:
    QVBoxLayout* m_column;
    QLabel* m_error = nullptr;
    QBoxLayout* m_links = nullptr;
    QList<QPushButton*> m_serverButtons;
    bool m_busy = false;
};

// The first step of registration and of recovery: the e-mail on top, the page's own fields under it,
// then the error, the button that hands the e-mail on, and the way back to sign-in.
class EmailStepPage : public AccessPage {
    Q_OBJECT
protected:
    EmailStepPage(const ScreenArgs& args, const QString& heading, const QString& key);

    // After the page's own fields: the error, `underError` if any, the button (also pressed by Enter in
    // `lastField`) and the sign-in link.
    void addStepEnd(const QString& submitText, const QString& submitKey, QWidget* lastField,
                    QWidget* underError = nullptr);
    // The button was pressed with an e-mail typed.
    virtual void submit(const QString& email) = 0;

    TextField* m_email;
};

} // namespace vovavev
