#pragma once

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vovavev {

// Ctrl+Enter (either Enter key) anywhere inside the form saves it, as its save button would.
void addSaveShortcut(QWidget* form, std::function<void()> save);

// "12/40" under a field that takes at most `limit` characters, kept up to date as the user types; the
// caller puts the label under the field. Its key is the edit's key followed by "-counter".
QLabel* makeLengthCounter(QLineEdit* edit, int limit, QWidget* parent);

} // namespace vovavev
