#include "data/account_sync_hook.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vovavev {
namespace {

using test::waitUntil;

// A burst of state changes (a focus change makes several) asks for one exchange once it is over; a
// change after the quiet time asks again.
TEST(AccountSyncHook, ABurstOfChangesAsksForOneExchange) {
    int syncs = 0;
    AccountSyncHook hook([&] { ++syncs; }, nullptr, 50);
    for (const auto state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended,
                             Qt::ApplicationActive, Qt::ApplicationInactive})
        hook.lifecycleChanged(state);
    EXPECT_EQ(syncs, 0) << "nothing before the burst is over";
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    // Long past the quiet time: still one.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(syncs, 1);

    hook.lifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
}

} // namespace
} // namespace vovavev
