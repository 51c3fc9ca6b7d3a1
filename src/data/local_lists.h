#pragma once

namespace vovavev {

class Providers;

// After the whole database changed under the program (a restore from a backup, erasing the data, an
// exchange with the server), every list the screens show and the stored theme are read again.
void refreshLocalLists(Providers& providers);

} // namespace vovavev
