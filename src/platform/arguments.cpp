/*
 * Reads typed named arguments from a PageCall's JSON body for platform commands. Every typed
 * reader goes through member. It refuses a raw-bytes body, looks the key up only when the body is
 * a JSON object, and reports a missing key only when the key is required. type_error words a
 * mismatch using json_kind. All refusals share invalid_args_text's prefix, so one message names
 * the command, the key and the cause.
 */
#include "platform/arguments.hpp"

#include <sstream>

namespace tolvenar::platform {

// Integers print through dump, so 5 reads integer `5`. Floats go through an ostream at default
// precision, so 1.5 reads floating point `1.5`. Strings keep their JSON quotes and escapes.
std::string json_kind(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float: {
            std::ostringstream text;
            text << value.get<double>();
            return "floating point `" + text.str() + "`";
        }
        case nlohmann::json::value_t::string:
            return "string " + value.dump();
        // Reached by the remaining JSON kinds, such as binary.
        default:
            return "value";
    }
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

Result<const nlohmann::json*> Arguments::member(std::string_view key, bool required) const {
    if (std::holds_alternative<vault::RawBody>(call_.arguments)) {
        return make_error(invalid_args_text(command_, key,
                                            "command " + std::string(command_) +
                                                " expected a value for key " + std::string(key) +
                                                " but the IPC call used a bytes payload"));
    }
    const nlohmann::json& arguments = call_.json();
    const nlohmann::json* found = nullptr;
    // A body that is an array or a scalar counts as having no keys, so a required key is reported
    // missing rather than given a type error.
    if (arguments.is_object()) {
        if (const auto member = arguments.find(key); member != arguments.end()) {
            found = &*member;
        }
    }
    if (found == nullptr && required) {
        return make_error(invalid_args_text(
            command_, key,
            "command " + std::string(command_) + " missing required key " + std::string(key)));
    }
    // nullptr here means absent but optional, so callers must test it before dereferencing.
    return found;
}

Error Arguments::type_error(std::string_view key, const nlohmann::json& found,
                            std::string_view expected) const {
    return make_error(invalid_args_text(
        command_, key,
        "invalid type: " + json_kind(found) + ", expected " + std::string(expected)));
}

Result<std::string> Arguments::text(std::string_view key) const {
    auto found = member(key, true);
    if (!found) {
        return make_error(found.error());
    }
    if (!found.value()->is_string()) {
        return type_error(key, *found.value(), "a string");
    }
    return found.value()->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_text(std::string_view key) const {
    auto found = member(key, false);
    if (!found) {
        return make_error(found.error());
    }
    if (found.value() == nullptr || found.value()->is_null()) {
        return std::optional<std::string>();
    }
    if (!found.value()->is_string()) {
        return type_error(key, *found.value(), "a string");
    }
    return std::optional<std::string>(found.value()->get<std::string>());
}

Result<std::optional<bool>> Arguments::optional_flag(std::string_view key) const {
    auto found = member(key, false);
    if (!found) {
        return make_error(found.error());
    }
    // Same absent-or-null rule as optional_text. A string such as "true" is still a type error.
    if (found.value() == nullptr || found.value()->is_null()) {
        return std::optional<bool>();
    }
    if (!found.value()->is_boolean()) {
        return type_error(key, *found.value(), "a boolean");
    }
    return std::optional<bool>(found.value()->get<bool>());
}

Result<std::int64_t> Arguments::integer(std::string_view key) const {
    auto found = member(key, true);
    if (!found) {
        return make_error(found.error());
    }
    const nlohmann::json& value = *found.value();
    // Non-negative integers are held as unsigned, and is_number_integer is true for them too.
    // Values of 2^63 and above would not fit int64_t, so they are refused here, worded as integer
    // `9223372036854775808`.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
        return type_error(key, value, "an integer");
    }
    // Refuses floats even when they are integral, such as 5.0.
    if (!value.is_number_integer()) {
        return type_error(key, value, "an integer");
    }
    return value.get<std::int64_t>();
}

Result<std::vector<std::string>> Arguments::texts(std::string_view key) const {
    auto found = member(key, true);
    if (!found) {
        return make_error(found.error());
    }
    const nlohmann::json& value = *found.value();
    if (!value.is_array()) {
        return type_error(key, value, "a sequence");
    }
    std::vector<std::string> result;
    // The first non-string item fails the whole list, and the refusal names that item's kind, not
    // the array's.
    for (const auto& item : value) {
        if (!item.is_string()) {
            return type_error(key, item, "a string");
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

Result<nlohmann::json> Arguments::value(std::string_view key, bool required) const {
    auto found = member(key, required);
    if (!found) {
        return make_error(found.error());
    }
    // Copies the found value out. An explicit null and an absent key give the same result.
    return found.value() == nullptr ? nlohmann::json() : *found.value();
}

}  // namespace tolvenar::platform
