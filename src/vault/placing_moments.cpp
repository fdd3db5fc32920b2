// Nothing else may go into this file: a test program that defines
// placing_moment_reached must be able to leave it out of the link.
#include "vault/placing_moments.hpp"

namespace tolvenar::vault {

void placing_moment_reached(PlacingMoment) {}

}  // namespace tolvenar::vault
