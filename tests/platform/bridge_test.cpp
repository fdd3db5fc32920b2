/*
 * Tests of how the Bridge routes page calls. The allow list built by config::build_allow_list is
 * checked through check_against first. "plugin:KEY|command" names then go to the service
 * registered under KEY, and unprefixed names go to the program's own handler passed to the
 * constructor. The fixture registers one recording EchoService under three keys, next to real fs
 * and opener services. call() turns a name, its arguments, a window label and a page URL into a
 * PageCall and collects every answer. The tests check that each call is answered exactly once with
 * the expected text, and that origin_of counts only the app's own scheme and host as local.
 */
#include "platform/bridge.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic_services.hpp"

namespace tolvenar::platform {
namespace {

// A service that knows one command and records what reached it.
class EchoService : public Service {
  public:
    // Every command handed to the service is recorded, including ones it declines. Returning false
    // marks the command as not served, which the bridge reports as "Command NAME not found" using
    // the short name. A served command answers with its own arguments as JSON.
    bool handle(std::string_view command, const PageCall& call) override {
        seen.emplace_back(command);
        if (command != "set_title" && command != "version" && command != "confirm") {
            return false;
        }
        call.succeed(call.json());
        return true;
    }
    std::vector<std::string> seen;
};

class BridgeRouting : public ::testing::Test {
  protected:
    void SetUp() override {
        auto built = config::build_allow_list();
        ASSERT_TRUE(built);
        allow_list_ = std::make_unique<config::AllowList>(std::move(built).value());
        // The program's own handler records each name it gets. It serves only the exact name
        // "frontend_is_ready", answering with an empty array, and returns false for any other name
        // so the bridge gives its not-found text.
        bridge_ = std::make_unique<Bridge>(check_against(*allow_list_), [this](vault::Call call) {
            own_calls_.emplace_back(call.name);
            if (call.name != "frontend_is_ready") {
                return false;
            }
            call.respond({true, nlohmann::json::array()});
            return true;
        });
        // One instance serves the window, app and dialog keys, so seen collects commands from all
        // three in call order.
        window_ = std::make_shared<EchoService>();
        bridge_->register_service("window", window_);
        bridge_->register_service("app", window_);
        bridge_->register_service("dialog", window_);
        bridge_->register_service("fs", std::make_shared<FileSystemService>());
        bridge_->register_service("opener", std::make_shared<OpenerService>(nullptr, nullptr));
    }

    // Every answer the call received, as "ok VALUE" or "error TEXT".
    std::vector<std::string> call(std::string name, nlohmann::json arguments = {},
                                  std::string label = "main",
                                  std::string url = "tolvenar://localhost/index.html") {
        std::vector<std::string> answers;
        PageCall page;
        page.name = std::move(name);
        page.arguments = std::move(arguments);
        page.window_label = label;
        page.webview_label = label;
        page.page_url = url;
        page.origin = origin_of(url);
        // Errors are read with get<std::string>, so an error answer must carry a string value. The
        // answers are read as soon as handle returns, so the test relies on the bridge answering
        // synchronously.
        page.respond = [&answers](vault::Answer answer) {
            answers.push_back(answer.success ? "ok " + answer.value.dump()
                                             : "error " + answer.value.get<std::string>());
        };
        bridge_->handle(std::move(page));
        return answers;
    }

