#include "data/access_controller.h"

namespace vovavev {

namespace {
const QString localChoice = QStringLiteral("local");
}

AccessController::AccessController(ValueProvider<AccessStore>& accessStore)
    : Notifier<AccessMode>(AccessMode::boot), m_accessStore(accessStore) {}

void AccessController::start() {
    setState(m_accessStore.read().read() == localChoice ? AccessMode::local : AccessMode::gate);
}

void AccessController::useThisDevice() {
    m_accessStore.read().write(localChoice);
    setState(AccessMode::local);
}

void AccessController::backToSignIn() {
    m_accessStore.read().write(QString());
    setState(AccessMode::gate);
}

} // namespace vovavev
