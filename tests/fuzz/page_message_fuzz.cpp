// A page's message text, read by the bridge's own JSON reader: never a crash,
// and within the depth limit it reads exactly what the JSON library reads,
// to the same value and the same kinds of number (a raw zero byte and a
// leading byte-order mark aside); with itself beside it as a save's content,
// put in as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "platform/page_message.hpp"

namespace {

// The deepest nesting of arrays and objects, counted outside strings.
std::size_t depth_of(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        if (in_string) {
            if (character == '\\') {
                ++index;
            } else if (character == '"') {
                in_string = false;
            }
        } else if (character == '"') {
            in_string = true;
        } else if (character == '[' || character == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((character == ']' || character == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = tolvenar::platform::read_json(text, 64);
    if (depth_of(text) > 64) {
        fuzz::expect(!read.has_value(), "nesting past the limit is refused", text);
        return 0;
    }
    if (text.find('\0') != std::string_view::npos) {
        // No JSON text holds a raw zero byte; the JSON library would stop
        // reading at it and take what came before.
        fuzz::expect(!read.has_value(), "a raw zero byte is refused", text);
        return 0;
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        // The JSON library skips a leading byte-order mark; a page's message
        // never carries one (JSON text has none), so the bridge refuses it.
        fuzz::expect(!read.has_value(), "a leading byte-order mark is refused", text);
        return 0;
    }
    const auto expected = nlohmann::json::parse(text, nullptr, false);
    fuzz::expect(read.has_value() == !expected.is_discarded(),
                 "a text is read exactly when the JSON library reads it", text);
    if (read) {
        fuzz::expect(read->dump() == expected.dump(), "the same value", text);
        (void)tolvenar::platform::read_page_message(text);
        // The same text as a message with itself beside it: taken only as a
        // save, the content put in as it is.
        const auto beside = tolvenar::platform::read_page_message(text, text);
        fuzz::expect(!beside || (beside->name == tolvenar::platform::CONTENT_BESIDE_COMMAND &&
                                 beside->arguments["content"] == text),
                     "a content beside its message goes in only for a save, as it is", text);
    }
    return 0;
}
