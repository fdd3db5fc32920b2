// The two moments of a save that another program's write hurts most: right
// before the new contents take the old file's place, with the last look at
// the old file still to come, and right after. The application does nothing
// at them; tests run another program's step there.
#pragma once

namespace tolvenar::vault {

enum class PlacingMoment {
    before_placing,  // the new contents are written; the last check comes next
    after_placing,   // the new file has taken the old one's place
};

// Called by the saves. The library's definition does nothing and stands alone
// in its file, so a test program that defines this function itself links its
// own in its place.
void placing_moment_reached(PlacingMoment moment);

}  // namespace tolvenar::vault
