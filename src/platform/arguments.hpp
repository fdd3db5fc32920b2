// Reading a platform command's named arguments, with the same refusal texts
// as the program's own commands ("invalid args `KEY` for command `NAME`: ...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/bridge.hpp"

namespace tolvenar::platform {

// How a JSON value is named in a type refusal: "null", "sequence", "map",
// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"".
std::string json_kind(const nlohmann::json& value);

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// Reads named arguments of one call; the first refusal is the error.
class Arguments {
  public:
    Arguments(const PageCall& call, std::string_view command) : call_(call), command_(command) {}

    Result<std::string> text(std::string_view key) const;
    // Absent or null: nothing.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::optional<bool>> optional_flag(std::string_view key) const;
    Result<std::int64_t> integer(std::string_view key) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;
    // Any JSON value; absent gives null.
    Result<nlohmann::json> value(std::string_view key, bool required) const;

  private:
    Result<const nlohmann::json*> member(std::string_view key, bool required) const;
    Error type_error(std::string_view key, const nlohmann::json& found,
                     std::string_view expected) const;

    const PageCall& call_;
    std::string_view command_;
};

}  // namespace tolvenar::platform
