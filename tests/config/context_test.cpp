/*
 * Checks the application context that build_context makes from an asset table. It covers the fixed
 * identity and package data, the one window's settings, and the security, build, bundle and plugin
 * settings. It also covers the built-in window icon and how the asset table is taken over. Most
 * tests build a fresh context from a small sample table through built(). The last two tests check
 * the strict parsers behind the version and the development address, including their error texts.
 */
#include "config/context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tolvenar::config {
namespace {

// A static array, so the address a built asset keeps can be compared with this array's own.
constexpr std::array<std::uint8_t, 3> SCRIPT_BYTES = {1, 2, 3};

// One page under "/index.html" and one global hash. Lookups must use that exact path.
AssetTable sample_assets() {
    AssetTable table;
    table.files.push_back({"/index.html", "text/html", SCRIPT_BYTES, 10});
    table.global_hashes.push_back("'sha256-abc='");
    return table;
}

// Builds a context from a new sample table and reports a failed build with its error text.
Context built() {
    Result<Context> context = build_context(sample_assets());
    EXPECT_TRUE(context.ok()) << context.error();
    return std::move(context).value();
}

// The config and the package data must agree on name and version. The parsed version is compared
// field by field and must print back as "1.0.4". Authors and description need only be non-empty.
TEST(Context, IdentityAndPackageInformation) {
    const Context context = built();
    EXPECT_EQ(context.config.product_name, "Tolvenar");
    EXPECT_EQ(context.config.version, "1.0.4");
    EXPECT_EQ(context.config.identifier, "org.tolvenar.app");
    EXPECT_FALSE(context.config.schema);
    EXPECT_FALSE(context.config.main_binary_name);

    EXPECT_EQ(context.package_info.name, "Tolvenar");
    EXPECT_EQ(context.package_info.version, (SemanticVersion{1, 0, 4, {}, {}}));
    EXPECT_EQ(context.package_info.version.text(), "1.0.4");
    EXPECT_EQ(context.package_info.package_name, "tolvenar");
    EXPECT_FALSE(context.package_info.authors.empty());
    EXPECT_FALSE(context.package_info.description.empty());
}

// context.window() finds a definition by its label, and "other" has none.
TEST(Context, TheOneWindowDefinition) {
    const Context context = built();
    ASSERT_EQ(context.config.app.windows.size(), 1u);
    EXPECT_EQ(context.window("other"), nullptr);
    const WindowConfig* window = context.window("main");
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(window->label, "main");
    EXPECT_TRUE(window->create);
    EXPECT_EQ(window->url.kind, WindowUrl::Kind::App);
    EXPECT_EQ(window->url.path, "index.html");
    EXPECT_EQ(window->title, "Tolvenar");
    EXPECT_EQ(window->width, 800.0);
    EXPECT_EQ(window->height, 600.0);
    // No position, centering or size bounds are set, so the 800 by 600 size is the only geometry
    // given.
    EXPECT_FALSE(window->x || window->y);
    EXPECT_FALSE(window->center);
    EXPECT_FALSE(window->minWidth || window->minHeight || window->maxWidth || window->maxHeight ||
                 window->preventOverflow);
    for (const bool on :
         {window->resizable, window->maximizable, window->minimizable, window->closable,
          window->visible, window->focus, window->focusable, window->decorations, window->shadow,
          window->dragDropEnabled, window->allowLinkPreview}) {
        EXPECT_TRUE(on);
    }
    for (const bool off :
         {window->fullscreen, window->maximized, window->hiddenTitle, window->transparent,
          window->alwaysOnTop, window->alwaysOnBottom, window->visibleOnAllWorkspaces,
          window->contentProtected, window->skipTaskbar, window->incognito,
          window->zoomHotkeysEnabled, window->acceptFirstMouse, window->javascriptDisabled,
          window->useHttpsScheme, window->browserExtensionsEnabled,
          window->disableInputAccessoryView}) {
        EXPECT_FALSE(off);
    }
    EXPECT_EQ(window->titleBarStyle, TitleBarStyle::Visible);
    EXPECT_EQ(window->scrollBarStyle, ScrollBarStyle::Default);
    EXPECT_FALSE(window->theme || window->devtools);
    for (const auto* unset :
         {&window->backgroundColor, &window->backgroundThrottling, &window->userAgent,
          &window->proxyUrl, &window->additionalBrowserArgs, &window->dataDirectory,
          &window->dataStoreIdentifier, &window->windowEffects, &window->parent,
          &window->tabbingIdentifier, &window->windowClassname, &window->trafficLightPosition}) {
        EXPECT_FALSE(*unset);
    }
}

// The content security policy must contain each listed directive. It must not contain "http" or
// "*" anywhere, so no scheme or wildcard can let a remote source in.
TEST(Context, SecurityBuildPackagingAndPluginSettings) {
    const Context context = built();
    const SecurityConfig& security = context.config.app.security;
    // Pages load nothing from outside the application.
    ASSERT_TRUE(security.content_security_policy);
    const std::string& policy = *security.content_security_policy;
    for (const char* directive :
         {"default-src 'none'", "img-src 'self' data: blob:;", "connect-src 'self' blob:;",
          "frame-src 'none'", "font-src 'self';", "media-src 'none'", "object-src 'none'"}) {
        EXPECT_NE(policy.find(directive), std::string::npos) << directive;
    }
    // A search for "http" also catches "https", so one check covers both schemes.
    EXPECT_EQ(policy.find("http"), std::string::npos);
    EXPECT_EQ(policy.find('*'), std::string::npos);
    EXPECT_FALSE(security.dev_content_security_policy);
    EXPECT_TRUE(security.headers.empty());
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.asset_protocol.enabled);
    EXPECT_TRUE(security.asset_protocol.scope.empty());
    EXPECT_EQ(security.pattern, BridgePattern::Brownfield);
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_FALSE(context.config.app.tray_icon);
    EXPECT_FALSE(context.config.app.private_window_interfaces);
    EXPECT_FALSE(context.config.app.global_script_object);

