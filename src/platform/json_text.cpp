/*
 * A JSON reader and writer for page messages, plus helpers that overwrite what they produced.
 * read_json checks the whole text is UTF-8, then Reader walks it once with a cursor, without
 * recursion. Reader keeps an explicit stack of Frames for the open arrays and objects; each
 * finished value is attached to the innermost frame, or returned when no frame is open. Any
 * refusal goes through fail, which wipes the partial value and every frame. On the writing side,
 * json_text quotes valid UTF-8 strings itself in one exact allocation and leaves every other value
 * to the library's dump.
 */
#include "platform/json_text.hpp"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/hex_digit.hpp"
#include "crypto/memory_hint.hpp"
#include "crypto/secret_buffer.hpp"
#include "platform/text.hpp"

namespace tolvenar::platform {

namespace {

using Json = nlohmann::json;

// Only the four bytes JSON allows between tokens; a byte-order mark or other Unicode space is not
// skipped, so it makes the text fail.
bool is_space(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9
// (0x80 | 0x29). Callers pass at most 0x10FFFF, the largest value a surrogate pair can combine to.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Where the first byte from `at` on lies that a JSON string cannot hold as it
// is (a quote, a backslash, a control character), or the size of the text.
// Eight bytes at a time: plain text runs for megabytes in a space's content.
std::size_t next_special(std::string_view text, std::size_t at) {
    // Each byte of `ones` is 0x01 and each of `highs` is 0x80, so `ones * c` repeats byte c across
    // all eight lanes.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // Whether some byte of the word is below `bound` (at most 0x80); exact
    // for "some", which is all the stride needs.
    const auto any_below = [](std::uint64_t word, std::uint64_t bound) {
        return ((word - ones * bound) & ~word & highs) != 0;
    };
    // The copy with memcpy reads eight bytes from any alignment. The loop stops at the first word
    // that holds a special byte, or when fewer than eight bytes remain.
    while (text.size() - at >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        // XOR with a repeated quote or backslash turns exactly those bytes into zero, so "some
        // byte below 1" means "some quote or backslash". For example, 0x22 ^ 0x22 = 0.
        if (any_below(word, 0x20) || any_below(word ^ (ones * '"'), 1) ||
            any_below(word ^ (ones * '\\'), 1)) {
            break;
        }
        at += sizeof word;
    }
    // Finds the exact byte inside the word that stopped the stride, and scans the last
    // fewer-than-eight bytes.
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '"' || byte == '\\' || byte < 0x20) {
            break;
        }
    }
    return at;
}

// One open array or object, with the key of the member being read.
struct Frame {
    // The container being built: an array or object, filled as its members complete.
    Json value;
    // The key waiting for its value in an object; it stays empty for an array.
    std::string key;
};

// A one-pass parser over text it does not own. The cursor only moves forward, so each Reader
// serves a single read.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Each outer pass either opens a container or reads one scalar, then folds completed values up
    // the stack. The depth check counts open frames. With max_depth 1, "[1]" is read but "[[1]]"
    // is refused at the inner bracket; with 0, any array or object is refused.
    std::optional<Json> read(std::size_t max_depth) {
        Json value;
        while (true) {
            skip_space();
            if (at_ == text_.size()) {
                return fail(value);
            }
            const char lead = text_[at_];
            if (lead == '{' || lead == '[') {
                if (stack_.size() == max_depth) {
                    return fail(value);
                }
                ++at_;
                const bool object = lead == '{';
                Frame frame{object ? Json::object() : Json::array(), {}};
                skip_space();
                // An empty container is complete at once and is never pushed; it flows into the
                // completion loop like a scalar.
                if (peek() == (object ? '}' : ']')) {
                    ++at_;
                    value = std::move(frame.value);
                } else {
                    stack_.push_back(std::move(frame));
                    // An object's first key is read right after its brace, so the next pass reads
                    // that member's value.
                    if (object && !read_key(stack_.back().key)) {
                        return fail(value);
                    }
                    continue;
                }
            } else if (!read_scalar(value)) {
                return fail(value);
            }
            // A value is complete: hand it to the open containers, closing
            // those that end here.
            while (true) {
                // With no frame open, the value is the whole text: only whitespace may follow it.
                if (stack_.empty()) {
                    skip_space();
                    if (at_ != text_.size()) {
                        return fail(value);
                    }
                    return value;
                }
                Frame& top = stack_.back();
                const bool object = top.value.is_object();
                if (object) {
                    // When a key repeats, the later value replaces the earlier one.
                    top.value[std::move(top.key)] = std::move(value);
                    top.key.clear();
                } else {
                    top.value.push_back(std::move(value));
                }
                // The moved-from value is reset to null so that a later fail has nothing stale to
                // wipe.
                value = Json();
                skip_space();
                const char next = peek();
                // After a comma, break returns to the outer loop for the next member. A trailing
                // comma, as in "[1,]", then fails there because ']' is not a value.
                if (next == ',') {
                    ++at_;
                    if (object && !read_key(top.key)) {
                        return fail(value);
                    }
                    break;
                }
                // Anything other than the matching closer fails, including the end of the text,
                // where peek gives '\0'.
                if (next != (object ? '}' : ']')) {
                    return fail(value);
                }
                ++at_;
                // The closed container becomes the completed value for its parent, and the loop
                // repeats one level up.
                value = std::move(top.value);
                stack_.pop_back();
            }
        }
    }

