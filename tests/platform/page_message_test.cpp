#include "platform/page_message.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvenar::platform {
namespace {

using nlohmann::json;
using namespace std::string_literals;

TEST(PageJson, ReadsWhatTheJsonLibraryReadsAndRefusesWhatItRefuses) {
    const std::string texts[] = {
        R"({"cmd":"save_vault","args":{"filename":"a.hvault","password":"p","content":"[]"}})",
        R"(  [1, -0, 2.5e3, -9223372036854775808, 18446744073709551615, 1e400, true, false, null] )",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "é中😀", "\u0000x"])",
        R"({"a":1,"a":2,"b":{},"c":[],"d":[[],{}]})",
        R"("just a string")",
        "{}",
        // Refused by both.
        "",
        "   ",
        "[1,]",
        R"({"a"})",
        R"({"a":1,})",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[1e]",
        "[+1]",
        R"(["\ud800"])",
        R"(["\udc00\ud800"])",
        R"(["\ud800\u0041"])",
        R"(["\x"])",
        R"(["\u12G4"])",
        "[\"tab\tinside\"]",
        "[\"\xff\"]",
        "[\"unterminated]",
        "[true false]",
        "{} {}",
        "nul",
        "[1]x",
        "{\"a\":1",
        "[",
    };
    for (const auto& text : texts) {
        const auto expected = json::parse(text, nullptr, false);
        const auto read = read_json(text);
        if (expected.is_discarded()) {
            EXPECT_FALSE(read.has_value()) << text;
        } else {
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_EQ(*read, expected) << text;
            // Same kinds of number too: unsigned, signed, floating point.
            EXPECT_EQ(read->dump(), expected.dump()) << text;
        }
    }
}

TEST(PageJson, ARawZeroByteIsRefusedWhereTheJsonLibraryStopsReading) {
    EXPECT_FALSE(read_json("6\0garbage"s).has_value());
    EXPECT_FALSE(read_json("[\"a\0b\"]"s).has_value());
    EXPECT_TRUE(read_json(R"(["a\u0000b"])").has_value());
}

TEST(PageJson, NestingIsRefusedPastTheLimitWithoutRecursion) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(read_json(nested(MAX_MESSAGE_DEPTH)).has_value());
    EXPECT_FALSE(read_json(nested(MAX_MESSAGE_DEPTH + 1)).has_value());
    EXPECT_FALSE(read_json(nested(300000)).has_value());
    std::string objects;
    for (int level = 0; level < 300000; ++level) {
        objects += R"({"a":)";
    }
    EXPECT_FALSE(read_json(objects + "1" + std::string(300000, '}')).has_value());
}

TEST(PageJson, StringAnswersAreWrittenAsTheJsonLibraryWritesThem) {
    for (const std::string& text : {""s, "plain"s, "\"quoted\" \\ / back"s,
                                    "\b\f\n\r\t\x01\x1f\x7f"s, "nul \0 inside"s, "é中😀"s}) {
        EXPECT_EQ(json_text(json(text)), json(text).dump()) << text;
    }
    // Not UTF-8: the library's replacement character, as before.
    EXPECT_EQ(json_text(json("\xff")), "\"\xef\xbf\xbd\"");
    EXPECT_EQ(json_text(json{{"a", {1, 2}}}), R"({"a":[1,2]})");
}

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
