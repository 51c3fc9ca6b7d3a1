#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vovavev {

// The dialogs of the backup section. Each is opened with open() and deletes itself when closed.

// "Сохранить копию": an open file or one sealed with a pass phrase. chosen(sealed) tells the choice; a
// dismissed dialog says nothing.
class BackupKindDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BackupKindDialog(QWidget* parent);

signals:
    void chosen(bool sealed);
};

class TextField;

// "Файл с парольной фразой": asks for the pass phrase, hidden as it is typed. It can only be confirmed
// with a phrase; phraseGiven(phrase) then, nothing when cancelled. Sealing asks for it twice and goes on
// only when both agree (a typo would make a copy nobody can open); opening asks once. The fields are
// emptied when the dialog closes.
class PassPhraseDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { seal, open };
    PassPhraseDialog(Purpose purpose, QWidget* parent);

signals:
    void phraseGiven(const QString& phrase);

private:
    void confirm();
    void phraseEdited();

    QLineEdit* m_phrase;
    TextField* m_repeatField = nullptr;
    QLineEdit* m_repeat = nullptr;
    QPushButton* m_confirm;
};

// One line of text while work runs elsewhere; neither Escape nor a click outside closes it, only the flow
// that showed it (finish()).
class WaitingDialog final : public QDialog {
    Q_OBJECT
public:
    WaitingDialog(const QString& text, QWidget* parent);
    void finish() { QDialog::done(Accepted); }

protected:
    void reject() override {}
};

// "Открыть копию": what the backup holds, and whether to add its new records or replace everything.
// modeChosen(replace); a dismissed dialog says nothing.
class BackupPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    BackupPreviewDialog(const QString& previewText, QWidget* parent);

signals:
    void modeChosen(bool replace);
};

} // namespace vovavev
