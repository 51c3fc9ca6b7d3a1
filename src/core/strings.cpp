#include "core/strings.h"

namespace vovavev {

QString AppStrings::planProgress(int done, int notDone) {
    return QStringLiteral("Выполнено %1 · Не выполнено %2").arg(done).arg(notDone);
}

} // namespace vovavev
