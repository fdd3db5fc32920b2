// The command bridge, without any toolkit: every call from a page is checked
// against the allow-list and routed here. Plain names go to the program's own
// command handler; "plugin:KEY|COMMAND" names go to the service registered
// under KEY. Every call is answered exactly once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "config/allow_list.hpp"
#include "platform/platform.hpp"
#include "vault/dispatcher.hpp"

namespace tolvenar::platform {

using config::Origin;

inline constexpr std::string_view APP_SCHEME = "tolvenar";
inline constexpr std::string_view APP_ORIGIN = "tolvenar://localhost";

// Local only for pages of the application's own scheme and host.
Origin origin_of(std::string_view page_url);

// One call as it arrives from a page.
struct PageCall {
    std::string name;
    vault::CallArguments arguments;
    std::string window_label;
    std::string webview_label;
    std::string page_url;
    Origin origin = Origin::Remote;
    vault::Responder respond;
    // Set by the bridge: the allow-list entries that let the call through.
    config::EntryRefs entries;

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

// The allow-list's decision for a call: the entries that pass it, or the
// refusal text.
using AccessCheck = std::function<Result<config::EntryRefs>(const PageCall& call)>;

// The check of a built allow-list, which must outlive the bridge.
AccessCheck check_against(const config::AllowList& allow_list);

class Bridge {
  public:
    Bridge(AccessCheck check, CommandHandler own_commands);

    // One service per plugin key; a later registration replaces an earlier one.
    void register_service(std::string plugin_key, std::shared_ptr<Service> service);

    // Routes the call, then wipes its arguments.
    void handle(PageCall call);

  private:
    void route(PageCall& call);

    AccessCheck check_;
    CommandHandler own_commands_;
    std::map<std::string, std::shared_ptr<Service>, std::less<>> services_;
};

}  // namespace tolvenar::platform
