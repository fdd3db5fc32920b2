// PENDING_PATHS: vault paths waiting for the interface, in arrival order.
#pragma once

#include <string>
#include <vector>

namespace tolvenar::vault {

// Appends one path; skipped once the queue's lock carries the failure mark.
void append_pending_path(std::string path);

// Takes every queued path, oldest first, and empties the queue; answers an
// empty list (and leaves the queue alone) once the failure mark is set.
[[nodiscard]] std::vector<std::string> drain_pending_paths();

}  // namespace tolvenar::vault
