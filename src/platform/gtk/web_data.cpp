#include "platform/gtk/web_data.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "platform/gtk/web_process_module.hpp"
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

// Writes the whole of `bytes` to a new file at `path`; false, with nothing
// left there, when that cannot be done.
bool write_new_file(const std::string& path, std::span<const unsigned char> bytes) {
    const int file =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(file, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            break;
        }
        written += static_cast<std::size_t>(step);
    }
    const bool whole = ::close(file) == 0 && written == bytes.size();
    if (!whole) {
        ::unlink(path.c_str());
    }
    return whole;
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
                write_web_process_module();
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
    if (!web_process_directory_.empty()) {
        webkit_web_context_set_web_extensions_directory(context, web_process_directory_.c_str());
    }
    return context;
}

void WebData::write_web_process_module() {
    // The directory holds this one module and nothing else: the engine loads
    // every module it finds there.
    const std::string directory = cache_directory_ + "/web-process";
    if (::mkdir(directory.c_str(), 0700) != 0) {
        return;
    }
    if (write_new_file(directory + "/tolvenar-web-process.so", WEB_PROCESS_MODULE)) {
        web_process_directory_ = directory;
    }
}

}  // namespace tolvenar::platform::gtk