  private:
    // Returns '\0' past the end, which matches none of the characters callers test for.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) {
            ++at_;
        }
    }

    // Everything read so far may hold secrets.
    std::optional<Json> fail(Json& value) {
        wipe_json(value);
        for (Frame& frame : stack_) {
            wipe_json(frame.value);
            wipe_string(frame.key);
        }
        return std::nullopt;
    }

    // A key is a string followed by ':', with whitespace allowed around both.
    bool read_key(std::string& key) {
        skip_space();
        if (!read_string(key)) {
            return false;
        }
        skip_space();
        if (peek() != ':') {
            return false;
        }
        ++at_;
        return true;
    }

    // Precondition: at_ is inside the text, which read checks first.
    bool read_scalar(Json& value) {
        const char lead = text_[at_];
        if (lead == '"') {
            std::string text;
            const bool read = read_string(text);
            if (read) {
                value = std::move(text);
            }
            // A short text is copied, not moved: its bytes stay behind.
            wipe_string(text);
            return read;
        }
        // Literals match as prefixes. "trueX" reads `true`, and the stray 'X' fails at the next
        // delimiter check.
        for (const auto& [word, literal] : {std::pair<std::string_view, Json>{"true", true},
                                            {"false", false},
                                            {"null", nullptr}}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                value = literal;
                return true;
            }
        }
        return read_number(value);
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, converted by the JSON
    // library so that numbers read as they always have.
    bool read_number(Json& value) {
        const std::size_t start = at_;
        const auto digits = [this] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - first;
        };
        if (peek() == '-') {
            ++at_;
        }
        if (peek() == '0') {
            ++at_;
        } else if (digits() == 0) {
            return false;
        }
        if (peek() == '.') {
            ++at_;
            if (digits() == 0) {
                return false;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (digits() == 0) {
                return false;
            }
        }
        // The library is called without exceptions, so a failure shows as a discarded value.
        value = Json::parse(text_.substr(start, at_ - start), nullptr, false);
        return !value.is_discarded();
    }

    // Reads exactly four hex digits into `code`; "00e9" gives 0xE9. On failure the cursor is left
    // part-way, but the whole read is refused anyway.
    bool read_hex4(std::uint32_t& code) {
        if (text_.size() - at_ < 4) {
            return false;
        }
        code = 0;
        for (int index = 0; index < 4; ++index) {
            const int digit = hex_digit_value(text_[at_++]);
            if (digit < 0) {
                return false;
            }
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // The decoded text is never longer than the quoted one: one allocation of
    // that size, so no copy is left behind by growing. The runs between
    // escapes are copied whole: a space's content is one string of many
    // megabytes.
    bool read_string(std::string& out) {
        if (peek() != '"') {
            return false;
        }
        ++at_;
        // The closing quote, past the escapes; a raw control character or a
        // text ending inside the string refuses it.
        std::size_t end = at_;
        while (true) {
            end = next_special(text_, end);
            if (end == text_.size() || text_[end] == '"') {
                break;
            }
            // A raw control character, or a backslash that is the text's last byte, refuses the
            // string.
            if (text_[end] != '\\' || text_.size() - end < 2) {
                return false;
            }
            end += 2;
        }
        if (end == text_.size()) {
            return false;
        }
        out.clear();
        out.reserve(end - at_);
        crypto::advise_large_buffer(out.data(), out.capacity());
        while (at_ < end) {
            // Up to `end` only escapes remain to be looked at.
            const void* found = std::memchr(text_.data() + at_, '\\', end - at_);
            const std::size_t run_end =
                found == nullptr
                    ? end
                    : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
            out.append(text_.data() + at_, run_end - at_);
            at_ = run_end;
            if (at_ == end) {
                break;
            }
            // The pre-scan guaranteed that a byte follows each backslash before `end`.
            const char escape = text_[at_ + 1];
            at_ += 2;
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(escape);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::uint32_t code = 0;
                    // A low surrogate without a high one before it is refused.
                    if (!read_hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (text_.substr(at_, 2) != "\\u") {
                            return false;
                        }
                        at_ += 2;
                        if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        if (at_ != end) {
            return false;
        }
        ++at_;  // the closing quote
        return true;
    }

    // Borrowed text: it must outlive the Reader.
    std::string_view text_;
    std::size_t at_ = 0;
    // The open containers, innermost last; its size is the current depth.
    std::vector<Frame> stack_;
};

std::size_t escaped_size(std::string_view text) {
    std::size_t size = 2;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' ||
            byte == '\r' || byte == '\t') {
            size += 2;
        } else if (byte < 0x20) {
            size += 6;
        } else {
            size += 1;
        }
    }
    return size;
}

// Bytes from 0x20 upward, including '/' and multi-byte UTF-8, are copied unchanged. The callers
// give it only valid UTF-8.
std::string json_quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(escaped_size(text));
    out.push_back('"');
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(character);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

// The encoding is checked over the whole text before parsing, so the Reader deals only with
// syntax.
std::optional<nlohmann::json> read_json(std::string_view text, std::size_t max_depth) {
    if (!is_utf8(text)) {
        return std::nullopt;
    }
    return Reader(text).read(max_depth);
}

// Resizing to the capacity exposes the spare bytes, so they are wiped along with the contents. The
// capacity is kept after clear.
void wipe_string(std::string& text) {
    text.resize(text.capacity());
    crypto::wipe(text.data(), text.size());
    text.clear();
}

// Walks the tree with an explicit list of pointers instead of recursion, so any depth the reader
// accepted can be wiped. Object keys are not visited.
void wipe_json(nlohmann::json& value) {
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* item = pending.back();
        pending.pop_back();
        if (auto* text = item->get_ptr<Json::string_t*>()) {
            wipe_string(*text);
        } else if (auto* bytes = item->get_ptr<Json::binary_t*>()) {
            crypto::wipe(bytes->data(), bytes->capacity());
        } else if (item->is_array() || item->is_object()) {
            for (auto& member : *item) {
                pending.push_back(&member);
            }
        }
    }
    // Wiping comes first, then the tree is released by replacing it with null.
    value = nullptr;
}

// A string that is valid UTF-8 takes the exact-size quoting path. Every other value is dumped
// compactly, non-ASCII kept as it is, and invalid UTF-8 replaced instead of throwing.
std::string json_text(const nlohmann::json& value) {
    if (const auto* text = value.get_ptr<const Json::string_t*>(); text && is_utf8(*text)) {
        return json_quoted(*text);
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tolvenar::platform
