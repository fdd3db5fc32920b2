#include "platform/gtk/web_data.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/window_state.hpp"

namespace tolvenar::platform::gtk {

namespace {

// A new directory only this user can enter, under `base`; empty on failure.
std::string make_private_directory(const std::string& base, std::string_view identifier) {
    std::string pattern = base + "/" + std::string(identifier) + "-web-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        return {};
    }
    return name.data();
}

// Where caches went before they were kept in memory; what an earlier run
// left there (remote addresses and images among it) is removed.
std::string former_cache_directory(std::string_view identifier) {
    const char* value = std::getenv("XDG_CACHE_HOME");
    const std::string base =
        value != nullptr && value[0] == '/' ? value : home_directory() + "/.cache";
    return base + "/" + std::string(identifier);
}

}  // namespace

WebData::WebData(std::string_view identifier) : data_directory_(data_directory(identifier)) {
    std::error_code ignored;
    std::filesystem::remove_all(former_cache_directory(identifier), ignored);
    // The runtime directory is a memory file system that ends with the
    // session; without one, the temporary directory stands in.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const char* base : {runtime, g_get_tmp_dir()}) {
        if (base != nullptr && base[0] == '/') {
            cache_directory_ = make_private_directory(base, identifier);
            if (!cache_directory_.empty()) {
                return;
            }
        }
    }
    // Nowhere to make one: caches go where they used to, and the HTTP cache
    // stays off all the same.
    cache_directory_ = former_cache_directory(identifier);
}

WebData::~WebData() {
    std::error_code ignored;
    std::filesystem::remove_all(cache_directory_, ignored);
}

WebKitWebContext* WebData::create_context() const {
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_directory_.c_str(),
                                        "base-cache-directory", cache_directory_.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // Only the application's own pages are shown, and they come from
    // memory: nothing is worth keeping in an HTTP cache.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}  // namespace tolvenar::platform::gtk
