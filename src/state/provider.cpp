#include "state/provider.h"

namespace vovavev {

ProviderBase::ProviderBase(std::initializer_list<ProviderBase*> watches) {
    for (ProviderBase* dependency : watches)
        watch(*dependency);
}

void ProviderBase::watch(ProviderBase& dependency) {
    connect(&dependency, &ProviderBase::changed, this, [this] { dependencyChanged(); });
}

} // namespace vovavev
