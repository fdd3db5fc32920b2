#include "platform/gtk/script_messages.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "crypto/secret_buffer.hpp"
#include "platform/gtk/main_thread.hpp"

namespace tolvenar::platform::gtk {

namespace {

// Answers the page's pending postMessage, on the main thread:
// - a text answer as {"text": TEXT}, made here as a script string from the
//   reply's bytes (the engine copies them), so the page reads the text itself;
// - any other answer as the string of its JSON text;
// - a failure as the error message, or as {"error": TEXT} when the text holds
//   a NUL, which an error message cannot carry.
// The page's bridge reads all four; a string is never a failure or a text.
PageReply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
    struct Pending {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        ~Pending() {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        }
    };
    auto pending = std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                             JSC_CONTEXT(g_object_ref(context)));
    return [pending](ReplyForm form, std::shared_ptr<const ReplyText> answer) {
        run_on_main([pending, form, answer = std::move(answer)] {
            const std::string& text = answer->text();
            if (form == ReplyForm::Failure && text.find('\0') == std::string::npos) {
                webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
                return;
            }
            GBytes* bytes = g_bytes_new_static(text.data(), text.size());
            JSCValue* value = jsc_value_new_string_from_bytes(pending->context, bytes);
            g_bytes_unref(bytes);
            if (form != ReplyForm::Json) {
                JSCValue* wrapped = jsc_value_new_object(pending->context, nullptr, nullptr);
                jsc_value_object_set_property(wrapped, form == ReplyForm::Text ? "text" : "error",
                                              value);
                g_object_unref(value);
                value = wrapped;
            }
            webkit_script_message_reply_return_value(pending->reply, value);
            g_object_unref(value);
        });
    };
}

// A string the page sent, as the engine's UTF-8 bytes of it: the engine's
// own copies are out of reach, this one is wiped when it goes.
class SentText {
  public:
    explicit SentText(JSCValue* value) : bytes_(jsc_value_to_string_as_bytes(value)) {}
    ~SentText() {
        gsize size = 0;
        const void* data = g_bytes_get_data(bytes_, &size);
        crypto::wipe(const_cast<void*>(data), size);
        g_bytes_unref(bytes_);
    }
    SentText(const SentText&) = delete;
    SentText& operator=(const SentText&) = delete;

    std::string_view text() const {
        gsize size = 0;
        const void* data = g_bytes_get_data(bytes_, &size);
        return {static_cast<const char*>(data), size};
    }

  private:
    GBytes* bytes_;
};

// The engine's UTF-8 of a string mends an unpaired surrogate into U+FFFD
// unseen. Inside a message's JSON text one can only come escaped, which the
// reader refuses; a content beside the message is refused for it too.
bool is_well_formed(JSCValue* text) {
    JSCContext* context = jsc_value_get_context(text);
    JSCValue* check = jsc_context_evaluate(
        context,
        "(text) => typeof text.isWellFormed === 'function' ? text.isWellFormed()"
        " : !/\\p{Surrogate}/u.test(text)",
        -1);
    JSCValue* answer = jsc_value_function_call(check, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    const bool well_formed = jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
    g_object_unref(answer);
    g_object_unref(check);
    jsc_context_clear_exception(context);
    return well_formed;
}

}  // namespace

void serve_script_message(Bridge& bridge, JSCValue* value, WebKitScriptMessageReply* reply,
                          const PageSite& site) {
    PageReply answer = make_reply(reply, jsc_value_get_context(value));
    if (jsc_value_is_string(value)) {
        const SentText message(value);
        serve_page_message(bridge, message.text(), site, std::move(answer));
        return;
    }
    // [MESSAGE, CONTENT]: a save with the space's content beside its message.
    JSCValue* parts[2] = {nullptr, nullptr};
    if (jsc_value_is_array(value)) {
        JSCValue* length = jsc_value_object_get_property(value, "length");
        if (jsc_value_is_number(length) && jsc_value_to_double(length) == 2) {
            parts[0] = jsc_value_object_get_property_at_index(value, 0);
            parts[1] = jsc_value_object_get_property_at_index(value, 1);
        }
        g_object_unref(length);
    }
    if (parts[0] != nullptr && jsc_value_is_string(parts[0]) && jsc_value_is_string(parts[1]) &&
        is_well_formed(parts[1])) {
        const SentText message(parts[0]);
        const SentText content(parts[1]);
        serve_page_message(bridge, message.text(), content.text(), site, std::move(answer));
    } else {
        answer(ReplyForm::Failure,
               std::make_shared<const ReplyText>(std::string(INVALID_MESSAGE_TEXT)));
    }
    for (JSCValue* part : parts) {
        if (part != nullptr) {
            g_object_unref(part);
        }
    }
}

}  // namespace tolvenar::platform::gtk
