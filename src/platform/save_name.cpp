/*
 * Works out the name a save dialog returns. required_extension yields an extension only when the
 * options hold exactly one filter naming exactly one plain extension, with_extension adds it to a
 * chosen path, and fill_in puts a name into a translated message; they share no state.
 */
#include "platform/save_name.hpp"

namespace tolvenar::platform {

namespace {
// Rejects empty text, a leading or trailing dot, and any '/', '*', '?', '[' or NUL, so "tar.gz"
// passes while ".txt" and "*.txt" do not.
bool is_plain_extension(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') {
        return false;
    }
    for (const char letter : text) {
        if (letter == '/' || letter == '*' || letter == '?' || letter == '[' || letter == '\0') {
            return false;
        }
    }
    return true;
}
}  // namespace

std::optional<std::string> required_extension(const nlohmann::json& options) {
    if (!options.is_object()) {
        return std::nullopt;
    }
    const auto filters = options.find("filters");
    // No filters or several filters give no single kind to enforce.
    if (filters == options.end() || !filters->is_array() || filters->size() != 1) {
        return std::nullopt;
    }
    const nlohmann::json& filter = filters->front();
    if (!filter.is_object()) {
        return std::nullopt;
    }
    const auto extensions = filter.find("extensions");
    if (extensions == filter.end() || !extensions->is_array() || extensions->size() != 1 ||
        !extensions->front().is_string()) {
        return std::nullopt;
    }
    std::string extension = extensions->front().get<std::string>();
    if (!is_plain_extension(extension)) {
        return std::nullopt;
    }
    return extension;
}

std::string with_extension(std::string_view path, std::string_view extension) {
    std::string ending = ".";
    ending += extension;
    std::string named(path);
    // The comparison is case-sensitive: "notes.HVAULT" with "hvault" becomes
    // "notes.HVAULT.hvault".
    if (!named.ends_with(ending)) {
        named += ending;
    }
    return named;
}

std::string fill_in(std::string_view format, std::string_view name) {
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) {
        return std::string(format);
    }
    std::string text(format.substr(0, at));
    text += name;
    // Only the first "%s" is replaced; "%s of %s" with "a" gives "a of %s".
    text += format.substr(at + 2);
    return text;
}

}  // namespace tolvenar::platform
