/*
 * Checks the command permission table the program builds for its pages against a key set written
 * out here on its own, then exercises its lookups. The shared list is built once by allow_list()
 * and reused across tests. check() answers an error text or the matching entries,
 * matching_entries() answers an optional entry list, and url_admitted() tests an opener address
 * against the scopes those entries reach. Two tests build their own AllowList from hand-made
 * tables to reach denials, remote entries, command scopes and the application flag, which the
 * built list leaves empty or off.
 */
#include "config/allow_list.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/granted_commands.hpp"

namespace tolvenar::config {
namespace {

// The list is built on first use, and every later caller in the test binary gets the same object;
// a failed build is reported as a test failure before value() is taken.
const AllowList& allow_list() {
    static const AllowList list = [] {
        Result<AllowList> built = build_allow_list();
        EXPECT_TRUE(built.ok());
        return std::move(built).value();
    }();
    return list;
}

// Written out from the grant's definition, group by group, independently of
// the table in the program.
std::set<std::string> expected_keys() {
    // Each group pairs a plugin name with its command names. The framework's version command is
    // taken from FRAMEWORK_VERSION_COMMAND, not spelled out here.
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          std::string(FRAMEWORK_VERSION_COMMAND), "version"}},
        {"dialog", {"ask", "confirm", "message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"available_monitors",
          "current_monitor",
          "cursor_position",
          "get_all_windows",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "set_title",
          "theme",
          "title"}},
    };
    // A set drops duplicates, so a command listed twice in the groups would shrink the count that
    // is checked against 96 below.
    std::set<std::string> keys;
    for (const auto& [plugin, commands] : groups) {
        for (const std::string& command : commands) {
            // Keys take the form "plugin:<plugin>|<command>", so the dialog group's open becomes
            // "plugin:dialog|open".
            keys.insert("plugin:" + plugin + "|" + command);
        }
    }
    return keys;
}

// Every granted key must carry exactly one entry with a local origin, no remote address, the one
// window pattern "main", no webview patterns and no command scope. The granted set must equal the
// expected set, so an extra key and a missing key both fail.
TEST(AllowList, GrantsExactlyTheNinetySixKeysToMainOnly) {
    const std::set<std::string> expected = expected_keys();
    // Guards the hand-written list itself. Seven app, five dialog, four event, five image,
    // twenty-two menu, two opener, eight path, one resources, eleven tray, four webview and
    // twenty-seven window commands sum to 96.
    ASSERT_EQ(expected.size(), 96u);

    std::set<std::string> granted;
    for (const auto& [key, entries] : allow_list().allowed_commands()) {
        granted.insert(key);
        ASSERT_EQ(entries.size(), 1u) << key;
        const AllowEntry& entry = entries.front();
        EXPECT_EQ(entry.origin, Origin::Local) << key;
        EXPECT_FALSE(entry.remote_url) << key;
        ASSERT_EQ(entry.window_patterns.size(), 1u) << key;
        EXPECT_EQ(entry.window_patterns.front().text(), "main") << key;
        EXPECT_TRUE(entry.webview_patterns.empty()) << key;
        EXPECT_FALSE(entry.scope) << key;
    }
    EXPECT_EQ(granted, expected);
    EXPECT_EQ(granted_command_keys().size(), 96u);  // no key listed twice

    // The built list has no denials and no per-command scopes, and app_acl() is off. The
    // hand-built list further down turns that flag on and shows the program's own commands being
    // refused.
    EXPECT_TRUE(allow_list().denied_commands().empty());
    EXPECT_TRUE(allow_list().command_scopes().empty());
    EXPECT_FALSE(allow_list().app_acl());
}

