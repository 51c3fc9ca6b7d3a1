#pragma once

#include <QString>

namespace vovavev {

// Shared texts that carry values.
struct AppStrings {
    static QString planProgress(int done, int notDone);
};

} // namespace vovavev
