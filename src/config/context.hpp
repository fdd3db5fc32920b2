// The application context: everything the desktop side needs to know about
// this application before it opens a window, fixed when the program is built
// and assembled once per start by build_context. Nothing is read from disk,
// the environment or the command line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "config/allow_list.hpp"
#include "config/assets.hpp"
#include "config/url.hpp"
#include "config/value.hpp"
#include "config/version.hpp"

namespace tolvenar::config {

// Pages call the command bridge directly, with no isolating intermediate page.
enum class BridgePattern { Brownfield };

enum class TitleBarStyle { Visible };
enum class ScrollBarStyle { Default };

// Where a window's page comes from: a page of the embedded interface, or a
// remote address.
struct WindowUrl {
    enum class Kind { App, External };
    Kind kind = Kind::App;
    std::string path;  // App: the page's path, as "index.html"; External: the address
};

// One window definition. The members carry the keys' own names; optional
// members left empty are not set, and the platform's behaviour applies.
struct WindowConfig {
    std::string label;
    bool create = true;
    WindowUrl url;
    std::string title;
    double width = 0;  // logical units
    double height = 0;
    std::optional<double> x, y;
    bool center = false;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    std::optional<bool> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool decorations = true;
    bool shadow = true;
    TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
    bool hiddenTitle = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> theme;
    bool dragDropEnabled = true;
    bool incognito = false;
    bool zoomHotkeysEnabled = false;
    bool allowLinkPreview = true;
    bool acceptFirstMouse = false;
    bool javascriptDisabled = false;
    std::optional<bool> devtools;
    bool useHttpsScheme = false;
    bool browserExtensionsEnabled = false;
    bool disableInputAccessoryView = false;
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
    std::optional<std::string> backgroundColor, backgroundThrottling, userAgent, proxyUrl,
        additionalBrowserArgs, dataDirectory, dataStoreIdentifier, windowEffects, parent,
        tabbingIdentifier, windowClassname, trafficLightPosition;
};

struct AssetProtocol {
    bool enabled = false;
    std::vector<std::string> scope;  // paths pages may load; empty
};

struct SecurityConfig {
    std::optional<std::string> content_security_policy;        // release builds: none
    std::optional<std::string> dev_content_security_policy;    // development builds: none
    std::vector<std::pair<std::string, std::string>> headers;  // extra response headers: none
    bool freeze_prototype = false;
    AssetProtocol asset_protocol;
    BridgePattern pattern = BridgePattern::Brownfield;
    std::vector<std::string> capabilities;  // none: the allow-list is built separately
};

struct AppConfig {
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    bool tray_icon = false;
    bool private_window_interfaces = false;
    bool global_script_object = false;  // not injected: pages use their own bridge client
};

struct BuildConfig {
    Url dev_url;                // the development server
    std::string frontend_dist;  // relative to the build configuration's folder
    bool remove_unused_commands = false;
    // Not set: a custom runner, before-dev/build/bundle commands, features,
    // extra watched folders.
};

struct BundleConfig {
    std::vector<std::string> icons;
};

struct Config {
    std::string product_name;
    std::string version;  // as text
    std::string identifier;
    std::optional<std::string> schema;
    std::optional<std::string> main_binary_name;
    AppConfig app;
    BuildConfig build;
    BundleConfig bundle;
    std::map<std::string, Value, std::less<>> plugins;  // empty
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// An image as 8-bit red, green, blue, alpha pixels, rows from the top.
struct Icon {
    std::span<const std::uint8_t> rgba;  // referred to in place
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<Icon> app_icon;             // none
    std::optional<Icon> default_window_icon;  // the logo at 32 x 32
    AllowList allow_list;
    std::unique_ptr<const AssetTable> assets;
    BridgePattern pattern = BridgePattern::Brownfield;
    std::vector<std::string> plugin_global_scripts;  // none

    // The definition of the window with this label, or null.
    const WindowConfig* window(std::string_view label) const;
};

// Built in this order: configuration, package information, allow-list, then
// the context, which takes the asset table over.
Result<Context> build_context(AssetTable assets);

// The logo as 32 x 32 RGBA pixels in the program image.
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace tolvenar::config
