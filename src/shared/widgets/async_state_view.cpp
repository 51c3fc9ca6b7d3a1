/*
 * Switches one place between content, progress, a message and a storage failure page. The first
 * three pages live in the stack for good, while a failure page is made per failure and dropped
 * when another page is shown. Every switch goes through the private show(), which also keeps the
 * hidden pages from affecting the size.
 */
#include "shared/widgets/async_state_view.h"

#include "data/storage_failure.h"
#include "shared/widgets/storage_failure_page.h"
#include "shared/widgets/text.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vovavev {

namespace {

// A wrapping text takes the full width (and centres its lines itself); a fixed-size widget sits in the
// middle.
QWidget* centred(QWidget* inner, Qt::Alignment alignment, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 48, 24, 48);
    // Stretches of 1 above and 2 below put the widget a little over the middle: with 300 px to
    // spare, 100 go above and 200 below.
    column->addStretch(1);
    column->addWidget(inner, 0, alignment);
    column->addStretch(2);
    return box;
}

} // namespace

AsyncStateView::AsyncStateView(QWidget* content, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_content(content), m_progress(new QProgressBar),
      m_progressDelay(new QTimer(this)), m_text(makeText({}, TextStyle::bodyLarge)) {
    m_progressDelay->setSingleShot(true);
    m_progressDelay->setInterval(progressDelayMs);
    // The timer is not stopped when the wait ends, so the state is checked again here: data that
    // arrives after 50 ms leaves the bar hidden when the timer fires at 200 ms.
    connect(m_progressDelay, &QTimer::timeout, this, [this] { m_progress->setVisible(isLoading()); });
    m_progress->setObjectName(QStringLiteral("list-progress"));
    // An empty range makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(160, 4);
    m_text->setObjectName(QStringLiteral("list-message"));
    m_text->setAlignment(Qt::AlignCenter);
    setMuted(m_text);
    m_loading = centred(m_progress, Qt::AlignCenter, this);
    // No alignment here, so the label gets the full width and can wrap.
    m_message = centred(m_text, {}, this);
    m_stack->addWidget(m_content);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_message);
    showLoading();
}

void AsyncStateView::showLoading() {
    if (isLoading())
        return; // the wait goes on; its timer keeps running
    // The bar may still be visible from an earlier wait; it has to earn its delay again.
    m_progress->hide();
    m_progressDelay->start();
    show(m_loading);
}

void AsyncStateView::showText(const QString& text) {
    m_text->setText(text);
    show(m_message);
}

void AsyncStateView::showFailure(const std::exception_ptr& error) {
    const auto failure = storageFailureOf(error);
    if (!failure) {
        showText(failureText());
        return;
    }
    auto* page = new StorageFailurePage(*failure, this);
    m_stack->addWidget(page);
    show(page);
    // Set only after show(), which compares m_failure with the new page and so removes the page of
    // a previous failure. Set earlier, the old page would stay in the stack.
    m_failure = page;
}

void AsyncStateView::showContent() {
    show(m_content);
}

void AsyncStateView::show(QWidget* widget) {
    // A stacked layout is as large as its largest page. Only the page shown counts here: an empty list
    // takes no room beside the heading above it, and a long list that reads again leaves no hole.
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget* page = m_stack->widget(i);
        if (page == widget) {
            if (const auto own = m_ownPolicies.find(page); own != m_ownPolicies.end()) {
                page->setSizePolicy(own.value());
                m_ownPolicies.erase(own);
            }
        } else if (!m_ownPolicies.contains(page)) {
            // Saved only on the first hiding. A page already set aside has the Ignored policy, and
            // saving that again would lose its own.
            m_ownPolicies.insert(page, page->sizePolicy());
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }
    }
    m_stack->setCurrentWidget(widget);
    if (m_failure && m_failure != widget) {
        m_stack->removeWidget(m_failure);
        m_ownPolicies.remove(m_failure);
        // Deletion is deferred, so a signal coming from the failure page itself can lead here.
        m_failure->deleteLater();
        m_failure = nullptr;
    }
}

void AsyncStateView::setCompact(bool compact) {
    const QMargins margins = compact ? QMargins(0, 4, 0, 4) : QMargins(24, 48, 24, 48);
    for (QWidget* page : {m_loading, m_message})
        page->layout()->setContentsMargins(margins);
    m_text->setAlignment(compact ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    // Item 0 is the stretch above, item 1 the progress bar itself.
    m_loading->layout()->itemAt(1)->setAlignment(compact ? Qt::AlignLeft : Qt::AlignCenter);
}

bool AsyncStateView::isLoading() const {
    return m_stack->currentWidget() == m_loading;
}

QString AsyncStateView::shownText() const {
    return m_stack->currentWidget() == m_message ? m_text->text() : QString();
}

QString AsyncStateView::failureText() {
    return QStringLiteral("Не удалось открыть список");
}

} // namespace vovavev
