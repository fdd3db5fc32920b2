/*
 * Drives serve_page_message with a test Bridge and records every reply as a string prefixed with
 * its form. The bridge's vault handler knows "give", "echo" and CONTENT_BESIDE_COMMAND. The tests
 * check four things: malformed messages get one fixed error; a string answer is handed over as
 * text and any other as JSON text; a content passed beside a save message makes the same call as
 * one inside its arguments; and a content beside any other message, or one that is not UTF-8, is
 * refused before the handler runs.
 */
#include "platform/page_message.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvenar::platform {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Every reply a message got, as "json TEXT", "text TEXT" or "error TEXT".
class PageMessages : public ::testing::Test {
  protected:
    // serve_page_message invokes the reply callback for each reply it passes on, and the vector
    // collects them in order.
    std::vector<std::string> serve(const std::string& text) {
        std::vector<std::string> replies;
        serve_page_message(bridge_, text, site_, collect(replies));
        return replies;
    }

    // A message with its content beside it.
    std::vector<std::string> serve(const std::string& text, const std::string& content) {
        // This overload hands the content over as a separate string next to the message text.
        std::vector<std::string> replies;
        serve_page_message(bridge_, text, content, site_, collect(replies));
        return replies;
    }

    // The lambda captures replies by reference. It is only valid while the caller's vector lives,
    // which both serve overloads keep by using it before they return.
    static PageReply collect(std::vector<std::string>& replies) {
        return [&replies](ReplyForm form, std::shared_ptr<const ReplyText> reply) {
            // The form becomes the prefix and the reply's text follows unchanged, so NUL bytes and
            // escapes appear in the compared string.
            const char* name = form == ReplyForm::Json   ? "json "
                               : form == ReplyForm::Text ? "text "
                                                         : "error ";
            replies.push_back(name + reply->text());
        };
    }

    // "echo" answers its arguments, twice; "give" answers `answer_`.
    Bridge bridge_{[](const PageCall&) -> Result<config::EntryRefs> { return config::EntryRefs{}; },
                   [this](vault::Call call) {
                       // "give" answers once with whatever answer_ holds when the message is
                       // served.
                       if (call.name == "give") {
                           call.respond(answer_);
                           return true;
                       }
                       // Any other name returns false. The routing test expects such a name to be
                       // answered with a "not found" error.
                       if (call.name != "echo" && call.name != CONTENT_BESIDE_COMMAND) {
                           return false;
                       }
                       // The arguments are kept in seen_, so a test can compare what the handler
                       // received over two routes.
                       seen_ = std::get<json>(call.arguments);
                       // echo responds twice, yet the tests expect exactly one reply per message:
                       // only the first answer reaches the page.
                       call.respond({true, seen_});
                       call.respond({false, json("second answer")});
                       return true;
                   }};
    const PageSite site_{"main", "main", "tolvenar://localhost/"};
    // Tests reset seen_ to null or to a marker value to detect whether the handler ran.
    json seen_;
    // Set by each case before a "give" message is served.
    vault::Answer answer_;
};

// Text that is not JSON, a non-object, a missing or non-string cmd, and args nested 300000 deep
// all get the same single error.
TEST_F(PageMessages, UnreadableMessagesAreRefusedAndTheRestRouted) {
    using Replies = std::vector<std::string>;
    const Replies invalid{"error invalid command message"};
    EXPECT_EQ(serve("not json"), invalid);
    EXPECT_EQ(serve(R"(["echo"])"), invalid);
    EXPECT_EQ(serve(R"({"args":{}})"), invalid);
    EXPECT_EQ(serve(R"({"cmd":5})"), invalid);
    EXPECT_EQ(serve(R"({"cmd":"echo","args":)" + std::string(300000, '[') +
                    std::string(300000, ']') + "}"),
              invalid);
    // Answered once, with the arguments as sent; none given reads as {}.
    EXPECT_EQ(serve(R"({"cmd":"echo","args":{"text":"a\"b"}})"),
              Replies{R"(json {"text":"a\"b"})"});
    // Without args, the handler receives an empty object.
    EXPECT_EQ(serve(R"({"cmd":"echo"})"), Replies{"json {}"});
    // A name is compared and answered whole, NUL and all.
    EXPECT_EQ(serve(R"({"cmd":"echo\u0000x"})"), Replies{"error Command echo\0x not found"s});
    // A plugin name is reported up to its '|', with the NUL kept: "plugin:app\0|version" reports
    // "plugin app\0".
    EXPECT_EQ(serve(R"({"cmd":"plugin:app\u0000|version"})"),
              Replies{"error plugin app\0 not found"s});
}