// The opener plugin's scope is the list's one global scope. Its allowed values are maps with a
// single "url" member, read here in their stored order, and it denies nothing.
TEST(AllowList, OpenerGlobalScopeHoldsTheFourUrlValuesInOrder) {
    ASSERT_EQ(allow_list().global_scopes().size(), 1u);
    const Scope* opener = allow_list().global_scope("opener");
    ASSERT_NE(opener, nullptr);
    std::vector<std::string> urls;
    // The size check on each map makes a value with any member besides "url" fail the test.
    // Another member, such as "app" in the scope test further down, changes what url_admitted lets
    // through.
    for (const Value& value : opener->allowed) {
        ASSERT_NE(value.as_map(), nullptr);
        ASSERT_EQ(value.as_map()->size(), 1u);
        ASSERT_NE(value.member("url"), nullptr);
        urls.push_back(*value.member("url")->as_text());
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(opener->denied.empty());
}

// One row of the check table: the command name as called, the calling window's label, the page's
// origin, and the expected error text.
struct CheckCase {
    const char* name;
    const char* window;
    Origin origin;
    const char* refusal;  // null when the call passes
};

// Runs each row through check() with the webview label "main", so the window label and the origin
// alone decide. A refused call must also find no matching entries. A passing call yields one entry
// for a plugin command and none for the program's own commands.
TEST(AllowList, CheckPassesGrantedAndOwnCommandsAndRefusesTheRest) {
    // The rows cover granted keys, keys outside the grant, bare or empty plugin names, a different
    // case in the plugin name or window label, a label that only begins with "main", an empty
    // label, a remote origin, and own commands from any window or origin.
    const CheckCase cases[] = {
        {"plugin:window|set_title", "main", Origin::Local, nullptr},
        {"plugin:app|version", "main", Origin::Local, nullptr},
        {"plugin:dialog|confirm", "main", Origin::Local, nullptr},
        {"plugin:opener|open_url", "main", Origin::Local, nullptr},
        {"plugin:tray|new", "main", Origin::Local, nullptr},  // granted; no service
        // A further "|" is part of the key as called: no such key is granted.
        {"plugin:app|version|x", "main", Origin::Local,
         "Command plugin:app|version|x not allowed by ACL"},
        {"plugin:window|close", "main", Origin::Local,
         "Command plugin:window|close not allowed by ACL"},
        {"plugin:window|set_size", "main", Origin::Local,
         "Command plugin:window|set_size not allowed by ACL"},
        {"plugin:fs|read_file", "main", Origin::Local,
         "Command plugin:fs|read_file not allowed by ACL"},
        {"plugin:fs|write_text_file", "main", Origin::Local,
         "Command plugin:fs|write_text_file not allowed by ACL"},
        {"plugin:window-state|restore_state", "main", Origin::Local,
         "Command plugin:window-state|restore_state not allowed by ACL"},
        {"plugin:opener|open_path", "main", Origin::Local,
         "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:dialog", "main", Origin::Local, "Command plugin:dialog not allowed by ACL"},
        {"plugin:", "main", Origin::Local, "Command plugin: not allowed by ACL"},
        {"plugin:Window|set_title", "main", Origin::Local,
         "Command plugin:Window|set_title not allowed by ACL"},
        {"plugin:window|set_title", "other", Origin::Local,
         "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window|set_title", "Main", Origin::Local,
         "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window|set_title", "main2", Origin::Local,
         "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window|set_title", "", Origin::Local,
         "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window|set_title", "main", Origin::Remote,
         "Command plugin:window|set_title not allowed by ACL"},
        // The program's own commands carry no permission, from any page.
        {"load_vault", "main", Origin::Local, nullptr},
        {"frontend_is_ready", "other", Origin::Remote, nullptr},
        {"no_such_command", "main", Origin::Local, nullptr},
    };
    for (const CheckCase& check : cases) {
        SCOPED_TRACE(check.name + std::string(" from ") + check.window);
        // The third argument is the webview label. Fixing it at "main" keeps the window-label rows
        // separate from it.
        const Result<EntryRefs> result =
            allow_list().check(check.name, check.window, "main", check.origin);
        if (check.refusal) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), check.refusal);
            EXPECT_FALSE(
                allow_list().matching_entries(check.name, check.window, "main", check.origin));
        } else {
            ASSERT_TRUE(result.ok()) << result.error();
            // split_plugin_command decides the expected count. A "plugin:" name gets the one entry
            // its key carries, while an own command such as "load_vault" passes with an empty
            // result.
            const bool platform = split_plugin_command(check.name).has_value();
            EXPECT_EQ(result.value().size(), platform ? 1u : 0u);
        }
    }
}

