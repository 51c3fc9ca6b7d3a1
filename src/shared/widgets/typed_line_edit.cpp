#include "shared/widgets/typed_line_edit.h"

#include "core/input_format.h"

#include <QLineEdit>

namespace vovavev {

namespace {

// Lives as a child of the edit and remembers the last accepted text, to go back to on a refusal.
class TypingFilter final : public QObject {
public:
    TypingFilter(QLineEdit* edit, CheckingFilter filter) : QObject(edit), m_filter(std::move(filter)) {
        m_accepted = edit->text();
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit](const QString& text) { edited(edit, text); });
        // Text set by the program counts as accepted. The edit's own text is read rather than the signal's:
        // after a refusal Qt still delivers the change with the refused text, which must not be taken.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            if (!m_applying)
                m_accepted = edit->text();
        });
    }

private:
    void edited(QLineEdit* edit, const QString& text) {
        const std::optional<QString> result = m_filter(text);
        const QString shown = result ? *result : m_accepted;
        m_applying = true;
        if (edit->text() != shown)
            edit->setText(shown);
        m_applying = false;
        m_accepted = shown;
        edit->setCursorPosition(int(shown.size()));
    }

    CheckingFilter m_filter;
    QString m_accepted;
    bool m_applying = false;
};

} // namespace

void attachTypingFilter(QLineEdit* edit, CheckingFilter filter) {
    new TypingFilter(edit, std::move(filter));
}

void attachTypingFilter(QLineEdit* edit, CleaningFilter filter) {
    attachTypingFilter(edit, CheckingFilter([filter = std::move(filter)](const QString& text) {
                           return std::optional<QString>(filter(text));
                       }));
}

void attachMoneyInputFormatter(QLineEdit* edit) {
    attachTypingFilter(edit, CheckingFilter(formatMoneyInput));
}

void attachRateInputFormatter(QLineEdit* edit) {
    attachTypingFilter(edit, CheckingFilter(formatRateInput));
}

void attachLoginInputFormatter(QLineEdit* edit) {
    attachTypingFilter(edit, CleaningFilter(formatLoginInput));
}

void attachEmailInputFormatter(QLineEdit* edit) {
    attachTypingFilter(edit, CleaningFilter(formatEmailInput));
}

void attachCodeInputFormatter(QLineEdit* edit) {
    attachTypingFilter(edit, CleaningFilter(formatCodeInput));
}

void attachSentenceCapitalization(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        // Only the first letter, so a deliberate small letter later stays.
        const QString trimmed = text.trimmed();
        if (trimmed.size() != 1 || !trimmed.at(0).isLower())
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(cursor);
    });
}

} // namespace vovavev
