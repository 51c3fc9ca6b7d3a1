#include "shared/widgets/note_field.h"

#include "shared/widgets/text.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

namespace vovavev {

namespace {

bool kept(QChar c) {
    return c == u'\n' || c.category() != QChar::Other_Control;
}

} // namespace

NoteField::NoteField(const QString& label, const QString& key, int limit, QWidget* parent)
    : QWidget(parent), m_label(makeText(label, TextStyle::titleSmall, this)),
      m_edit(new QPlainTextEdit(this)), m_limit(limit) {
    m_edit->setObjectName(key);
    m_edit->setTabChangesFocus(true);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->document()->setDocumentMargin(2); // as much air as a line edit has around its text
    m_label->setBuddy(m_edit);
    m_label->setVisible(!label.isEmpty());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addWidget(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &NoteField::tidy);
    // Wrapping depends on the width, so the height is worked out again when either changes.
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NoteField::fitHeight);
    m_edit->installEventFilter(this);
    fitHeight();
}

bool NoteField::eventFilter(QObject* watched, QEvent* event) {
    // The style (its font, border and padding) may change with the theme.
    if (watched == m_edit && (event->type() == QEvent::Show || event->type() == QEvent::StyleChange ||
                              event->type() == QEvent::FontChange))
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

QString NoteField::text() const {
    return m_edit->toPlainText();
}

void NoteField::setText(const QString& text) {
    m_edit->setPlainText(text);
    m_edit->moveCursor(QTextCursor::End);
}

void NoteField::setHintText(const QString& hint) {
    m_edit->setPlaceholderText(hint);
}

void NoteField::tidy() {
    if (m_tidying)
        return;
    const QString typed = m_edit->toPlainText();
    QString clean;
    clean.reserve(typed.size());
    for (const QChar c : typed)
        if (kept(c))
            clean.append(c);
    if (clean.size() > m_limit) {
        clean.truncate(m_limit);
        // Never leave half of a character outside the basic plane.
        if (!clean.isEmpty() && clean.back().isHighSurrogate())
            clean.chop(1);
    }
    if (clean != typed) {
        m_tidying = true;
        const int position = std::min(m_edit->textCursor().position(), int(clean.size()));
        m_edit->setPlainText(clean);
        QTextCursor cursor = m_edit->textCursor();
        cursor.setPosition(position);
        m_edit->setTextCursor(cursor);
        m_tidying = false;
    }
}

void NoteField::fitHeight() {
    m_edit->ensurePolished();
    // The plain-text layout measures the document in visual lines.
    const int documentLines = int(m_edit->document()->size().height());
    const int lines = std::clamp(documentLines, 1, maxShownLines);
    // Up to three lines everything is in view; a scroll bar only once there is more.
    m_edit->setVerticalScrollBarPolicy(documentLines > maxShownLines ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
    // The contents margins hold the border and the padding of the style, known once it is polished.
    const QMargins margins = m_edit->contentsMargins();
    const int height = lines * m_edit->fontMetrics().lineSpacing() +
                       int(2 * m_edit->document()->documentMargin()) + margins.top() + margins.bottom() +
                       2; // the last line's descent, which the line spacing may leave out
    m_edit->setFixedHeight(height);
}

} // namespace vovavev
