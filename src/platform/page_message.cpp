/*
 * Turns a page's JSON text into a PageMessage and serves it through the bridge. read_page_message
 * parses with read_json, moves out "cmd" and "args", and wipes the rest of the parsed tree. The
 * second overload then adds the separately passed content as a single copy. serve turns the
 * message, or its absence, into a PageCall carrying the page's site, and hands it to
 * Bridge::handle. The call's respond callback picks the reply form, wipes the answer, and replies;
 * an atomic flag shared among copies of the callback makes every answer after the first one be
 * wiped and dropped.
 */
#include "platform/page_message.hpp"

#include <atomic>
#include <utility>

#include "crypto/memory_hint.hpp"
#include "platform/text.hpp"

namespace tolvenar::platform {

using Json = nlohmann::json;

// For example, {"cmd":"x"} gives name "x" and an empty-object arguments. "args" is moved whatever
// its type, and a non-string "cmd" gives nothing.
std::optional<PageMessage> read_page_message(std::string_view text) {
    auto message = read_json(text);
    if (!message) {
        return std::nullopt;
    }
    std::optional<PageMessage> result;
    if (message->is_object()) {
        const auto name = message->find("cmd");
        if (name != message->end() && name->is_string()) {
            result.emplace();
            result->name = std::move(name->get_ref<std::string&>());
            const auto arguments = message->find("args");
            result->arguments =
                arguments == message->end() ? Json::object() : std::move(*arguments);
        }
    }
    // Wipes whatever the message held besides the moved name and arguments; it runs on both the
    // success and the refusal path.
    wipe_json(*message);
    return result;
}

// On a refusal after a successful parse, the arguments are wiped before returning nothing.
std::optional<PageMessage> read_page_message(std::string_view text, std::string_view content) {
    auto message = read_page_message(text);
    if (!message) {
        return std::nullopt;
    }
    Json& arguments = message->arguments;
    if (message->name != CONTENT_BESIDE_COMMAND || !arguments.is_object() ||
        arguments.contains("content") || !is_utf8(content)) {
        wipe_json(arguments);
        return std::nullopt;
    }
    std::string copy;
    // The copy is reserved at its exact size before appending, so the content is written once with
    // no regrowth.
    copy.reserve(content.size());
    crypto::advise_large_buffer(copy.data(), copy.capacity());
    copy.append(content);
    arguments["content"] = std::move(copy);
    // A short content is copied, not moved: its bytes stay behind.
    wipe_string(copy);
    return message;
}

namespace {

// A missing message is answered at once with a Failure and never reaches the bridge.
void serve(Bridge& bridge, std::optional<PageMessage> message, const PageSite& site,
           PageReply reply) {
    if (!message) {
        reply(ReplyForm::Failure,
              std::make_shared<const ReplyText>(std::string(INVALID_MESSAGE_TEXT)));
        return;
    }
    PageCall call;
    call.name = std::move(message->name);
    call.arguments = std::move(message->arguments);
    call.window_label = site.window_label;
    call.webview_label = site.webview_label;
    call.page_url = site.page_url;
    call.origin = origin_of(call.page_url);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    call.respond = [answered, reply = std::move(reply)](vault::Answer answer) {
        // Only the first answer passes; a repeated one is wiped and goes no further.
        if (answered->exchange(true)) {
            wipe_json(answer.value);
            return;
        }
        // A text is moved, never copied: the reply holds the answer's own
        // bytes. One that is not UTF-8 goes as JSON text, whose writer
        // replaces what the page could not read.
        auto* answered_text = answer.value.get_ptr<std::string*>();
        ReplyForm form = ReplyForm::Failure;
        std::string text;
        // A failure is sent as the error string itself, or otherwise as the JSON text of the
        // value, with form Failure.
        if (!answer.success) {
            text = answered_text != nullptr ? std::move(*answered_text) : json_text(answer.value);
        } else if (answered_text != nullptr && is_utf8(*answered_text)) {
            form = ReplyForm::Text;
            text = std::move(*answered_text);
        } else {
            form = ReplyForm::Json;
            text = json_text(answer.value);
        }
        // Runs after the text has been moved or serialized, so the answer's own remains are wiped
        // before the reply is sent.
        wipe_json(answer.value);
        reply(form, std::make_shared<const ReplyText>(std::move(text)));
    };
    bridge.handle(std::move(call));
}

}  // namespace

// Serves a message whose content, if any, is inside its JSON text.
void serve_page_message(Bridge& bridge, std::string_view text, const PageSite& site,
                        PageReply reply) {
    serve(bridge, read_page_message(text), site, std::move(reply));
}

// Serves the save command, whose content is passed beside the message text.
void serve_page_message(Bridge& bridge, std::string_view text, std::string_view content,
                        const PageSite& site, PageReply reply) {
    serve(bridge, read_page_message(text, content), site, std::move(reply));
}

}  // namespace tolvenar::platform
