#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace vovavev {

// Builds a widget's contents again when its data changes, except while the widget is out of sight in a
// shown window (a page under another in the stack, another tab): then the build waits until the widget is
// shown, and runs before its first paint, so old contents never show. A window not shown yet builds at once.
//
//     m_build = new BuildWhenShown(this, [this] { showList(); });
//     connect(&provider, &ProviderBase::changed, m_build, &BuildWhenShown::changed);
class BuildWhenShown final : public QObject {
public:
    BuildWhenShown(QWidget* widget, std::function<void()> build);

    // The data changed: builds now, or marks the contents out of date until the widget is shown.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void()> m_build;
    bool m_stale = false;
};

} // namespace vovavev
