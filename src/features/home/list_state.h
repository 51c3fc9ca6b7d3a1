#pragma once

#include <QWidget>
#include <exception>

class QLabel;
class QProgressBar;
class QStackedLayout;

namespace vovavev {

// The place of a list: the list itself, or centred in its place a progress indicator while it loads
// or a text ("Не удалось открыть список", an empty text).
class ListState final : public QWidget {
    Q_OBJECT
public:
    explicit ListState(QWidget* content, QWidget* parent = nullptr);

    void showLoading();
    void showText(const QString& text);
    // The storage failure page when the data file is at fault, otherwise "Не удалось открыть список".
    void showFailure(const std::exception_ptr& error);
    void showContent();

    bool isLoading() const;
    // The text shown in place of the list; empty while the list or the progress indicator is shown.
    QString shownText() const;
    QLabel* textLabel() const { return m_text; }

private:
    void show(QWidget* widget);

    QStackedLayout* m_stack;
    QWidget* m_content;
    QWidget* m_loading;
    QProgressBar* m_progress;
    QWidget* m_message;
    QLabel* m_text;
    QWidget* m_failure = nullptr;
};

} // namespace vovavev
