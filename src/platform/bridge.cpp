#include "platform/bridge.hpp"

#include <utility>

#include "platform/text.hpp"

namespace tolvenar::platform {

namespace {
constexpr std::string_view PLUGIN_PREFIX = "plugin:";
}

Origin origin_of(std::string_view page_url) {
    if (!starts_with(page_url, APP_ORIGIN)) {
        return Origin::Remote;
    }
    // Exactly the app's host: "tolvenar://localhost.evil/" or
    // "tolvenar://localhost:1/" are someone else's.
    const std::string_view rest = page_url.substr(APP_ORIGIN.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
        return Origin::Local;
    }
    return Origin::Remote;
}

const nlohmann::json& PageCall::json() const {
    static const nlohmann::json null_value;
    if (const auto* value = std::get_if<nlohmann::json>(&arguments)) {
        return *value;
    }
    return null_value;
}

std::optional<PluginName> split_plugin_name(std::string_view name) {
    if (!starts_with(name, PLUGIN_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(PLUGIN_PREFIX.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        return PluginName{std::string(rest), {}};
    }
    std::string_view command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));
    return PluginName{std::string(rest.substr(0, bar)), std::string(command)};
}

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string plugin_not_found_text(std::string_view key) {
    return "plugin " + std::string(key) + " not found";
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

Bridge::Bridge(AccessCheck check, CommandHandler own_commands)
    : check_(std::move(check)), own_commands_(std::move(own_commands)) {}

void Bridge::register_service(std::string plugin_key, std::shared_ptr<Service> service) {
    services_[std::move(plugin_key)] = std::move(service);
}

void Bridge::handle(PageCall call) {
    const auto plugin = split_plugin_name(call.name);
    if (!plugin) {
        // The program's own commands carry no permission.
        const vault::Call own{call.name, call.arguments, call.respond};
        if (!own_commands_ || !own_commands_(own)) {
            call.fail(command_not_found_text(call.name));
        }
        return;
    }
    if (!check_ || !check_(call.name, call.window_label, call.webview_label, call.origin)) {
        call.fail(not_allowed_text(call.name));
        return;
    }
    const auto service = services_.find(plugin->key);
    if (service == services_.end() || !service->second) {
        call.fail(plugin_not_found_text(plugin->key));
        return;
    }
    if (!service->second->handle(plugin->command, call)) {
        call.fail(command_not_found_text(plugin->command));
    }
}

}  // namespace tolvenar::platform
