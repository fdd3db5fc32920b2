// The one handler of the program's own commands (save_vault, load_vault, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvenar::vault {

// What the bridge hands over as a call's arguments: normally a JSON value,
// or a raw byte body.
using RawBody = std::vector<std::uint8_t>;
using CallArguments = std::variant<nlohmann::json, RawBody>;

// Exactly one answer per call: success with a JSON value, or failure with a
// JSON value (always a string, the error text, for failures made here).
struct Answer {
    bool success;
    nlohmann::json value;
};
using Responder = std::function<void(Answer)>;

struct Call {
    std::string_view name;
    const CallArguments& arguments;
    Responder respond;
};

// True when the name is one of the eight commands; the answer has then been
// given before it returns. False for any other name: nothing was answered and
// the caller answers "Command NAME not found".
[[nodiscard]] bool dispatch_command(Call call);

}  // namespace tolvenar::vault
