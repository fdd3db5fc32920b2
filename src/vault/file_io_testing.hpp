// Test seam for saves: runs a step of another program's at the moments a
// save is most exposed to one, around the new file taking the old one's place.
#pragma once

#include <functional>

namespace tolvenar::vault::testing {

enum class PlacingMoment {
    before_placing,  // the new contents are written; the last check comes next
    after_placing,   // the new file has taken the old one's place
};

// An empty function removes the hook.
void set_placing_hook(std::function<void(PlacingMoment)> hook);

// Called by the saves themselves.
void run_placing_hook(PlacingMoment moment);

}  // namespace tolvenar::vault::testing