// The arguments are name, window label, webview label and origin. Window "other" with webview
// "main" matches nothing, while window "main" with webview "other" matches. The built entries
// carry window patterns and no webview patterns.
TEST(AllowList, WebviewLabelAloneGrantsNothingWithoutWebviewPatterns) {
    EXPECT_FALSE(
        allow_list().matching_entries("plugin:window|title", "other", "main", Origin::Local));
    EXPECT_TRUE(
        allow_list().matching_entries("plugin:window|title", "main", "other", Origin::Local));
}

// Makes an entry for one window glob and one origin, and adds a remote address glob only when one
// is given. GlobPattern::parse is expected to accept these fixed patterns.
AllowEntry entry_for(const char* window, Origin origin, const char* remote_url = nullptr) {
    AllowEntry entry;
    entry.origin = origin;
    entry.window_patterns = {GlobPattern::parse(window).value()};
    if (remote_url) {
        entry.remote_url = GlobPattern::parse(remote_url).value();
    }
    return entry;
}

// In this hand-built list, "close" is both allowed and denied for any window. "title" has a local
// entry for any window plus a remote one for "main", limited to one site's address glob. The last
// constructor argument turns the application flag on.
TEST(AllowList, DenialWinsAndRemoteEntriesNeedAMatchingAddress) {
    AllowList::CommandTable allowed;
    allowed["plugin:window|close"] = {entry_for("*", Origin::Local)};
    allowed["plugin:window|title"] = {entry_for("*", Origin::Local),
                                      entry_for("main", Origin::Remote, "https://notes.example/*")};
    AllowList::CommandTable denied;
    denied["plugin:window|close"] = {entry_for("*", Origin::Local)};
    const AllowList list(std::move(allowed), std::move(denied), {}, {}, true);

    // The denial entry matches just as the allow entry does, and the answer is the refusal text: a
    // denial outweighs a grant for the same key.
    EXPECT_EQ(list.check("plugin:window|close", "main", "main", Origin::Local).error(),
              "Command plugin:window|close not allowed by ACL");

    // With a local origin only the local entry matches, so one entry is returned though two are
    // listed for the key.
    const auto local = list.matching_entries("plugin:window|title", "any", "any", Origin::Local);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->size(), 1u);
    // A remote caller matches only when its page address fits the entry's glob. A page under the
    // listed site passes and another site does not.
    EXPECT_TRUE(list.matching_entries("plugin:window|title", "main", "main", Origin::Remote,
                                      "https://notes.example/page"));
    EXPECT_FALSE(list.matching_entries("plugin:window|title", "main", "main", Origin::Remote,
                                       "https://elsewhere.example/"));

    // With the application flag on, own commands need an entry too.
    EXPECT_EQ(list.check("load_vault", "main", "main", Origin::Local).error(),
              "Command load_vault not allowed by ACL");
}

// The text after "plugin:" up to the first "|" is the key, and the text up to a following "|" or
// the end is the command; either may be empty. A name without the exact lower-case prefix is not a
// plugin command.
TEST(AllowList, SplitsPluginNames) {
    struct SplitCase {
        const char* name;
        bool platform;
        const char* key;
        const char* command;
    };
    const SplitCase cases[] = {
        {"plugin:dialog|open", true, "dialog", "open"},
        {"plugin:dialog", true, "dialog", ""},
        {"plugin:a|b|c", true, "a", "b"},
        {"plugin:|x", true, "", "x"},
        {"plugin:window|", true, "window", ""},
        {"plugin:", true, "", ""},
        {"save_vault", false, "", ""},
        {"Plugin:dialog|open", false, "", ""},
        {"", false, "", ""},
    };
    for (const SplitCase& split : cases) {
        SCOPED_TRACE(split.name);
        const auto parts = split_plugin_command(split.name);
        ASSERT_EQ(parts.has_value(), split.platform);
        if (parts) {
            EXPECT_EQ(parts->key, split.key);
            EXPECT_EQ(parts->command, split.command);
        }
    }
}

