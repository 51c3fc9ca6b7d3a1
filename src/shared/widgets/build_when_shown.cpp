#include "shared/widgets/build_when_shown.h"

#include <QEvent>
#include <QWidget>
#include <utility>

namespace vovavev {

BuildWhenShown::BuildWhenShown(QWidget* widget, std::function<void()> build)
    : QObject(widget), m_widget(widget), m_build(std::move(build)) {
    widget->installEventFilter(this);
}

void BuildWhenShown::changed() {
    if (m_widget->window()->isVisible() && !m_widget->isVisible()) {
        m_stale = true;
        return;
    }
    m_build();
}

bool BuildWhenShown::eventFilter(QObject* watched, QEvent* event) {
    // Before the widget's own show handling and so before its first paint.
    if (watched == m_widget && event->type() == QEvent::Show && m_stale) {
        m_stale = false;
        m_build();
    }
    return false;
}

} // namespace vovavev
