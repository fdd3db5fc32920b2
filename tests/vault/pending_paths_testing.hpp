// The vault tests' side of the pending-path queue: their definition of
// pending_path_storing can make a store fail, and is linked in place of the
// library's, which does nothing.
#pragma once

namespace tolvenar::vault::testing {

// Sets the queue lock's failure mark the way a holder failing inside it
// does: one store fails. There is no way back: tests that use it run in a
// process of their own.
void mark_pending_paths_failed();

}  // namespace tolvenar::vault::testing
