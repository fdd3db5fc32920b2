// Nothing else may go into this file: a test program that defines
// pending_path_storing must be able to leave it out of the link.
#include "vault/pending_path_storing.hpp"

namespace tolvenar::vault {

void pending_path_storing() {}

}  // namespace tolvenar::vault
