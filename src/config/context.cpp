#include "config/context.hpp"

#include <utility>

#include "common/user_directories.hpp"

namespace tolvenar::config {

namespace {

constexpr std::string_view PRODUCT_NAME = "Tolvenar";
constexpr std::string_view VERSION = "1.0.4";
constexpr std::string_view IDENTIFIER = application_identifier;
constexpr std::string_view DEV_URL = "http://localhost:1420/";
constexpr std::string_view FRONTEND_DIST = "../dist";
// Everything from the application's own origin; images also from data: and
// blob: addresses (pasted and inserted pictures), and blob: addresses may be
// read, so that a picture the web view pastes under one can be kept in the
// note as a data URL; nothing from anywhere else.
constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self'; connect-src 'self' blob:; media-src 'none'; "
    "object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
    "manifest-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr std::string_view PACKAGE_AUTHORS = "The Tolvenar developers";
constexpr std::string_view PACKAGE_DESCRIPTION = "Private notes in one password-encrypted vault";
constexpr std::string_view PACKAGE_NAME = "tolvenar";

constexpr std::uint32_t ICON_SIZE = 32;

WindowConfig main_window() {
    WindowConfig window;
    window.label = "main";
    window.create = true;
    window.url = WindowUrl{WindowUrl::Kind::App, "index.html"};
    window.title = std::string(PRODUCT_NAME);
    window.width = 800;
    window.height = 600;
    // Every other key keeps the value the definition gives it by default:
    // placed by the system, not centred, no size limits, shown and focused,
    // with the standard frame, files dropped onto it reported, and the web
    // view's stored data kept between runs.
    return window;
}

Result<Config> make_config() {
    Config config;
    config.product_name = std::string(PRODUCT_NAME);
    config.version = std::string(VERSION);
    config.identifier = std::string(IDENTIFIER);

    config.app.windows.push_back(main_window());

    Result<Url> dev_url = Url::parse(DEV_URL);
    if (!dev_url) {
        return make_error(dev_url.error());
    }
    config.build.dev_url = std::move(dev_url.value());
    config.build.frontend_dist = std::string(FRONTEND_DIST);
    config.build.remove_unused_commands = false;

    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};

    // The page reaches nothing outside the application: a note that names a
    // remote image (stored or pasted) must not tell anyone when and where
    // it was opened. Inline styles stay allowed: the editor and the
    // interface set style attributes. No extra headers, no asset protocol.
    config.app.security = SecurityConfig{};
    config.app.security.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
    config.app.tray_icon = false;
    config.app.private_window_interfaces = false;
    config.app.global_script_object = false;

    config.plugins = {};
    return config;
}

Result<PackageInfo> make_package_info() {
    PackageInfo package;
    package.name = std::string(PRODUCT_NAME);
    Result<SemanticVersion> version = SemanticVersion::parse(VERSION);
    if (!version) {
        return make_error(version.error());
    }
    package.version = std::move(version.value());
    package.authors = PACKAGE_AUTHORS;
    package.description = PACKAGE_DESCRIPTION;
    package.package_name = PACKAGE_NAME;
    return package;
}

}  // namespace

const WindowConfig* Context::window(std::string_view label) const {
    for (const WindowConfig& window : config.app.windows) {
        if (window.label == label) {
            return &window;
        }
    }
    return nullptr;
}

Result<Context> build_context(AssetTable assets) {
    Result<Config> config = make_config();
    if (!config) {
        return make_error(config.error());
    }
    Result<PackageInfo> package_info = make_package_info();
    if (!package_info) {
        return make_error(package_info.error());
    }
    Result<AllowList> allow_list = build_allow_list();
    if (!allow_list) {
        return make_error(allow_list.error());
    }
    return Context{
        .config = std::move(config.value()),
        .package_info = std::move(package_info.value()),
        .app_icon = std::nullopt,
        .default_window_icon = Icon{default_window_icon_rgba(), ICON_SIZE, ICON_SIZE},
        .allow_list = std::move(allow_list.value()),
        .assets = std::make_unique<const AssetTable>(std::move(assets)),
        .pattern = BridgePattern::Brownfield,
        .plugin_global_scripts = {},
    };
}

}  // namespace tolvenar::config
