/*
 * Checks each page call against the access check, keeps the allow-list entries that passed it, and
 * routes the call by its name to the program's own command handler or to the service registered
 * under its plugin key. Whenever nothing takes the call, it is answered with a failure text.
 * handle wipes the arguments once routing returns, so a service that answers later must hold its
 * own copy. origin_of treats a page as local only when the app origin is followed by nothing, "/",
 * "?" or "#".
 */
#include "platform/bridge.hpp"

#include <utility>

#include "crypto/secret_buffer.hpp"
#include "platform/page_message.hpp"
#include "platform/text.hpp"

namespace tolvenar::platform {

Origin origin_of(std::string_view page_url) {
    if (!starts_with(page_url, APP_ORIGIN)) {
        return Origin::Remote;
    }
    // Exactly the app's host: "tolvenar://localhost.example/" or
    // "tolvenar://localhost:1/" are someone else's.
    const std::string_view rest = page_url.substr(APP_ORIGIN.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
        return Origin::Local;
    }
    return Origin::Remote;
}

const nlohmann::json& PageCall::json() const {
    // A static null value lets a reference be returned for raw byte bodies, and it lives as long
    // as the program.
    static const nlohmann::json null_value;
    if (const auto* value = std::get_if<nlohmann::json>(&arguments)) {
        return *value;
    }
    return null_value;
}

AccessCheck check_against(const config::AllowList& allow_list) {
    return [&allow_list](const PageCall& call) {
        return allow_list.check(call.name, call.window_label, call.webview_label, call.origin,
                                call.page_url);
    };
}

Bridge::Bridge(AccessCheck check, CommandHandler own_commands)
    : check_(std::move(check)), own_commands_(std::move(own_commands)) {}

void Bridge::register_service(std::string plugin_key, std::shared_ptr<Service> service) {
    services_[std::move(plugin_key)] = std::move(service);
}

void Bridge::handle(PageCall call) {
    route(call);
    // The commands took their own wiping copies of what they needed; the
    // call's arguments may still hold passwords and contents.
    if (auto* value = std::get_if<nlohmann::json>(&call.arguments)) {
        wipe_json(*value);
    } else if (auto* bytes = std::get_if<vault::RawBody>(&call.arguments)) {
        // The wipe covers the whole capacity rather than only the size, so bytes past the current
        // end are cleared as well.
        crypto::wipe(bytes->data(), bytes->capacity());
    }
}

void Bridge::route(PageCall& call) {
    // Without an access check every call is refused.
    if (!check_) {
        call.fail(config::not_allowed_by_acl_text(call.name));
        return;
    }
    auto passed = check_(call);
    if (!passed) {
        call.fail(passed.error());
        return;
    }
    // The entries are stored before dispatch so that services (the opener's admission rule) can
    // consult the entries that let this call through.
    call.entries = std::move(passed.value());

    const auto plugin = config::split_plugin_command(call.name);
    // A name that is not in plugin form goes to the own-command handler. When that handler is
    // absent or returns false, the call has not been answered and is failed here.
    if (!plugin) {
        const vault::Call own{call.name, call.arguments, call.respond};
        if (!own_commands_ || !own_commands_(own)) {
            call.fail(config::command_not_found_text(call.name));
        }
        return;
    }
    const auto service = services_.find(plugin->key);
    // A key registered with a null service counts the same as an unknown key.
    if (service == services_.end() || !service->second) {
        call.fail(config::plugin_not_found_text(plugin->key));
        return;
    }
    // A service returning false has not answered, so the bridge answers, which keeps every call
    // answered exactly once.
    if (!service->second->handle(plugin->command, call)) {
        call.fail(config::command_not_found_text(plugin->command));
    }
}

}  // namespace tolvenar::platform
