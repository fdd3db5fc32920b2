// The vault tests' side of the placing moments: their definition of
// placing_moment_reached runs a hook that a test sets, and is linked in place
// of the library's, which does nothing.
#pragma once

#include <functional>

#include "vault/placing_moments.hpp"

namespace tolvenar::vault::testing {

using vault::PlacingMoment;

// An empty function removes the hook.
void set_placing_hook(std::function<void(PlacingMoment)> hook);

}  // namespace tolvenar::vault::testing
