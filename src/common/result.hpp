// A small result type: either a value or the exact user-facing error text.
// The core reports failures as values; nothing in it throws across a call.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tolvenar {

struct Error {
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    const std::string& error() const { return std::get<1>(state_).text; }

private:
    std::variant<T, Error> state_;
};

// For operations that answer nothing but success or an error text.
struct Done {};
using Status = Result<Done>;

inline Error make_error(std::string text) { return Error{std::move(text)}; }

}  // namespace tolvenar
