// JSON text as pages write and read it, without any toolkit: a reader that
// takes only well-formed UTF-8 JSON, without recursion and to a fixed depth,
// the writer of answers, and the wiping of what either made, since messages
// carry passwords, keys and contents.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvenar::platform {

// Deeper nesting than this is refused: the values are copied and written out
// by recursive code elsewhere, and no message of the interface comes close.
inline constexpr std::size_t MAX_MESSAGE_DEPTH = 512;

// The JSON value of the text, or nothing when it is not one well-formed UTF-8
// JSON text (one with a leading byte-order mark is not) or nests arrays and
// objects more than `max_depth` deep. Reads without recursion; a refused text
// leaves no partial copy behind.
std::optional<nlohmann::json> read_json(std::string_view text,
                                        std::size_t max_depth = MAX_MESSAGE_DEPTH);

// Overwrites every string and byte value inside with zeros, spare capacity
// included, and leaves null. Object keys are left: they are names.
void wipe_json(nlohmann::json& value);
void wipe_string(std::string& text);

// The JSON text of a value, as a page reads it. Strings (the large and secret
// answers) are written in one allocation of exactly their size.
std::string json_text(const nlohmann::json& value);

}  // namespace tolvenar::platform
