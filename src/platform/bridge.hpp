// The command bridge, without any toolkit: every call from a page is checked
// and routed here. Plain names go to the program's own command handler;
// "plugin:KEY|COMMAND" names pass the allow-list check and go to the service
// registered under KEY. Every call is answered exactly once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"
#include "vault/dispatcher.hpp"

namespace tolvenar::platform {

enum class Origin { Local, Remote };

// Local only for pages of the application's own scheme and host.
Origin origin_of(std::string_view page_url);

inline constexpr std::string_view APP_SCHEME = "tolvenar";
inline constexpr std::string_view APP_ORIGIN = "tolvenar://localhost";

// One call as it arrives from a page.
struct PageCall {
    std::string name;
    vault::CallArguments arguments;
    std::string window_label;
    std::string webview_label;
    Origin origin = Origin::Remote;
    vault::Responder respond;

    void succeed(nlohmann::json value) const { respond({true, std::move(value)}); }
    void fail(std::string text) const { respond({false, std::move(text)}); }
    // The arguments as a JSON value; null for a raw byte body.
    const nlohmann::json& json() const;
};

// A platform service. handle answers the call (now or later) and returns true,
// or returns false without answering when it does not know the command.
class Service {
  public:
    virtual ~Service() = default;
    virtual bool handle(std::string_view command, const PageCall& call) = 0;
};

// The allow-list check: true when the key is granted to this window and web
// view for that origin.
using AccessCheck = std::function<bool(std::string_view key, std::string_view window_label,
                                       std::string_view webview_label, Origin origin)>;

// "plugin:KEY|COMMAND" split into key and command (empty when there is no
// "|"; a further "|" ends the command). Empty for names without the prefix.
struct PluginName {
    std::string key;
    std::string command;
};
std::optional<PluginName> split_plugin_name(std::string_view name);

std::string not_allowed_text(std::string_view name);           // "Command N not allowed by ACL"
std::string plugin_not_found_text(std::string_view key);       // "plugin K not found"
std::string command_not_found_text(std::string_view command);  // "Command C not found"

class Bridge {
  public:
    Bridge(AccessCheck check, CommandHandler own_commands);

    // One service per plugin key; a later registration replaces an earlier one.
    void register_service(std::string plugin_key, std::shared_ptr<Service> service);

    void handle(PageCall call);

  private:
    AccessCheck check_;
    CommandHandler own_commands_;
    std::map<std::string, std::shared_ptr<Service>, std::less<>> services_;
};

}  // namespace tolvenar::platform
