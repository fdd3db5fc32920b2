// A JSON-shaped value for scope values and plug-in settings: null, boolean,
// number, text, list or map (members kept in their order).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tolvenar::config {

struct Value {
    struct Member;
    using List = std::vector<Value>;
    using Map = std::vector<Member>;

    std::variant<std::monostate, bool, double, std::string, List, Map> data;

    static Value map(Map members);

    bool is_null() const { return std::holds_alternative<std::monostate>(data); }
    const std::string* as_text() const { return std::get_if<std::string>(&data); }
    const bool* as_boolean() const { return std::get_if<bool>(&data); }
    const Map* as_map() const { return std::get_if<Map>(&data); }

    // The member of a map under this name, or null when absent or no map.
    const Value* member(std::string_view name) const;

    bool operator==(const Value&) const = default;
};

struct Value::Member {
    std::string name;
    Value value;

    bool operator==(const Member&) const = default;
};

inline Value Value::map(Map members) {
    return Value{std::move(members)};
}

inline const Value* Value::member(std::string_view name) const {
    if (const Map* members = as_map()) {
        for (const Member& member : *members) {
            if (member.name == name) {
                return &member.value;
            }
        }
    }
    return nullptr;
}

}  // namespace tolvenar::config
