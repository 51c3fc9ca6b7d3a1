#pragma once

class QObject;

namespace vovavev {

// Return (or Enter) presses the push or tool button that has the keyboard focus, as Space does. Qt leaves
// Return to a dialog's default button, so outside dialogs a focused button would not answer it. Installed
// once on the application; the filter lives as a child of `owner`.
void installReturnPressesButtons(QObject* owner);

} // namespace vovavev
