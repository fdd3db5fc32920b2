// What the asset embedding derives from the interface's files.
#pragma once

#include <string>

namespace tolvenar::platform {

// The hash source of a script: a quote, "sha256-", the Base64 of its SHA-256
// digest, a quote.
std::string hash_source(const std::string& bytes);

// The table key of the module script that an entry page loads ("/assets/x.js"),
// or empty when it loads none.
std::string entry_script(const std::string& entry_page);

}  // namespace tolvenar::platform
