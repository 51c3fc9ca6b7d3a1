#pragma once

#include "data/access_stores.h"
#include "state/notifier.h"

namespace vovavev {

enum class AccessMode { boot, gate, local, mustChange, account };

// Decides whether the program works on this device only or with a server account. Starts in boot;
// start() reads the stored choice.
class AccessController final : public Notifier<AccessMode> {
public:
    explicit AccessController(ValueProvider<AccessStore>& accessStore);

    void start();
    void useThisDevice();
    void backToSignIn();

private:
    friend struct AccessControllerProbe; // tests put the controller in modes it cannot reach yet

    ValueProvider<AccessStore>& m_accessStore;
};

} // namespace vovavev
