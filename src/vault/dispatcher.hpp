// The one handler of the program's own commands (save_vault, load_vault, ...).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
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

// One of the eight commands with the argument keys it reads, in that order.
struct CommandSignature {
    std::string_view name;
    std::span<const std::string_view> arguments;
};

// The eight commands, in the order the dispatcher compares their names.
std::span<const CommandSignature> command_signatures();

// True when the name is one of the eight commands; the answer has then been
// given before it returns. False for any other name: nothing was answered and
// the caller answers "Command NAME not found".
[[nodiscard]] bool dispatch_command(Call call);

}  // namespace tolvenar::vault
