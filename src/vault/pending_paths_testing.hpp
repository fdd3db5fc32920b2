// Test seam for the pending-path queue.
#pragma once

namespace tolvenar::vault::testing {

// Sets the queue lock's failure mark as a holder failing inside it would.
// There is no way back: tests that use it run in a process of their own.
void mark_pending_paths_failed();

}  // namespace tolvenar::vault::testing
