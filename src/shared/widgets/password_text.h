#pragma once

class QLineEdit;

namespace vovavev {

// A password field's text hidden behind "•".
void hidePassword(QLineEdit* edit);

} // namespace vovavev
