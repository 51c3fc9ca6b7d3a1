#pragma once

#include "state/provider.h"

namespace vovavev {

// Mutable state changed only through the methods of the controller class that derives from it.
template <typename State> class Notifier : public ProviderBase {
public:
    const State& read() const { return m_state; }

protected:
    explicit Notifier(State initial = {}, std::initializer_list<ProviderBase*> watches = {})
        : ProviderBase(watches), m_state(std::move(initial)) {}

    void setState(State state) {
        if (state == m_state)
            return;
        m_state = std::move(state);
        emit this->changed();
    }

private:
    State m_state;
};

} // namespace vovavev
