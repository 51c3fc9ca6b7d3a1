#pragma once

namespace vovavev {

// Whether no task of any database worker in this process is queued or running; a task counts until its
// future has finished and the continuations waiting on it have been handed on. For tests that must know
// the program has nothing left to do; the program itself continues from the futures run() gives.
bool databaseWorkersIdle();

} // namespace vovavev
