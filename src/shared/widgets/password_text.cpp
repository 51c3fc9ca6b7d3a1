/*
 * Masks a line edit's text through its echo mode, with a style sheet of its own that fixes the
 * mask character.
 */
#include "shared/widgets/password_text.h"

#include <QLineEdit>

namespace vovavev {

void hidePassword(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}

} // namespace vovavev
