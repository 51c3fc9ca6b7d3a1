#include "features/settings/backup_dialogs.h"

#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// The style of the program, with a bullet for each hidden character of a password field.
class BulletStyle final : public QProxyStyle {
public:
    // Answers this one hint itself and passes all others on, so the field otherwise looks as the
    // program's style draws it.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Title, then the dialog's own content, then its buttons at the right.
QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title) {
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // The dialog deletes itself on closing, so whoever creates it with new must not delete it or
    // keep a plain pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    // Default margins; a caller may set its own on the returned column, as BackupKindDialog does.
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    column->addWidget(makeText(title, TextStyle::titleLarge, dialog));
    return column;
}

} // namespace

BackupKindDialog::BackupKindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("backup-kind-dialog"));
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Сохранить копию"));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    // Text of the button, its object name, and whether the file is to be sealed.
    const QList<std::tuple<QString, QString, bool>> options = {
        {QStringLiteral("Открытый файл"), QStringLiteral("backup-open-file"), false},
        {QStringLiteral("Файл с парольной фразой"), QStringLiteral("backup-closed-file"), true},
    };
    for (const auto& [text, key, sealed] : options) {
        QPushButton* option = makeButton(text, ButtonStyle::text, this);
        option->setObjectName(key);
        option->setStyleSheet(QStringLiteral("text-align: left;"));
        option->setMinimumHeight(48);
        // The init-capture makes a plain copy of the structured binding, which C++17 does not
        // allow to be captured by name.
        connect(option, &QPushButton::clicked, this, [this, sealed = sealed] {
            // Closing on accept deletes the dialog only later, from the event loop, so the signal
            // can still be emitted from it. accept() does not emit rejected(), so a caller can
            // treat that signal as a pure cancel.
            accept();
            emit chosen(sealed);
        });
        column->addWidget(option);
    }
    setMinimumWidth(360);
}

PassPhraseDialog::PassPhraseDialog(Purpose purpose, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("backup-phrase-dialog"));
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Файл с парольной фразой"));
    // Every typed character shows as a bullet, whatever the style would choose.
    auto* bullets = new BulletStyle;
    bullets->setParent(this);
    const auto hiddenField = [this, column, bullets](const QString& label, const QString& key) {
        auto* field = new TextField(label, key, this);
        field->edit()->setEchoMode(QLineEdit::Password);
        field->edit()->setStyle(bullets);
        column->addWidget(field);
        return field;
    };
    m_phrase = hiddenField(QStringLiteral("Парольная фраза"), QStringLiteral("backup-phrase"))->edit();
    if (purpose == Purpose::seal) {
        m_repeatField =
            hiddenField(QStringLiteral("Повторите пароль"), QStringLiteral("backup-phrase-repeat"));
        m_repeat = m_repeatField->edit();
    }

    QPushButton* cancel = makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this);
    cancel->setObjectName(QStringLiteral("backup-phrase-cancel"));
    m_confirm = makeButton(QStringLiteral("Сохранить"), ButtonStyle::text, this);
    m_confirm->setObjectName(QStringLiteral("backup-phrase-confirm"));
    m_confirm->setEnabled(false);
    // Enter in the field must not reach a default button: it confirms only a phrase.
    cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    column->addLayout(dialogButtonRow({cancel, m_confirm}));

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &PassPhraseDialog::confirm);
    connect(m_phrase, &QLineEdit::textChanged, this, &PassPhraseDialog::phraseEdited);
    // The phrases are not kept in the fields once the dialog has served.
    connect(this, &QDialog::finished, m_phrase, &QLineEdit::clear);
    if (m_repeat) {
        // Return in the first field goes on to the second until that one is filled.
        connect(m_phrase, &QLineEdit::returnPressed, this, [this] {
            if (m_repeat->text().isEmpty())
                m_repeat->setFocus(Qt::TabFocusReason);
            else
                confirm();
        });
        connect(m_repeat, &QLineEdit::returnPressed, this, &PassPhraseDialog::confirm);
        connect(m_repeat, &QLineEdit::textChanged, this, &PassPhraseDialog::phraseEdited);
        connect(this, &QDialog::finished, m_repeat, &QLineEdit::clear);
    } else {
        connect(m_phrase, &QLineEdit::returnPressed, this, &PassPhraseDialog::confirm);
    }
    setMinimumWidth(420);
    m_phrase->setFocus();
}

void PassPhraseDialog::phraseEdited() {
    m_confirm->setEnabled(!m_phrase->text().isEmpty() && (!m_repeat || !m_repeat->text().isEmpty()));
    // A mismatch is told once the person tries to go on; typing again takes the word back.
    if (m_repeatField)
        m_repeatField->setErrorText({});
}

void PassPhraseDialog::confirm() {
    const QString phrase = m_phrase->text();
    if (phrase.isEmpty())
        return;
    if (m_repeat && m_repeat->text() != phrase) {
        m_repeatField->setErrorText(QStringLiteral("Пароли не совпадают"));
        // Taller for the line under the field, rather than the field flatter.
        adjustSize();
        m_repeat->setFocus(Qt::OtherFocusReason);
        m_repeat->selectAll();
        return;
    }
    accept();
    emit phraseGiven(phrase);
}

// Shown while a job runs. Since reject() does nothing, the owner has to call finish() on every
// outcome of the job, or the modal dialog stays and blocks the window.
WaitingDialog::WaitingDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("backup-waiting-dialog"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text);
    // No close button: only the flow ends the wait.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~Qt::WindowCloseButtonHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    QLabel* line = makeText(text, TextStyle::bodyLarge, this);
    line->setObjectName(QStringLiteral("backup-waiting-text"));
    column->addWidget(line);
    // Moves while the work runs elsewhere: the window is alive.
    auto* busy = new QProgressBar(this);
    // A range from 0 to 0 makes the bar a busy indicator without a percentage, since the progress
    // of the work is not known here.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(6);
    column->addWidget(busy);
    setMinimumWidth(320);
}

BackupPreviewDialog::BackupPreviewDialog(const QString& previewText, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("backup-preview-dialog"));
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Открыть копию"));
    QLabel* text = makeText(previewText, TextStyle::bodyMedium, this);
    text->setObjectName(QStringLiteral("backup-preview-text"));
    text->setWordWrap(true);
    setMuted(text);
    column->addWidget(text);
    column->addSpacing(8);

    QPushButton* cancel = makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this);
    cancel->setObjectName(QStringLiteral("backup-preview-cancel"));
    QPushButton* merge = makeButton(QStringLiteral("Добавить новые"), ButtonStyle::text, this);
    merge->setObjectName(QStringLiteral("backup-merge"));
    QPushButton* replace = makeButton(QStringLiteral("Заменить всё"), ButtonStyle::text, this);
    replace->setObjectName(QStringLiteral("backup-replace"));
    // Return presses the focused button, as in every other dialog; nothing is the default otherwise.
    for (QPushButton* button : {cancel, merge, replace})
        button->setAutoDefault(true);
    column->addLayout(dialogButtonRow({cancel, merge, replace}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each button is paired with the value it sends: false adds the new records, true replaces
    // everything.
    for (auto [button, isReplace] : {std::pair{merge, false}, std::pair{replace, true}})
        connect(button, &QPushButton::clicked, this, [this, isReplace = isReplace] {
            accept();
            emit modeChosen(isReplace);
        });
    setMinimumWidth(440);
    setMaximumWidth(560);
    // Focus starts on adding, so Return pressed right after the dialog opens cannot replace the
    // user's data.
    merge->setFocus();
}

} // namespace vovavev
