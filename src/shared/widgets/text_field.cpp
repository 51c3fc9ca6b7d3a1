/*
 * Builds a form field as a column of label, line edit, helper text and error text, and can place a
 * suffix label inside a line edit. The setters store their text in the child widgets themselves,
 * and showUnder reads it back to decide which line shows under the edit. A suffix is a child label
 * plus an event filter that moves it when the edit changes size; attachSuffix must come before
 * setSuffix, which finds both by object name.
 */
#include "shared/widgets/text_field.h"

#include "shared/widgets/text.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vovavev {

TextField::TextField(const QString& label, const QString& key, QWidget* parent)
    : QWidget(parent), m_label(makeText(label, TextStyle::titleSmall, this)), m_edit(new QLineEdit(this)),
      m_helper(makeText({}, TextStyle::bodyMedium, this)), m_error(makeErrorText({}, this)) {
    m_edit->setObjectName(key);
    m_error->setObjectName(key + QStringLiteral("-error"));
    m_label->setBuddy(m_edit);
    m_label->setVisible(!label.isEmpty());
    setMuted(m_helper);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_helper);
    column->addWidget(m_error);
    showUnder();
}

QString TextField::text() const {
    return m_edit->text();
}

void TextField::setText(const QString& text) {
    m_edit->setText(text);
}

void TextField::setLabel(const QString& label) {
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void TextField::setHintText(const QString& hint) {
    m_edit->setPlaceholderText(hint);
}

void TextField::setHelperText(const QString& helper) {
    m_helper->setText(helper);
    showUnder();
}

// The property switches the edit's border in the style sheet; showUnder comes last because it
// reads the new error text.
void TextField::setErrorText(const QString& error) {
    m_error->setText(error);
    setStyleProperty(m_edit, "hasError", !error.isEmpty());
    showUnder();
}

QString TextField::errorText() const {
    return m_error->text();
}

void TextField::setDense(bool dense) {
    setStyleProperty(m_edit, "dense", dense);
}

// The error wins over the helper. The helper text is only hidden, so it comes back when the error
// is cleared.
void TextField::showUnder() {
    m_error->setVisible(!m_error->text().isEmpty());
    m_helper->setVisible(m_error->text().isEmpty() && !m_helper->text().isEmpty());
}

namespace {

// Keeps the suffix label at the right end of its edit and the typed text clear of it.
class SuffixPlacer final : public QObject {
public:
    // The edit is the parent and so deletes the placer.
    SuffixPlacer(QLineEdit* edit, QLabel* label) : QObject(edit), m_edit(edit), m_label(label) {
        setObjectName(QStringLiteral("suffix-placer"));
        edit->installEventFilter(this);
        place();
    }
    // With an edit 300 wide and a label 20 wide, the label starts at 300 - 14 - 20 = 266 and typed
    // text keeps 28 free on the right.
    void place() {
        m_label->adjustSize();
        const int width = m_label->sizeHint().width();
        const int right = 14;
        m_label->setGeometry(m_edit->width() - right - width, 0, width, m_edit->height());
        m_edit->setTextMargins(0, 0, width + 8, 0);
    }

protected:
    // Returning false lets the edit handle the event too.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return false;
    }

private:
    QLineEdit* m_edit;
    QLabel* m_label;
};

} // namespace

void attachSuffix(QLineEdit* edit, const QString& suffix) {
    auto* label = makeText(suffix, TextStyle::bodyLarge, edit);
    label->setObjectName(QStringLiteral("suffix"));
    // makeText turns wrapping on; the suffix needs its width on one line.
    label->setWordWrap(false);
    setMuted(label);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    new SuffixPlacer(edit, label);
}

void setSuffix(QLineEdit* edit, const QString& suffix) {
    auto* label = edit->findChild<QLabel*>(QStringLiteral("suffix"), Qt::FindDirectChildrenOnly);
    // The cast relies on SuffixPlacer giving itself this name.
    auto* placer = static_cast<SuffixPlacer*>(
        edit->findChild<QObject*>(QStringLiteral("suffix-placer"), Qt::FindDirectChildrenOnly));
    if (!label || !placer)
        return;
    label->setText(suffix);
    placer->place();
}

} // namespace vovavev
