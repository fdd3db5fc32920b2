// A page's command message, from its JSON text (and, for a save, the content
// beside it) to its one reply, without any toolkit: the text is read without
// recursion and to a fixed depth, the call goes through the bridge, and every
// copy made on the way (the parsed message, its arguments, the answer and the
// reply text) is overwritten with zeros once the call is answered, since they
// carry passwords, keys and contents.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bridge.hpp"
#include "platform/json_text.hpp"

namespace tolvenar::platform {

inline constexpr std::string_view INVALID_MESSAGE_TEXT = "invalid command message";

struct PageMessage {
    std::string name;
    nlohmann::json arguments;  // an empty object when the message has none
};

// {"cmd": NAME, "args": VALUE}: nothing unless the text is a JSON object with
// a string "cmd".
std::optional<PageMessage> read_page_message(std::string_view text);

// The one command whose "content" may come beside its message instead of in
// it: a space's content runs to many megabytes, and a page that wrote it into
// the message's JSON text would escape and copy it once more.
inline constexpr std::string_view CONTENT_BESIDE_COMMAND = "save_vault";

// The message of the text with `content` put into its arguments as
// "content", copied once. Nothing unless the text is a message of
// CONTENT_BESIDE_COMMAND whose arguments, when it has any, are an object
// without a "content" of their own, and the content is well-formed UTF-8.
std::optional<PageMessage> read_page_message(std::string_view text, std::string_view content);

// A reply's text, wiped when the last holder lets it go.
class ReplyText {
  public:
    explicit ReplyText(std::string text) : text_(std::move(text)) {}
    ~ReplyText() { wipe_string(text_); }
    ReplyText(const ReplyText&) = delete;
    ReplyText& operator=(const ReplyText&) = delete;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Where a message came from.
struct PageSite {
    std::string window_label;
    std::string webview_label;
    std::string page_url;
};

// What a reply's text is.
enum class ReplyForm {
    Failure,  // the error text
    Text,     // the answer itself: a text, well-formed UTF-8
    Json,     // the JSON text of any other answer
};

// Gives the page its answer. A text answer (the space's content, a secret)
// goes as it is, so the page reads it without a second JSON encoding.
using PageReply = std::function<void(ReplyForm form, std::shared_ptr<const ReplyText> text)>;

// Reads the message, passes it through the bridge and replies exactly once;
// a message that cannot be read is answered with the invalid-message text.
void serve_page_message(Bridge& bridge, std::string_view text, const PageSite& site,
                        PageReply reply);

// The same for a message with its content beside it.
void serve_page_message(Bridge& bridge, std::string_view text, std::string_view content,
                        const PageSite& site, PageReply reply);

}  // namespace tolvenar::platform
