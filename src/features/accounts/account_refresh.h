#pragma once

namespace vovavev {

class Providers;

// What reads again after an account (its opening amount, archive state, existence) changes: the
// balances of every day; the reconciliation views join here once they exist.
void refreshAfterAccountChange(Providers& providers);

} // namespace vovavev
