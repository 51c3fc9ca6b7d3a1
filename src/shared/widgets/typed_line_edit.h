#pragma once

#include <QString>
#include <functional>
#include <optional>

class QLineEdit;

namespace vovavev {

// Typing filters on a line edit. A checking filter gives the tidied text or none to refuse the edit (the
// field keeps its text from before); a cleaning filter always gives a text. After every accepted or
// cleaned edit the caret goes to the end. Only the user's edits are filtered, not setText().
using CheckingFilter = std::function<std::optional<QString>(const QString&)>;
using CleaningFilter = std::function<QString(const QString&)>;

void attachTypingFilter(QLineEdit* edit, CheckingFilter filter);
void attachTypingFilter(QLineEdit* edit, CleaningFilter filter);

void attachMoneyInputFormatter(QLineEdit* edit);
void attachRateInputFormatter(QLineEdit* edit);
void attachLoginInputFormatter(QLineEdit* edit);
void attachEmailInputFormatter(QLineEdit* edit);
void attachCodeInputFormatter(QLineEdit* edit);

// Capitalises the first letter typed into an empty field, as a keyboard in sentence mode would.
void attachSentenceCapitalization(QLineEdit* edit);

} // namespace vovavev
