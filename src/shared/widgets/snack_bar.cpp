/*
 * Shows a message over the bottom of a window and hides it after four seconds. showMessage() sets
 * the text, places the bar and starts the timer, while an event filter on the window keeps the bar
 * in place through resizes. showSnackBar() reaches the bar from a widget inside the window and
 * does nothing when there is none.
 */
#include "shared/widgets/snack_bar.h"

#include "shared/widgets/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace vovavev {

namespace {
constexpr int shownMilliseconds = 4000;
constexpr int maxWidth = 560;
constexpr int margin = 16;
} // namespace

SnackBar::SnackBar(QWidget* window) : QWidget(window), m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("snack-bar"));
    setProperty("snackBar", true);
    setAttribute(Qt::WA_StyledBackground);
    m_text->setObjectName(QStringLiteral("snack-bar-text"));
    m_text->setProperty("snackText", true);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(m_text);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

SnackBar* SnackBar::of(const QWidget* widget) {
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    if (auto* own = qobject_cast<SnackBar*>(window))
        return own;
    // Only direct children are searched, so the bar has to be parented to the window itself.
    return window->findChild<SnackBar*>(QString(), Qt::FindDirectChildrenOnly);
}

void SnackBar::showMessage(const QString& text) {
    m_lastMessage = text;
    m_text->setText(text);
    // Placed after the text is set, since the height depends on how the text wraps.
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a new message gets its full time.
    m_hideTimer.start(shownMilliseconds);
}

QString SnackBar::shownMessage() const {
    return isVisible() ? m_text->text() : QString();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar can skip the resize, because showMessage() places it before showing.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::place() {
    const QWidget* window = parentWidget();
    // A window 500 px wide gives a bar of 468 at x = 16; one 1000 px wide gives 560 at x = 220.
    const int width = qMin(maxWidth, window->width() - 2 * margin);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - margin, width, height);
}

void showSnackBar(const QWidget* widget, const QString& text) {
    if (SnackBar* bar = SnackBar::of(widget))
        bar->showMessage(text);
}

} // namespace vovavev
