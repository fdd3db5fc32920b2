// Taking a command's named arguments from a call, with the bridge's refusal
// texts: "invalid args `KEY` for command `NAME`: REASON".
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secret_buffer.hpp"
#include "vault/dispatcher.hpp"

namespace tolvenar::vault {

// How a refusal names a JSON value that is not a string: "null", "sequence",
// "map", "boolean `true`", "integer `-5`", "floating point `1.5`".
std::string describe_json_kind(const nlohmann::json& value);

// A copy of the string member `key`, or the refusal text.
Result<std::string> take_text(const CallArguments& arguments, std::string_view command,
                              std::string_view key);

// The same, into a wiping buffer: for passwords, keys and contents.
Result<crypto::SecretBuffer> take_secret(const CallArguments& arguments, std::string_view command,
                                         std::string_view key);

}  // namespace tolvenar::vault