TEST_F(PageMessages, ATextAnswerIsHandedOverAsItIsAndEveryOtherAsJsonText) {
    // space is JSON-looking text held in a C++ string. Given as a string answer, it must come out
    // as text byte for byte, not re-parsed or re-escaped.
    const std::string space = "[{\"content\":\"<p>a \\\"b\\\" \\\\ \\n\\ud800</p>\"}]";
    const std::vector<std::pair<vault::Answer, std::string>> cases{
        // Quotes, backslashes, controls, NUL, U+2028 and the space's own
        // escapes (a lone surrogate among them) stay exactly as answered.
        {{true, json(space)}, "text " + space},
        {{true, json("\"\\\n\t\x01 \0 \u2028 é中😀"s)}, "text \"\\\n\t\x01 \0 \u2028 é中😀"s},
        {{true, json("")}, "text "},
        // Not UTF-8: the JSON writer's replacement character, as before.
        {{true, json("a\xff\xed\xa0\x80"s)},
         "json " + json("a\xff\xed\xa0\x80"s).dump(-1, ' ', false, json::error_handler_t::replace)},
        {{true, json{{"a", {1, "x"}}}}, R"(json {"a":[1,"x"]})"},
        {{true, json(false)}, "json false"},
        {{true, json(nullptr)}, "json null"},
        {{false, json("Command x\0y not found"s)}, "error Command x\0y not found"s},
        {{false, json{{"b", 2}}}, R"(error {"b":2})"},
    };
    // Each case overwrites answer_ and serves one "give" message, expecting exactly one reply.
    for (const auto& [answer, expected] : cases) {
        answer_ = answer;
        EXPECT_EQ(serve(R"({"cmd":"give"})"), std::vector<std::string>{expected}) << expected;
    }
}

// Each content is served twice, once inside args and once beside the message. The replies and the
// handler's arguments must be equal, and the content must arrive intact, including a NUL and a 5
// MiB run ending in a quote and a backslash.
TEST_F(PageMessages, AContentBesideItsSaveMessageIsTheSameCallAsOneInsideIt) {
    const std::string contents[] = {
        "[]", "", "[{\"content\":\"<p>a \\\"b\\\" \\\\ \\n\\ud800</p>\"}]",
        "\"\\\n\t\x01 \0 \u2028 é中😀"s, std::string(5 << 20, 'x') + "\"\\"};
    for (const std::string& content : contents) {
        const json inside{
            {"cmd", "save_vault"},
            {"args", {{"filename", "a.hvault"}, {"password", "p"}, {"content", content}}}};
        // dump() escapes the content into the message text, which is the route the beside form
        // must match.
        const auto replies_inside = serve(inside.dump());
        const json seen_inside = seen_;
        // Clearing seen_ between the two serves makes the comparison fail if the beside route
        // never reaches the handler.
        seen_ = nullptr;
        const auto replies_beside =
            serve(R"({"cmd":"save_vault","args":{"filename":"a.hvault","password":"p"}})", content);
        EXPECT_EQ(replies_beside, replies_inside);
        EXPECT_EQ(seen_, seen_inside);
        // get_ref throws unless the value is a string, so this also checks the content's type.
        EXPECT_EQ(seen_["content"].get_ref<const std::string&>(), content);
    }
    // Without arguments the content is the only one.
    EXPECT_EQ(serve(R"({"cmd":"save_vault"})", "[]"),
              std::vector<std::string>{R"(json {"content":"[]"})"});
}

TEST_F(PageMessages, AContentBesideAnyOtherMessageIsRefused) {
    const std::vector<std::string> invalid{"error invalid command message"};
    // The rows vary several things: the command; whether args already holds a content or is not an
    // object; trailing text or a byte order mark around the message; and content bytes that are
    // not valid UTF-8. Each row must be refused.
    const std::vector<std::pair<std::string, std::string>> cases{
        // Only the save takes it, and only where it says nothing else.
        {R"({"cmd":"echo","args":{}})", "[]"},
        {R"({"cmd":"plugin:event|emit","args":{}})", "[]"},
        {R"({"cmd":"save_vault","args":{"content":"[]"}})", "[]"},
        {R"({"cmd":"save_vault","args":[]})", "[]"},
        {R"({"cmd":"save_vault","args":"x"})", "[]"},
        {R"({"cmd":"save_vault","args":null})", "[]"},
        // The message is read as strictly as one alone, the content is UTF-8.
        {R"({"cmd":"save_vault","args":{}} x)", "[]"},
        {"\xEF\xBB\xBF{\"cmd\":\"save_vault\"}", "[]"},
        {R"({"cmd":"save_vault"})", "\xff"},
        {R"({"cmd":"save_vault"})", "[\"\xed\xa0\x80\"]"},
        {R"({"cmd":"save_vault"})", "\xc0\x80"},
    };
    for (const auto& [text, content] : cases) {
        // The marker survives only if the handler never ran for a refused pair.
        seen_ = "untouched";
        EXPECT_EQ(serve(text, content), invalid) << text;
        EXPECT_EQ(seen_, "untouched") << text;
    }
}

}  // namespace
}  // namespace tolvenar::platform
