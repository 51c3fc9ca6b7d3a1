#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vovavev {

class Providers;

// Asks for the current password before the account and everything in it go from the server. `done` gets
// the message of a refusal, an empty text on success, or nothing when the user cancels.
void askDeleteAccount(QWidget* parent, Providers& providers,
                      std::function<void(std::optional<QString>)> done);

} // namespace vovavev
