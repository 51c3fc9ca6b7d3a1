#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace vovavev {

// The message area at the bottom of the main window, where outcomes of actions are reported.
// One per window; a new message replaces the one shown.
class SnackBar final : public QWidget {
    Q_OBJECT
public:
    explicit SnackBar(QWidget* window);

    // The snack bar of the window that holds `widget`, or null.
    static SnackBar* of(const QWidget* widget);

    void showMessage(const QString& text);
    QString lastMessage() const { return m_lastMessage; }
    QString shownMessage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_text;
    QTimer m_hideTimer;
    QString m_lastMessage;
};

// Shows a message in the snack bar of the window that holds `widget`.
void showSnackBar(const QWidget* widget, const QString& text);

} // namespace vovavev
