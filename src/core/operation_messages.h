#pragma once

#include <QString>
#include <optional>

namespace vovavev {

// The user's message for a refusal code of the acceptance check; none for codes without one.
std::optional<QString> operationRefusalMessage(const QString& code);

// What a refused save tells the user: the code's message, or the amount message for codes without one.
QString operationSaveMessage(const QString& code);

} // namespace vovavev
