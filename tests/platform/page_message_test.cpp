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
    std::vector<std::string> serve(const std::string& text) {
        std::vector<std::string> replies;
        serve_page_message(bridge_, text, {"main", "main", "tolvenar://localhost/"},
                           [&replies](ReplyForm form, std::shared_ptr<const ReplyText> reply) {
                               const char* name = form == ReplyForm::Json   ? "json "
                                                  : form == ReplyForm::Text ? "text "
                                                                            : "error ";
                               replies.push_back(name + reply->text());
                           });
        return replies;
    }

    // "echo" answers its arguments, twice; "give" answers `answer_`.
    Bridge bridge_{[](const PageCall&) -> Result<config::EntryRefs> { return config::EntryRefs{}; },
                   [this](vault::Call call) {
                       if (call.name == "give") {
                           call.respond(answer_);
                           return true;
                       }
                       if (call.name != "echo") {
                           return false;
                       }
                       seen_ = std::get<json>(call.arguments);
                       call.respond({true, seen_});
                       call.respond({false, json("second answer")});
                       return true;
                   }};
    json seen_;
    vault::Answer answer_;
};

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
    EXPECT_EQ(serve(R"({"cmd":"echo"})"), Replies{"json {}"});
    // A name is compared and answered whole, NUL and all.
    EXPECT_EQ(serve(R"({"cmd":"echo\u0000x"})"), Replies{"error Command echo\0x not found"s});
    EXPECT_EQ(serve(R"({"cmd":"plugin:app\u0000|version"})"),
              Replies{"error plugin app\0 not found"s});
}

TEST_F(PageMessages, ATextAnswerIsHandedOverAsItIsAndEveryOtherAsJsonText) {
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
    for (const auto& [answer, expected] : cases) {
        answer_ = answer;
        EXPECT_EQ(serve(R"({"cmd":"give"})"), std::vector<std::string>{expected}) << expected;
    }
}

}  // namespace
}  // namespace tolvenar::platform