// Fixes the three refusal texts. The check tests above compare against the first form literally.
TEST(AllowList, RefusalTexts) {
    EXPECT_EQ(not_allowed_by_acl_text("plugin:window|close"),
              "Command plugin:window|close not allowed by ACL");
    EXPECT_EQ(plugin_not_found_text("tray"), "plugin tray not found");
    EXPECT_EQ(command_not_found_text("frobnicate"), "Command frobnicate not found");
}

TEST(UrlOpener, AdmitsWebMailAndTelephoneAddressesOnly) {
    const struct {
        const char* url;
        bool admitted;
    } cases[] = {
        {"https://example.org/page?x=1", true},
        {"https://", true},
        {"http://localhost:8080/", true},
        {"mailto:someone@example.org", true},
        {"tel:+441234567", true},
        {"file:///etc/passwd", false},
        {"HTTPS://example.org/", false},  // patterns compare case-sensitively
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {" https://example.org/", false},
        {"", false},
    };
    // url_admitted takes the list for its global scope and the matched entries for their command
    // scopes.
    const auto entries =
        allow_list().matching_entries("plugin:opener|open_url", "main", "main", Origin::Local);
    ASSERT_TRUE(entries);
    for (const auto& check : cases) {
        EXPECT_EQ(url_admitted(allow_list(), *entries, check.url), check.admitted) << check.url;
    }
    // None of the four values names a program to open the URL with.
    EXPECT_FALSE(url_admitted(allow_list(), *entries, "https://example.org/", "firefox"));
}

TEST(UrlOpener, DeniedValuesAndCommandScopesCount) {
    AllowEntry entry = entry_for("main", Origin::Local);
    entry.scope = 7;
    AllowList::CommandTable allowed;
    allowed["plugin:opener|open_url"] = {entry};
    std::map<ScopeId, Scope> command_scopes;
    command_scopes[7] =
        Scope{{Value::map({{"url", Value{std::string("ssh://*")}}}),
               Value::map({{"url", Value{std::string("https://*")}}, {"app", Value{true}}})},
              {Value::map({{"url", Value{std::string("https://bad.example/*")}}})}};
    std::map<std::string, Scope, std::less<>> global;
    global["opener"] = Scope{{Value::map({{"url", Value{std::string("https://*")}}})}, {}};
    const AllowList list(std::move(allowed), {}, std::move(command_scopes), std::move(global),
                         false);
    const auto entries = list.matching_entries("plugin:opener|open_url", "main", "", Origin::Local);
    ASSERT_TRUE(entries);

    EXPECT_TRUE(url_admitted(list, *entries, "ssh://host"));
    EXPECT_TRUE(url_admitted(list, *entries, "https://good.example/"));
    // A program name passes here because the command scope's https value has an "app" member. In
    // the built list, which has no such member, the same kind of call is refused.
    EXPECT_TRUE(url_admitted(list, *entries, "https://good.example/", "browser"));
    // The denied value outweighs both the global and the command https values, with or without a
    // program name.
    EXPECT_FALSE(url_admitted(list, *entries, "https://bad.example/x"));
    EXPECT_FALSE(url_admitted(list, *entries, "https://bad.example/x", "browser"));
    EXPECT_FALSE(url_admitted(list, {}, "ssh://host"));  // without the entry's scope
}

}  // namespace
}  // namespace tolvenar::config
