#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace vovavev {

// A note of one to three lines: the label above, the hint inside while empty, and an editor that grows
// with its text from one line to three and scrolls beyond. Enter starts a new line; Tab leaves the field;
// Ctrl+Enter and Escape reach the form. At most `limit` characters are kept, and control characters
// other than the line break are dropped as they come in (a paste included). The editor carries the key.
class NoteField final : public QWidget {
    Q_OBJECT
public:
    NoteField(const QString& label, const QString& key, int limit, QWidget* parent = nullptr);

    QPlainTextEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setHintText(const QString& hint);

    static constexpr int maxShownLines = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tidy();
    void fitHeight();

    QLabel* m_label;
    QPlainTextEdit* m_edit;
    int m_limit;
    bool m_tidying = false;
};

} // namespace vovavev
