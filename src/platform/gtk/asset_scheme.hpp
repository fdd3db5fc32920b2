// The application's own scheme, tolvenar://localhost/, answered from the
// embedded interface files under the configured content security policy.
#pragma once

#include <webkit2/webkit2.h>

#include "config/context.hpp"

namespace tolvenar::platform::gtk {

// The application context must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const config::Context& context);

}  // namespace tolvenar::platform::gtk