    std::unique_ptr<config::AllowList> allow_list_;
    std::unique_ptr<Bridge> bridge_;
    std::shared_ptr<EchoService> window_;
    std::vector<std::string> own_calls_;
};

using Answers = std::vector<std::string>;

// The allow-list refusal quotes the full name, matching is case-sensitive ("Window"), and a plugin
// name without "|command" is refused. A granted call with no registered key gives "plugin KEY not
// found". A granted call that the service declines gives the short command name.
TEST_F(BridgeRouting, RefusalsAndNotFoundTextsAnswerExactlyOnce) {
    struct Case {
        const char* name;
        const char* answer;
    };
    const Case cases[] = {
        {"plugin:window|close", "error Command plugin:window|close not allowed by ACL"},
        {"plugin:fs|read_file", "error Command plugin:fs|read_file not allowed by ACL"},
        {"plugin:window-state|restore_state",
         "error Command plugin:window-state|restore_state not allowed by ACL"},
        {"plugin:opener|open_path", "error Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:dialog", "error Command plugin:dialog not allowed by ACL"},
        {"plugin:Window|set_title", "error Command plugin:Window|set_title not allowed by ACL"},
        // Granted, but no service is registered under the key.
        {"plugin:tray|new", "error plugin tray not found"},
        {"plugin:menu|new", "error plugin menu not found"},
        // Granted, registered, but the service does not serve it.
        {"plugin:opener|reveal_item_in_dir", "error Command reveal_item_in_dir not found"},
        {"plugin:window|is_focused", "error Command is_focused not found"},
        // The program's own names need no grant; an unknown one is not found.
        {"no_such_command", "error Command no_such_command not found"},
        {"Frontend_is_ready", "error Command Frontend_is_ready not found"},
        {"frontend_is_ready", "ok []"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(call(test.name), Answers{test.answer}) << test.name;
    }
    // Only unprefixed names reach the program's own handler; refused and plugin calls never reach
    // it.
    EXPECT_EQ(own_calls_, (std::vector<std::string>{"no_such_command", "Frontend_is_ready",
                                                    "frontend_is_ready"}));
}

TEST_F(BridgeRouting, GrantedCommandsReachTheServiceWithTheirArguments) {
    EXPECT_EQ(call("plugin:window|set_title", {{"label", "main"}, {"value", "T"}}),
              Answers{R"(ok {"label":"main","value":"T"})"});
    EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "Lock?"}}),
              Answers{R"(ok {"message":"Lock?"})"});
    // The service sees the command without its "plugin:KEY|" prefix.
    EXPECT_EQ(window_->seen, (std::vector<std::string>{"set_title", "confirm"}));
}

// A window other than "main", a remote https page, and a host that only begins with "localhost"
// are each refused before any service runs, which the empty seen list confirms.
TEST_F(BridgeRouting, OtherWindowsAndRemotePagesGetNoPlatformCommands) {
    const Answers refused = {"error Command plugin:window|set_title not allowed by ACL"};
    EXPECT_EQ(call("plugin:window|set_title", {}, "other"), refused);
    EXPECT_EQ(call("plugin:window|set_title", {}, "main", "https://example.com/"), refused);
    EXPECT_EQ(call("plugin:window|set_title", {}, "main", "tolvenar://localhost.example.com/"),
              refused);
    EXPECT_TRUE(window_->seen.empty());
    // The program's own commands stay callable from anywhere.
    EXPECT_EQ(call("frontend_is_ready", {}, "other", "https://example.com/"), Answers{"ok []"});
}

// The scheme must be tolvenar and the host exactly localhost with no port. Any path, query or
// fragment after that is allowed, and anything else, the empty URL included, is remote.
TEST(PageOrigin, OnlyTheAppsOwnSchemeAndHostAreLocal) {
    struct Case {
        const char* url;
        Origin origin;
    };
    const Case cases[] = {
        {"tolvenar://localhost/index.html", Origin::Local},
        {"tolvenar://localhost", Origin::Local},
        {"tolvenar://localhost/?q#x", Origin::Local},
        {"tolvenar://localhost.evil/", Origin::Remote},
        {"tolvenar://localhost:8080/", Origin::Remote},
        {"tolvenar://other/", Origin::Remote},
        {"http://localhost/", Origin::Remote},
        {"file:///tmp/x.html", Origin::Remote},
        {"about:blank", Origin::Remote},
        {"", Origin::Remote},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(origin_of(test.url), test.origin) << test.url;
    }
}

}  // namespace
}  // namespace tolvenar::platform
