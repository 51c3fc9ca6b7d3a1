#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vovavev {

// A text field with its label above (title small), the hint inside while empty (muted), and under it
// either the explanatory text (muted) or the error (error colour). The line edit carries the key.
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(const QString& label, const QString& key, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHintText(const QString& hint);
    void setHelperText(const QString& helper);
    // Empty text clears the error.
    void setErrorText(const QString& error);
    QString errorText() const;
    void setDense(bool dense);

private:
    void showUnder();

    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_helper;
    QLabel* m_error;
};

// Text at the right end inside a line edit (a currency sign, "%"), kept clear of the typed text.
void attachSuffix(QLineEdit* edit, const QString& suffix);
void setSuffix(QLineEdit* edit, const QString& suffix);

} // namespace vovavev
