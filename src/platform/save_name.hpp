// The name a save dialog answers with when its caller asks for files of one
// kind: a file opened later is taken only when its name ends in the kind's
// extension, so the answer always carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvenar::platform {

// The extension of a save dialog's options whose filters are exactly one,
// naming exactly one plain extension ("hvault"); nothing otherwise.
std::optional<std::string> required_extension(const nlohmann::json& options);

// The path as chosen when it already ends in "." + extension (letter case
// counts, as it does where opened files are taken), else with that added.
std::string with_extension(std::string_view path, std::string_view extension);

// The format with its first "%s" replaced by the name; a format from a
// translation is never handed to printf.
std::string fill_in(std::string_view format, std::string_view name);

}  // namespace tolvenar::platform
