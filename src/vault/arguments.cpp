/*
 * Reads string members out of a call's JSON arguments and builds the refusal texts when they
 * cannot be read. find_text does every check and answers a pointer into the arguments; take_text
 * and take_secret differ only in where they copy that string. describe_json_kind and
 * describe_float name the value found when its type is wrong.
 */
#include "vault/arguments.hpp"

#include <charconv>
#include <cstdlib>

namespace tolvenar::vault {

namespace {
// Shortest round-trip digits written out in full, never with an exponent,
// and always with a decimal point ("100.0", "0.000001", "1.5").
std::string describe_float(double value) {
    // With no precision given, the scientific format writes the shortest round-trip digits as
    // d.ddde±XX, which the rest lays out in positional form.
    char scientific[64];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                       std::chars_format::scientific);
    const std::string_view text(scientific, static_cast<std::size_t>(written.ptr - scientific));
    const std::size_t exponent_at = text.find('e');
    std::string_view mantissa = text.substr(0, exponent_at);
    // atoi accepts the sign after 'e', as in "+02".
    const int exponent = std::atoi(std::string(text.substr(exponent_at + 1)).c_str());

    std::string result;
    if (!mantissa.empty() && mantissa.front() == '-') {
        result += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char character : mantissa) {
        if (character != '.') {
            digits += character;
        }
    }
    // The value is 0.DIGITS times ten to the power (exponent + 1).
    const long point = static_cast<long>(exponent) + 1;
    // For example, 0.000001 is "1e-06": point is -5, which gives "0.", then five zeros, then "1".
    if (point <= 0) {
        result += "0.";
        result.append(static_cast<std::size_t>(-point), '0');
        result += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        result += digits;
        result.append(static_cast<std::size_t>(point) - digits.size(), '0');
        result += ".0";
    } else {
        // For example, 1.5 is "1.5e+00": digits is "15" and point is 1, which splits it as "1.5".
        result += digits.substr(0, static_cast<std::size_t>(point));
        result += '.';
        result += digits.substr(static_cast<std::size_t>(point));
    }
    return result;
}

// Every refusal names the key before the command, then gives the reason in free text.
std::string refusal(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

// The member's string, or the refusal text.
Result<const std::string*> find_text(const CallArguments& arguments, std::string_view command,
                                     std::string_view key) {
    // A raw bytes payload has no named members at all.
    if (std::holds_alternative<RawBody>(arguments)) {
        return make_error(refusal(command, key,
                                  "command " + std::string(command) + " expected a value for key " +
                                      std::string(key) + " but the IPC call used a bytes payload"));
    }
    const nlohmann::json& object = std::get<nlohmann::json>(arguments);
    // find is called only on an object; anything else is refused as a missing key.
    const auto member = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || member == object.end()) {
        return make_error(refusal(
            command, key,
            "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    if (!member->is_string()) {
        return make_error(refusal(
            command, key, "invalid type: " + describe_json_kind(*member) + ", expected a string"));
    }
    // The pointer aims into arguments and stays good only while the caller's arguments live; both
    // takers copy from it at once.
    return member->get_ptr<const std::string*>();
}
}  // namespace

std::string describe_json_kind(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        // A discarded value gets the same name as null.
        case Type::discarded:
            return "null";
        case Type::array:
            return "sequence";
        case Type::object:
            return "map";
        case Type::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Type::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Type::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Type::number_float:
            return "floating point `" + describe_float(value.get<double>()) + "`";
        case Type::binary:
            return "byte array";
        case Type::string:
            // dump yields the JSON text, quotes and escapes included.
            return "string " + value.dump();
    }
    return "null";
}

Result<std::string> take_text(const CallArguments& arguments, std::string_view command,
                              std::string_view key) {
    Result<const std::string*> text = find_text(arguments, command, key);
    if (!text) {
        return make_error(text.error());
    }
    return std::string(*text.value());
}

Result<crypto::SecretBuffer> take_secret(const CallArguments& arguments, std::string_view command,
                                         std::string_view key) {
    Result<const std::string*> text = find_text(arguments, command, key);
    if (!text) {
        return make_error(text.error());
    }
    // No std::string copy of the secret is made here; the view reads it in place from the JSON.
    return crypto::SecretBuffer::copy_of(std::string_view(*text.value()));
}

}  // namespace tolvenar::vault
