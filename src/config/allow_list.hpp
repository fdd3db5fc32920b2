// The command allow-list: which platform commands ("plugin:KEY|COMMAND") a
// page may call, from which window and web view, for which origin, and the
// scopes the services read. It is fixed when the program is built, resolved
// once at start-up and never changed afterwards, so reading it needs no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "config/glob.hpp"
#include "config/value.hpp"

namespace tolvenar::config {

// Local: pages of the application's own interface. Remote: every other page.
enum class Origin { Local, Remote };

using ScopeId = std::uint64_t;

struct AllowEntry {
    Origin origin = Origin::Local;
    // Remote entries only: the page addresses they admit.
    std::optional<GlobPattern> remote_url;
    std::vector<GlobPattern> window_patterns;
    std::vector<GlobPattern> webview_patterns;
    std::optional<ScopeId> scope;  // into the command scopes
};

struct Scope {
    std::vector<Value> allowed;
    std::vector<Value> denied;
};

using EntryRefs = std::vector<std::reference_wrapper<const AllowEntry>>;

// "plugin:KEY|COMMAND" split at the first "|": the key before it, the command
// after it up to a further "|" (empty when there is no "|").
struct PluginCommand {
    std::string_view key;
    std::string_view command;
};
// Nothing for a name without the "plugin:" prefix: one of the program's own.
std::optional<PluginCommand> split_plugin_command(std::string_view name);

// The bridge's refusal texts.
std::string not_allowed_by_acl_text(std::string_view name);  // "Command NAME not allowed by ACL"
std::string plugin_not_found_text(std::string_view plugin_key);  // "plugin KEY not found"
std::string command_not_found_text(std::string_view command);    // "Command NAME not found"

class AllowList {
  public:
    using CommandTable = std::map<std::string, std::vector<AllowEntry>, std::less<>>;

    AllowList(CommandTable allowed, CommandTable denied, std::map<ScopeId, Scope> command_scopes,
              std::map<std::string, Scope, std::less<>> global_scopes, bool app_acl);

    // The entries granting this command key to the calling page, or nothing:
    // a denied key, a key in neither table, or no entry that fits. A remote
    // entry also needs the page's address to match its URL pattern.
    std::optional<EntryRefs> matching_entries(std::string_view key, std::string_view window_label,
                                              std::string_view webview_label, Origin origin,
                                              std::string_view page_url = {}) const;

    // The bridge's decision for a call by its whole name. A platform command
    // passes with its matching entries; the program's own commands pass with
    // none while the application flag is off. A refusal carries
    // "Command NAME not allowed by ACL".
    Result<EntryRefs> check(std::string_view name, std::string_view window_label,
                            std::string_view webview_label, Origin origin,
                            std::string_view page_url = {}) const;

    const CommandTable& allowed_commands() const { return allowed_; }
    const CommandTable& denied_commands() const { return denied_; }
    const std::map<ScopeId, Scope>& command_scopes() const { return command_scopes_; }
    const std::map<std::string, Scope, std::less<>>& global_scopes() const {
        return global_scopes_;
    }
    // The global scope of a service by its plugin key, or null.
    const Scope* global_scope(std::string_view plugin_key) const;
    bool app_acl() const { return app_acl_; }

  private:
    CommandTable allowed_;
    CommandTable denied_;
    std::map<ScopeId, Scope> command_scopes_;
    std::map<std::string, Scope, std::less<>> global_scopes_;
    bool app_acl_ = false;
};

// The program's resolved allow-list: the granted commands of the window
// "main" and the URL opener's global scope.
Result<AllowList> build_allow_list();

// The URL opener's rule for open_url: admitted when no denied value of the
// global scope or of the entries' command scopes matches and at least one
// allowed value does. A value matches when its "url" pattern matches the
// whole URL and it admits the program named by the call (none named: only
// values that name none; a value with "app" true admits any).
bool url_admitted(const AllowList& allow_list, const EntryRefs& entries, std::string_view url,
                  std::optional<std::string_view> with_program = std::nullopt);

}  // namespace tolvenar::config
