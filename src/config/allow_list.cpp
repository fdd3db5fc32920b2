/*
 * Decides what a page may call and which URLs the opener may open. check looks a platform command
 * up by its whole name: matching_entries rejects denied keys, then keeps only the granted entries
 * that fit the caller's origin, page address and window or web view label. build_allow_list grants
 * every key from granted_command_keys to local pages of the window "main" and gives the "opener"
 * service a global scope of mail, telephone and web address patterns. url_admitted reads that
 * global scope together with the command scopes of the entries that check returned.
 */
#include "config/allow_list.hpp"

#include <algorithm>
#include <utility>

#include "config/granted_commands.hpp"

namespace tolvenar::config {

namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";
constexpr std::string_view MAIN_WINDOW = "main";
constexpr std::string_view OPENER_KEY = "opener";

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [text](const GlobPattern& pattern) { return pattern.matches(text); });
}

// The origin must be equal, and a remote entry must also have a URL pattern that matches the page
// address. Then a match on either the web view label or the window label is enough, so an entry
// with both pattern lists empty never fits.
bool entry_fits(const AllowEntry& entry, std::string_view window_label,
                std::string_view webview_label, Origin origin, std::string_view page_url) {
    if (entry.origin != origin) {
        return false;
    }
    if (origin == Origin::Remote && !(entry.remote_url && entry.remote_url->matches(page_url))) {
        return false;
    }
    return any_matches(entry.webview_patterns, webview_label) ||
           any_matches(entry.window_patterns, window_label);
}

Value url_value(std::string_view pattern) {
    return Value::map({{"url", Value{std::string(pattern)}}});
}

}  // namespace

// For example, "plugin:opener|open_url" gives key "opener" and command "open_url". "plugin:opener"
// gives an empty command, and "plugin:a|b|c" gives command "b".
std::optional<PluginCommand> split_plugin_command(std::string_view name) {
    if (!name.starts_with(PLUGIN_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(PLUGIN_PREFIX.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        return PluginCommand{rest, {}};
    }
    const std::string_view after = rest.substr(bar + 1);
    return PluginCommand{rest.substr(0, bar), after.substr(0, after.find('|'))};
}

std::string not_allowed_by_acl_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string plugin_not_found_text(std::string_view plugin_key) {
    return "plugin " + std::string(plugin_key) + " not found";
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

AllowList::AllowList(CommandTable allowed, CommandTable denied,
                     std::map<ScopeId, Scope> command_scopes,
                     std::map<std::string, Scope, std::less<>> global_scopes, bool app_acl)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      app_acl_(app_acl) {}

std::optional<EntryRefs> AllowList::matching_entries(std::string_view key,
                                                     std::string_view window_label,
                                                     std::string_view webview_label, Origin origin,
                                                     std::string_view page_url) const {
    // The denied table is checked first, so a key that is both denied and granted is refused.
    if (denied_.find(key) != denied_.end()) {
        return std::nullopt;
    }
    const auto granted = allowed_.find(key);
    if (granted == allowed_.end()) {
        return std::nullopt;
    }
    // These are references into this list's own table, so they are only usable while this
    // AllowList exists.
    EntryRefs entries;
    for (const AllowEntry& entry : granted->second) {
        if (entry_fits(entry, window_label, webview_label, origin, page_url)) {
            entries.emplace_back(entry);
        }
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries;
}

Result<EntryRefs> AllowList::check(std::string_view name, std::string_view window_label,
                                   std::string_view webview_label, Origin origin,
                                   std::string_view page_url) const {
    // Names without the prefix pass with no entries unless the application flag is on. The lookup
    // below uses the whole name, not the split key, so table keys have the form
    // "plugin:KEY|COMMAND".
    if (!split_plugin_command(name) && !app_acl_) {
        return EntryRefs{};
    }
    if (auto entries = matching_entries(name, window_label, webview_label, origin, page_url)) {
        return std::move(*entries);
    }
    return make_error(not_allowed_by_acl_text(name));
}

const Scope* AllowList::global_scope(std::string_view plugin_key) const {
    const auto found = global_scopes_.find(plugin_key);
    return found == global_scopes_.end() ? nullptr : &found->second;
}

Result<AllowList> build_allow_list() {
    Result<GlobPattern> main_window = GlobPattern::parse(MAIN_WINDOW);
    if (!main_window) {
        return make_error(main_window.error());
    }
    AllowEntry entry;
    entry.origin = Origin::Local;
    entry.window_patterns = {main_window.value()};

    AllowList::CommandTable allowed;
    // Each key gets its own copy of the one local entry. That entry has no scope, so url_admitted
    // sees only the global opener scope for these grants.
    for (const std::string_view key : granted_command_keys()) {
        allowed.emplace(std::string(key), std::vector<AllowEntry>{entry});
    }

    std::map<std::string, Scope, std::less<>> global_scopes;
    global_scopes.emplace(std::string(OPENER_KEY),
                          Scope{{url_value("mailto:*"), url_value("tel:*"), url_value("http://*"),
                                 url_value("https://*")},
                                {}});

    // No denied commands, no command scopes, and the application flag is off.
    return AllowList(std::move(allowed), {}, {}, std::move(global_scopes), false);
}

namespace {

bool scope_value_matches(const Value& value, std::string_view url,
                         std::optional<std::string_view> with_program) {
    const Value* pattern = value.member("url");
    if (!pattern || !pattern->as_text() || !glob_matches(*pattern->as_text(), url)) {
        return false;
    }
    const Value* app = value.member("app");
    // When "app" is missing, null or false, the value matches only a call that names no program.
    // The default opener values have no "app", so they refuse every call that names a program.
    if (!app || app->is_null() || (app->as_boolean() && !*app->as_boolean())) {
        return !with_program;  // the system's default handler only
    }
    if (app->as_boolean()) {
        return true;  // any program
    }
    return with_program && app->as_text() && *app->as_text() == *with_program;
}

// A denied value refuses its URLs whichever program the call names.
bool any_value_matches(const std::vector<const std::vector<Value>*>& lists, std::string_view url,
                       std::optional<std::string_view> with_program, bool denying) {
    for (const std::vector<Value>* values : lists) {
        for (const Value& value : *values) {
            const Value* pattern = value.member("url");
            // A denying value checks only its "url" pattern and ignores "app".
            const bool matched =
                denying ? pattern && pattern->as_text() && glob_matches(*pattern->as_text(), url)
                        : scope_value_matches(value, url, with_program);
            if (matched) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool url_admitted(const AllowList& allow_list, const EntryRefs& entries, std::string_view url,
                  std::optional<std::string_view> with_program) {
    std::vector<const std::vector<Value>*> allowed;
    std::vector<const std::vector<Value>*> denied;
    if (const Scope* global = allow_list.global_scope(OPENER_KEY)) {
        allowed.push_back(&global->allowed);
        denied.push_back(&global->denied);
    }
    // Entries with no scope, or with an id that is not in the command scopes, add no lists.
    for (const AllowEntry& entry : entries) {
        if (!entry.scope) {
            continue;
        }
        const auto scope = allow_list.command_scopes().find(*entry.scope);
        if (scope != allow_list.command_scopes().end()) {
            allowed.push_back(&scope->second.allowed);
            denied.push_back(&scope->second.denied);
        }
    }
    return !any_value_matches(denied, url, with_program, true) &&
           any_value_matches(allowed, url, with_program, false);
}

}  // namespace tolvenar::config
