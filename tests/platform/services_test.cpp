/*
 * Exercises the platform services through one helper that builds a PageCall, runs Service::handle
 * and renders the outcome as "ok", "error" or "unknown". PathService runs against a temporary HOME
 * with XDG_CONFIG_HOME unset, covering directory resolution, creation of the documents folder,
 * lexical path commands and argument refusals. EventService runs with an EventRegistry whose
 * deliveries are recorded, covering listen, unlisten, emit, emit_to, forgetting a page and a
 * native listener. AppService is checked for its identity answers, and OpenerService for URL
 * admission and for revealing only paths that exist.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/basic_services.hpp"
#include "platform/event_service.hpp"
#include "platform/path_service.hpp"

namespace tolvenar::platform {
namespace {

// Calls one command of a service; the answer as "ok VALUE" / "error TEXT",
// "unknown" when the service does not serve the command.
std::string call(Service& service, std::string_view command, nlohmann::json arguments,
                 std::string label = "main") {
    // "unanswered" remains if handle accepts the command but never calls respond.
    std::string answer = "unanswered";
    PageCall page;
    page.name = std::string(command);
    page.arguments = std::move(arguments);
    page.window_label = std::move(label);
    // The callback writes into a local, so the tests rely on the answer having been given by the
    // time handle returns.
    page.respond = [&answer](vault::Answer given) {
        // An error value is read as a string, and get<std::string> throws if a service answers an
        // error with another type.
        answer =
            given.success ? "ok " + given.value.dump() : "error " + given.value.get<std::string>();
    };
    // false from handle means the command is not served at all, which differs from an error
    // answer.
    if (!service.handle(command, page)) {
        return "unknown";
    }
    return answer;
}

// Each test gets a fresh home under the temporary directory, named by process id. HOME points at
// it and XDG_CONFIG_HOME is unset, so the user-dirs file the tests write under HOME/.config is the
// one read.
class PathCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("tolvenar-path-home-" + std::to_string(::getpid()));
        // .config is created up front, so tests can write user-dirs.dirs into it directly.
        std::filesystem::create_directories(home_ / ".config");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // The previous value, or nullopt when unset, is saved so TearDown can restore or unset
            // each variable exactly.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // Restores each variable as it was before SetUp, then deletes the temporary home and
            // everything the tests made in it.
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(home_);
    }
    std::filesystem::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    // The identifier given here becomes the last component of the config directory answer.
    PathService service_{"org.tolvenar.app"};
};

TEST_F(PathCommands, DocumentsIsTheXdgUserDirectoryElseHomeDocuments) {
    const std::string home = home_.string();
    // With no user-dirs file, directory 6 answers HOME/Documents.
    EXPECT_EQ(call(service_, "resolve_directory", {{"directory", 6}}),
              "ok \"" + home + "/Documents\"");
    // The file uses $HOME substitution and includes an unrelated desktop entry. Only
    // XDG_DOCUMENTS_DIR changes the answer for directory 6, and the non-ASCII folder name comes
    // back unchanged.
    std::ofstream(home_ / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";
    EXPECT_EQ(call(service_, "resolve_directory", {{"directory", 6}}), "ok \"" + home + "/文档\"");
    // Directory 13 answers HOME/.config followed by the identifier, and an unknown code such as 99
    // answers an error.
    EXPECT_EQ(call(service_, "resolve_directory", {{"directory", 13}}),
              "ok \"" + home + "/.config/org.tolvenar.app\"");
    EXPECT_EQ(call(service_, "resolve_directory", {{"directory", 99}}), "error unknown path");
}

// A first start on a bare home must be able to create the default space there.
TEST_F(PathCommands, DocumentsIsCreatedWhenMissing) {
    // umask 022 is set so the expected mode 0755 does not depend on the runner's mask; the
    // previous mask is restored at the end.
    const mode_t umask_before = ::umask(022);
    // The lambda returns the permission bits masked with 07777, or 0 when stat fails, so a missing
    // folder also fails the comparison.
    const auto mode = [](const std::filesystem::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    EXPECT_EQ(call(service_, "resolve_directory", {{"directory", 6}}),
              "ok \"" + (home_ / "Documents").string() + "\"");
    EXPECT_EQ(mode(home_ / "Documents"), 0755u);

    // A configured folder is made with its missing parents; one that exists is left as it is.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/a/b/文档\"\n";
    // The configured a/b/文档 does not exist yet, and resolving it must create the folder together
    // with its parents.
    call(service_, "resolve_directory", {{"directory", 6}});
    EXPECT_TRUE(std::filesystem::is_directory(home_ / "a/b/文档"));
    // owner_all alone gives mode 0700, and a second resolve must leave it at that rather than
    // reset it to 0755.
    std::filesystem::permissions(home_ / "a/b/文档", std::filesystem::perms::owner_all);
    call(service_, "resolve_directory", {{"directory", 6}});
    EXPECT_EQ(mode(home_ / "a/b/文档"), 0700u);

    // Only the Documents folder is made: other directories are answered as before.
    call(service_, "resolve_directory", {{"directory", 7}});
    // Resolving directory 7 creates nothing, checked here as HOME/Downloads.
    EXPECT_FALSE(std::filesystem::exists(home_ / "Downloads"));
    ::umask(umask_before);
}

TEST_F(PathCommands, LexicalOperations) {
    struct Case {
        const char* command;
        nlohmann::json arguments;
        std::string answer;
    };
    // The expected answers fix these rules. join skips empty parts and applies . and .. as it
    // goes. normalize collapses slashes and dots, turns an empty path into ".", keeps a leading ..
    // on a relative path and drops it at the root. dirname of the root and extname of a dotfile
    // are errors. basename removes a given ext along with its dot.
    const Case cases[] = {
        {"join",
         {{"paths", {"/home/u/Documents", "Tolvenar.hvault"}}},
         R"(ok "/home/u/Documents/Tolvenar.hvault")"},
        {"join", {{"paths", {"/a/", "./b", "../c", ""}}}, R"(ok "/a/c")"},
        {"join", {{"paths", {"a", "b"}}}, R"(ok "a/b")"},
        {"normalize", {{"path", "/a//b/./../c/"}}, R"(ok "/a/c")"},
        {"normalize", {{"path", "../x/.."}}, R"(ok "..")"},
        {"normalize", {{"path", "/.."}}, R"(ok "/")"},
        {"normalize", {{"path", ""}}, R"(ok ".")"},
        {"resolve", {{"paths", {"/x", "y", "../z"}}}, R"(ok "/x/z")"},
        {"dirname", {{"path", "/a/b.hvault"}}, R"(ok "/a")"},
        {"dirname", {{"path", "/a"}}, R"(ok "/")"},
        {"dirname", {{"path", "/"}}, "error path has no parent"},
        {"basename", {{"path", "/a/b.hvault"}}, R"(ok "b.hvault")"},
        {"basename", {{"path", "/a/b.hvault"}, {"ext", "hvault"}}, R"(ok "b")"},
        {"basename", {{"path", "/a/dir/"}}, R"(ok "dir")"},
        {"extname", {{"path", "/a/b.tar.hvault"}}, R"(ok "hvault")"},
        {"extname", {{"path", "/a/.profile"}}, "error path has no extension"},
        {"is_absolute", {{"path", "/a"}}, "ok true"},
        {"is_absolute", {{"path", "a"}}, "ok false"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(call(service_, test.command, test.arguments), test.answer)
            << test.command << " " << test.arguments.dump();
    }
    // home_dir is not served by PathService, so handle returns false.
    EXPECT_EQ(call(service_, "home_dir", {}), "unknown");
}

// Each refusal names the argument and the command, then the cause: a missing key, or a wrong type
// together with the value received.
TEST_F(PathCommands, ArgumentRefusalsNameTheKeyAndTheCommand) {
    EXPECT_EQ(call(service_, "resolve_directory", nlohmann::json::object()),
              "error invalid args `directory` for command `resolve_directory`: command "
              "resolve_directory missing required key directory");
    EXPECT_EQ(call(service_, "resolve_directory", {{"directory", "6"}}),
              "error invalid args `directory` for command `resolve_directory`: invalid type: "
              "string \"6\", expected an integer");
    EXPECT_EQ(call(service_, "join", {{"paths", {"a", 5}}}),
              "error invalid args `paths` for command `join`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(call(service_, "dirname", {{"path", nullptr}}),
              "error invalid args `path` for command `dirname`: invalid type: null, expected a "
              "string");
}

class Events : public ::testing::Test {
  protected:
    EventRegistry registry_;
    std::vector<std::string> delivered_;  // "page handler message"
    // The delivery callback records each delivery. The page resolver gives page id 1 to window
    // "main" and 2 to any other label.
    EventService service_{
        registry_,
        [this](const Subscriber& subscriber, const nlohmann::json& message) {
            delivered_.push_back(std::to_string(subscriber.page) + " " +
                                 std::to_string(subscriber.handler) + " " + message.dump());
        },
        [](const PageCall& call) -> std::uint64_t { return call.window_label == "main" ? 1 : 2; }};
    // A target of kind Any, passed by the listen calls below.
    nlohmann::json any_ = {{"kind", "Any"}};
};

TEST_F(Events, ListenersGetEmitsUntilTheyUnlisten) {
    // Subscription ids are handed out in order from 1, across different events.
    EXPECT_EQ(call(service_, "listen",
                   {{"event", "hvault-file-opened"}, {"target", any_}, {"handler", 7}}),
              "ok 1");
    EXPECT_EQ(
        call(service_, "listen", {{"event", "window-file-drop"}, {"target", any_}, {"handler", 8}}),
        "ok 2");
    // emit_event is called directly with its own recorder. The delivered message carries the event
    // name, the subscription id and the payload.
    emit_event(
        registry_,
        [this](const Subscriber& s, const nlohmann::json& m) {
            delivered_.push_back(std::to_string(s.handler) + " " + m.dump());
        },
        "hvault-file-opened", EventTarget{}, "/a b/x.hvault");
    EXPECT_EQ(delivered_,
              (std::vector<std::string>{
                  R"(7 {"event":"hvault-file-opened","id":1,"payload":"/a b/x.hvault"})"}));

    delivered_.clear();
    // unlisten takes the event name and the id that listen returned; after it, emitting that event
    // delivers nothing.
    EXPECT_EQ(call(service_, "unlisten", {{"event", "hvault-file-opened"}, {"eventId", 1}}),
              "ok null");
    EXPECT_EQ(call(service_, "emit", {{"event", "hvault-file-opened"}, {"payload", 1}}), "ok null");
    EXPECT_TRUE(delivered_.empty());
}

TEST_F(Events, EmitToReachesOnlyTheTargetWindowsPages) {
    // Handler 1 listens from "main" (page 1) and handler 2 from "other" (page 2).
    ASSERT_EQ(call(service_, "listen", {{"event", "ping"}, {"target", any_}, {"handler", 1}}),
              "ok 1");
    ASSERT_EQ(
        call(service_, "listen", {{"event", "ping"}, {"target", any_}, {"handler", 2}}, "other"),
        "ok 2");
    // emit_to a WebviewWindow labelled "other" reaches only page 2, recorded as page 2, handler 2,
    // id 2.
    EXPECT_EQ(call(service_, "emit_to",
                   {{"target", {{"kind", "WebviewWindow"}, {"label", "other"}}},
                    {"event", "ping"},
                    {"payload", {{"n", 1}}}}),
              "ok null");
    EXPECT_EQ(delivered_,
              (std::vector<std::string>{R"(2 2 {"event":"ping","id":2,"payload":{"n":1}})"}));
    delivered_.clear();
    // A plain emit reaches both subscriptions.
    EXPECT_EQ(call(service_, "emit", {{"event", "ping"}}), "ok null");
    EXPECT_EQ(delivered_.size(), 2u);
    // A page that goes away loses its subscriptions.
    registry_.forget_page(1);
    delivered_.clear();
    // After forget_page(1), only page 2's subscription is left.
    EXPECT_EQ(call(service_, "emit", {{"event", "ping"}}), "ok null");
    EXPECT_EQ(delivered_.size(), 1u);
}

TEST(PageEmits, ReachTheNativeListenerWithTheCallingWindowAfterThePages) {
    EventRegistry registry;
    std::vector<std::string> seen;
    // The fourth argument is a native listener that receives the calling PageCall, the event name
    // and the payload. The expected record shows the page delivery made first.
    EventService service(
        registry, [&seen](const Subscriber&, const nlohmann::json&) { seen.push_back("page"); },
        [](const PageCall&) -> std::uint64_t { return 1; },
        [&seen](const PageCall& call, std::string_view event, const nlohmann::json& payload) {
            seen.push_back(call.window_label + " " + std::string(event) + " " + payload.dump());
        });
    ASSERT_EQ(
        call(service, "listen",
             {{"event", "tolvenar:close-guard"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}),
        "ok 1");
    EXPECT_EQ(call(service, "emit", {{"event", "tolvenar:close-guard"}, {"payload", true}}),
              "ok null");
    EXPECT_EQ(seen, (std::vector<std::string>{"page", "main tolvenar:close-guard true"}));
    // A refused emit reaches nobody.
    EXPECT_NE(call(service, "emit", {{"event", "bad name!"}, {"payload", true}}), "ok null");
    // The refused emit added nothing, so seen still holds its two entries.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Events, BadNamesAndTargetsAreRefused) {
    // A name with a space or '!' is refused with the allowed character set. A non-object target
    // and a missing handler get the usual key-and-command refusal.
    EXPECT_EQ(call(service_, "listen", {{"event", "bad name!"}, {"target", any_}, {"handler", 1}}),
              "error invalid args `event` for command `listen`: Event name must include only "
              "alphanumeric characters, `-`, `/`, `:` and `_`.");
    EXPECT_EQ(call(service_, "listen", {{"event", "ok"}, {"target", 5}, {"handler", 1}}),
              "error invalid args `target` for command `listen`: invalid type: integer `5`, "
              "expected an event target");
    EXPECT_EQ(call(service_, "listen", {{"event", "ok"}, {"target", any_}}),
              "error invalid args `handler` for command `listen`: command listen missing "
              "required key handler");
}

TEST(AppQueries, AnswerTheBuiltInIdentity) {
    // The four identity fields are passed in this order. Only version, name and identifier are
    // served; app_hide is not.
    AppService service({"Tolvenar", "1.0.4", "org.tolvenar.app", "2.50.6"});
    EXPECT_EQ(call(service, "version", {}), R"(ok "1.0.4")");
    EXPECT_EQ(call(service, "name", {}), R"(ok "Tolvenar")");
    EXPECT_EQ(call(service, "identifier", {}), R"(ok "org.tolvenar.app")");
    EXPECT_EQ(call(service, "app_hide", {}), "unknown");
}

TEST(UrlOpener, LaunchesOnlyAdmittedUrls) {
    // build_allow_list may fail, so the test stops before unwrapping if it does.
    auto built = config::build_allow_list();
    ASSERT_TRUE(built);
    const config::AllowList allow_list = std::move(built).value();
    std::vector<std::string> launched;
    // The first callback decides admission through config::url_admitted, using the call's entries
    // and the optional program. The second callback records each launch, so launched shows exactly
    // which URLs passed.
    OpenerService service(
        [&allow_list](const PageCall& call, std::string_view url,
                      std::optional<std::string_view> with) {
            return config::url_admitted(allow_list, call.entries, url, with);
        },
        [&launched](const std::string& url) -> Status {
            launched.push_back(url);
            return Done{};
        });
    EXPECT_EQ(call(service, "open_url", {{"url", "https://example.com/a?b"}}), "ok null");
    EXPECT_EQ(call(service, "open_url", {{"url", "mailto:someone@example.com"}}), "ok null");
    // A file URL is refused, and so is an otherwise admitted URL once a program to open it with is
    // named.
    EXPECT_EQ(call(service, "open_url", {{"url", "file:///etc/passwd"}}),
              "error Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(call(service, "open_url", {{"url", "https://example.com"}, {"with", "firefox"}}),
              "error Not allowed to open url https://example.com");
    EXPECT_EQ(launched,
              (std::vector<std::string>{"https://example.com/a?b", "mailto:someone@example.com"}));
}

TEST(UrlOpener, RevealsOnlyPathsThatExist) {
    std::vector<std::string> shown;
    // No admission check or launcher is given. The third callback reveals a path and answers
    // through the responder.
    OpenerService service(nullptr, nullptr,
                          [&shown](const std::string& path, vault::Responder respond) {
                              shown.push_back(path);
                              respond({true, nullptr});
                          });
    const auto file = std::filesystem::temp_directory_path() / "tolvenar-reveal-test.hvault";
    std::ofstream(file) << "v1:";
    // Only the existing file reaches the reveal callback. A missing path, an empty path, a
    // trailing NUL and a non-string are all refused before it.
    EXPECT_EQ(call(service, "reveal_item_in_dir", {{"path", file.string()}}), "ok null");
    EXPECT_EQ(call(service, "reveal_item_in_dir", {{"path", "/no/such/file.hvault"}}),
              "error No such file or directory (os error 2)");
    EXPECT_EQ(call(service, "reveal_item_in_dir", {{"path", ""}}),
              "error No such file or directory (os error 2)");
    EXPECT_EQ(call(service, "reveal_item_in_dir", {{"path", file.string() + std::string(1, '\0')}}),
              "error file name contained an unexpected NUL byte");
    EXPECT_EQ(call(service, "reveal_item_in_dir", {{"path", 5}}),
              "error invalid args `path` for command `reveal_item_in_dir`: invalid type: integer "
              "`5`, expected a string");
    EXPECT_EQ(shown, std::vector<std::string>{file.string()});
    std::filesystem::remove(file);
    // Without a file manager to ask, the command is not served.
    OpenerService without(nullptr, nullptr);
    // Built without the reveal callback, the service does not serve reveal_item_in_dir at all.
    EXPECT_EQ(call(without, "reveal_item_in_dir", {{"path", "/"}}), "unknown");
}

}  // namespace
}  // namespace tolvenar::platform
