// The interface's build output, stored Brotli-compressed in the program. The
// definition is generated at build time from the interface's output folder
// (or the fallback page when the interface has no package).
#pragma once

#include "config/assets.hpp"

namespace tolvenar::platform {

// The table handed to build_context: every file in key order, referred to
// where it lies in the program image, and the entry script's hash source.
config::AssetTable embedded_asset_table();

}  // namespace tolvenar::platform
