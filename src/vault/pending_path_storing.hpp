// The moment the pending-path queue stores an arrived path, under its lock:
// where a full memory makes the store fail and marks the queue failed. The
// application does nothing there; tests make the store fail there.
#pragma once

namespace tolvenar::vault {

// Called by the queue right before it stores a path; a throw counts as the
// store failing. The library's definition does nothing and stands alone in
// its file, so a test program that defines this function itself links its
// own in its place.
void pending_path_storing();

}  // namespace tolvenar::vault
