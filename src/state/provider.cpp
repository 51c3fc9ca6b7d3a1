/*
 * Links providers to those they watch and lists new ones in the thread's innermost collection.
 * Collections nest, so they must stop in reverse order.
 */
#include "state/provider.h"

namespace vovavev {

namespace {

thread_local std::vector<ProviderBase*>* t_collecting = nullptr;

} // namespace

ProviderBase::ProviderBase(std::initializer_list<ProviderBase*> watches) {
    for (ProviderBase* dependency : watches)
        watch(*dependency);
    if (t_collecting)
        t_collecting->push_back(this);
}

ProviderCollection::ProviderCollection() : m_previous(t_collecting) {
    t_collecting = &m_providers;
}

ProviderCollection::~ProviderCollection() {
    stop();
}

void ProviderCollection::stop() {
    if (!m_collecting)
        return;
    m_collecting = false;
    t_collecting = m_previous;
}

void ProviderBase::watch(ProviderBase& dependency) {
    // The virtual call happens at signal time, so the derived override runs although the
    // constructor connects here.
    connect(&dependency, &ProviderBase::changed, this, [this] { dependencyChanged(); });
}

} // namespace vovavev
