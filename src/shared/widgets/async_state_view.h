#pragma once

#include "state/async_value.h"

#include <QHash>
#include <QSizePolicy>
#include <QWidget>
#include <exception>

class QLabel;
class QProgressBar;
class QTimer;
class QStackedLayout;

namespace vovavev {

// The place of a screen's data: the content itself, or centred in its place a progress indicator while
// it loads, "Не удалось открыть список" when it could not be read, or a text of the caller's (an empty
// list). Give it the content widget and hand it each new state of the provider:
//
//     m_state = new AsyncStateView(listBox, this);
//     body()->addWidget(m_state, 1);
//     ...
//     const auto& balances = m_providers.accountListProvider(today).read();
//     if (m_state->show(balances))       // content shown: fill it from *balances.data
//         fill(*balances.data);
//     else if (...) m_state->showText(QStringLiteral("Счетов нет"));
//
// While a provider recomputes it keeps its previous data, so the content stays instead of blinking.
// It takes the room of what it shows, no more: an empty content widget takes none.
class AsyncStateView final : public QWidget {
    Q_OBJECT
public:
    explicit AsyncStateView(QWidget* content, QWidget* parent = nullptr);

    // Content when there is data (true: the caller fills it), else the failure text or the progress.
    template <typename T> bool show(const AsyncValue<T>& state) {
        if (state.hasData()) {
            showContent();
            return true;
        }
        if (state.hasError())
            showFailure(state.error);
        else
            showLoading();
        return false;
    }

    // An empty place at once, and the progress bar only once the wait has passed progressDelayMs, so a
    // quick read never blinks.
    void showLoading();
    // "Не удалось открыть список", or for a data file that cannot be used at all (newer, damaged, out
    // of reach) one page saying what is wrong and where the file is.
    void showFailure(const std::exception_ptr& error = {});
    void showText(const QString& text);
    void showContent();

    // A place inside a form: small margins, the progress and the text at the left.
    void setCompact(bool compact);

    bool isLoading() const;
    // The text shown in place of the content; empty while the content or the progress indicator is shown.
    QString shownText() const;
    QLabel* textLabel() const { return m_text; }

    // What a screen shows when its data could not be read.
    static QString failureText();

    static constexpr int progressDelayMs = 200;

private:
    void show(QWidget* widget);

    QStackedLayout* m_stack;
    QWidget* m_content;
    QWidget* m_loading;
    QProgressBar* m_progress;
    QTimer* m_progressDelay;
    QWidget* m_message;
    QLabel* m_text;
    QWidget* m_failure = nullptr;               // the storage failure page while it is shown
    QHash<QWidget*, QSizePolicy> m_ownPolicies; // of the pages set aside, to give back when shown
};

} // namespace vovavev