    // The development address is kept in parsed parts and prints back with its port and path.
    const Url& dev = context.config.build.dev_url;
    EXPECT_EQ(dev.scheme, "http");
    EXPECT_EQ(dev.host, "localhost");
    EXPECT_EQ(dev.port, 1420);
    EXPECT_EQ(dev.path, "/");
    EXPECT_EQ(dev.text(), "http://localhost:1420/");
    EXPECT_EQ(context.config.build.frontend_dist, "../dist");
    EXPECT_FALSE(context.config.build.remove_unused_commands);

    EXPECT_EQ(
        context.config.bundle.icons,
        (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                  "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_TRUE(context.config.plugins.empty());

    EXPECT_EQ(context.pattern, BridgePattern::Brownfield);
    EXPECT_TRUE(context.plugin_global_scripts.empty());
    EXPECT_FALSE(context.app_icon);
    // The context carries the same 96-key allow list that the allow-list tests check key by key.
    EXPECT_EQ(context.allow_list.allowed_commands().size(), 96u);
}

// Two contexts built separately must share the icon's pixel storage with
// default_window_icon_rgba(), so the image is referred to and not copied per context.
TEST(Context, DefaultWindowIconIsTheLogoReferredToInPlace) {
    const Context first = built();
    const Context second = built();
    ASSERT_TRUE(first.default_window_icon);
    const Icon& icon = *first.default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 by 32 pixels at four bytes each gives 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Both contexts point at the one copy in the program image.
    EXPECT_EQ(icon.rgba.data(), default_window_icon_rgba().data());
    EXPECT_EQ(second.default_window_icon->rgba.data(), icon.rgba.data());

    // Pixel (x, y) starts at byte (y*32 + x)*4, so (16, 2) starts at byte 320. Index 3 within a
    // pixel is alpha and index 0 is red.
    const auto pixel = [&icon](int x, int y) { return icon.rgba.subspan((y * 32 + x) * 4, 4); };
    EXPECT_EQ(pixel(0, 0)[3], 0);  // the tile's rounded corner is transparent
    EXPECT_EQ(pixel(16, 2)[3], 255);
    EXPECT_EQ(pixel(16, 16)[3], 255);
    EXPECT_GT(pixel(12, 12)[0], 200);  // the white note in the middle
}

// Moving the table into build_context must keep the same file vector storage and the same bytes
// pointer. find() matches the exact path only, so "/index" finds nothing.
TEST(Context, TakesTheAssetTableOverWithoutCopyingFiles) {
    AssetTable table = sample_assets();
    const AssetFile* files_before = table.files.data();
    Result<Context> context = build_context(std::move(table));
    ASSERT_TRUE(context.ok());
    const AssetTable& assets = *context.value().assets;
    EXPECT_EQ(assets.files.data(), files_before);
    const AssetFile* index = assets.find("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->compressed.data(), SCRIPT_BYTES.data());
    EXPECT_EQ(assets.find("/index"), nullptr);
    EXPECT_EQ(assets.global_hashes, (std::vector<std::string_view>{"'sha256-abc='"}));
    EXPECT_TRUE(assets.page_hashes.empty());
}

// Each valid text must parse to the listed fields and print back exactly as given. Each invalid
// text must fail with the error that quotes it.
TEST(SemanticVersion, ParsesAndPrintsStrictly) {
    using Id = SemanticVersion::Identifier;
    const struct {
        const char* text;
        SemanticVersion version;
    } valid[] = {
        {"1.0.4", {1, 0, 4, {}, {}}},
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.0.0-alpha.1", {1, 0, 0, {Id{"alpha"}, Id{1u}}, {}}},
        {"1.0.0-0.3.7", {1, 0, 0, {Id{0u}, Id{3u}, Id{7u}}, {}}},
        {"1.0.0-x-y.01a", {1, 0, 0, {Id{"x-y"}, Id{"01a"}}, {}}},
        {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {Id{"beta"}}, {"exp", "sha", "5114f85"}}},
        {"1.0.0+001", {1, 0, 0, {}, {"001"}}},  // build metadata may lead with zero
        {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
    };
    // Pre-release identifiers made only of digits become numbers and the others stay text, so
    // "01a" stays text. The largest major accepted is 18446744073709551615, the top of an unsigned
    // 64-bit value.
    for (const auto& check : valid) {
        const Result<SemanticVersion> parsed = SemanticVersion::parse(check.text);
        ASSERT_TRUE(parsed.ok()) << check.text;
        EXPECT_EQ(parsed.value(), check.version) << check.text;
        EXPECT_EQ(parsed.value().text(), check.text);
    }
    // The rejects include leading zeros in the core or in a numeric pre-release, empty identifiers
    // and empty suffixes, an underscore, a non-ASCII letter, surrounding spaces, and a major one
    // past the 64-bit top.
    for (const char* text : {"", "1", "1.0", "1.0.4.5", "01.0.4", "1.00.4", "1.0.04", "v1.0.4",
                             " 1.0.4", "1.0.4 ", "1.0.4-", "1.0.4+", "1.0.4-01", "1.0.4-a..b",
                             "1.0.4+a_b", "1.0.-4", "1.0.4-é", "18446744073709551616.0.0"}) {
        const Result<SemanticVersion> parsed = SemanticVersion::parse(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), "invalid semantic version \"" + std::string(text) + "\"");
    }
}

// Scheme and host are lower-cased, query and fragment are split off, a missing path prints as "/",
// and a missing port stays unset.
TEST(Url, ParsesTheFixedAddressForms) {
    const Result<Url> full = Url::parse("HTTP://LocalHost:8080/a/b?x=1#top");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value().scheme, "http");
    EXPECT_EQ(full.value().host, "localhost");
    EXPECT_EQ(full.value().port, 8080);
    EXPECT_EQ(full.value().path, "/a/b");
    EXPECT_EQ(full.value().query, "x=1");
    EXPECT_EQ(full.value().fragment, "top");

    const Result<Url> bare = Url::parse("http://localhost");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.value().text(), "http://localhost/");
    EXPECT_FALSE(bare.value().port);

    // The rejects cover a missing scheme or host, a scheme starting with a digit, a space in the
    // host, and an empty, non-numeric, negative or out-of-range port.
    for (const char* text : {"", "localhost:1420", "http://", "http://:1420/", "1http://x/",
                             "http://local host/", "http://localhost:/", "http://localhost:99999/",
                             "http://localhost:-1/", "http://localhost:14a0/"}) {
        const Result<Url> parsed = Url::parse(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), "invalid URL \"" + std::string(text) + "\"");
    }
}

}  // namespace
}  // namespace tolvenar::config
