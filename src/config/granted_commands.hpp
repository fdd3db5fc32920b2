// The platform commands granted to the window "main": the default sets of the
// nine core groups, the window title setter, the dialog service's defaults and
// the URL opener's defaults.
#pragma once

#include <span>
#include <string_view>

namespace tolvenar::config {

// The query of the desktop layer's own version, in the application group.
inline constexpr std::string_view FRAMEWORK_VERSION_COMMAND = "framework_version";

// Every granted command key, "plugin:KEY|COMMAND".
std::span<const std::string_view> granted_command_keys();

}  // namespace tolvenar::config
