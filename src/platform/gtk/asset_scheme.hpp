// The application's own scheme, tolvenar://localhost/, answered from the
// embedded interface files.
#pragma once

#include <webkit2/webkit2.h>

#include "config/assets.hpp"

namespace tolvenar::platform::gtk {

// The table must outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const config::AssetTable& assets);

}  // namespace tolvenar::platform::gtk
