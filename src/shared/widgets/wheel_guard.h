#pragma once

class QObject;

namespace vovavev {

// Drop-downs, spin boxes and date fields take the mouse wheel only while they have the keyboard focus, so
// that scrolling a form never changes a value under the pointer; the wheel then scrolls the page instead.
// Installed once on the application, it covers every such widget, including ones made later. The guard
// lives as a child of `owner` and is removed with it.
void installWheelGuard(QObject* owner);

} // namespace vovavev
