/*
 * Answers the page's path commands. There are two kinds: base directories taken from XDG
 * variables, the user-dirs file, and home, plus pure string operations on paths.
 * PathService::handle checks the command name, reads its arguments, calls the matching helper, and
 * answers through call.succeed or call.fail. It returns false only for names it does not serve.
 * Only the Document directory is created on disk; every other helper just computes text.
 */
#include "platform/path_service.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "platform/arguments.hpp"
#include "platform/single_instance.hpp"  // current_directory_text
#include "platform/text.hpp"
#include "platform/window_state.hpp"

namespace tolvenar::platform {

namespace {

// An unset variable and one set to empty both give "".
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string home() {
    return home_directory();
}

// Only an absolute value is taken. For example, XDG_CONFIG_HOME="cfg" falls back just as an unset
// one does.
std::string absolute_or(const char* variable, const std::string& fallback) {
    const std::string value = environment(variable);
    return !value.empty() && value.front() == '/' ? value : fallback;
}

// Splits on every slash and keeps empty pieces. For example, "/a//b/" gives "", "a", "", "b", "",
// and "" gives one empty piece.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// Uses the configured directory when the user-dirs file names one, and otherwise the home
// directory plus the English folder name.
std::string user_directory(std::string_view name, const char* english) {
    if (auto configured = xdg_user_directory(name)) {
        return *configured;
    }
    return home() + "/" + english;
}

// Makes the directory and any missing parents as the desktop's user-directory
// tool does (mode 0755 under the umask). A first start on a bare home then
// finds its Documents folder; a failure is left to the save that follows,
// which reports it in its own words.
void make_directories(const std::string& path) {
    // Starting at the second byte skips the empty root prefix. For "/home/u/Documents", it makes
    // "/home", then "/home/u", then the whole path, where substr with npos takes the full string.
    // It stops at the first error other than EEXIST.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return;
        }
        if (slash == std::string::npos) {
            return;
        }
    }
}

std::string existing_user_directory(std::string_view name, const char* english) {
    std::string directory = user_directory(name, english);
    make_directories(directory);
    return directory;
}

// The last component and what precedes it, trailing slashes ignored.
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {std::string_view(), path};
    }
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

}  // namespace

// Reads the user-dirs file line by line. A missing file yields no lines, and a later matching line
// overrides an earlier one. For example, XDG_DOCUMENTS_DIR="$HOME/Docs" becomes the home directory
// plus "/Docs". Unquoted values, and values that are not absolute after expansion, are skipped.
std::optional<std::string> xdg_user_directory(std::string_view name) {
    const std::string file =
        absolute_or("XDG_CONFIG_HOME", home() + "/.config") + "/user-dirs.dirs";
    std::ifstream input(file);
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::string line;
    std::optional<std::string> found;
    while (std::getline(input, line)) {
        if (!starts_with(line, key)) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            continue;
        }
        value = value.substr(1, value.size() - 2);
        if (starts_with(value, "$HOME")) {
            value = home() + value.substr(5);
        }
        if (!value.empty() && value.front() == '/') {
            found = normalize_path(value);
        }
    }
    return found;
}

// The number is cast to BaseDirectory. Resource, a Runtime without an absolute XDG_RUNTIME_DIR,
// and any number matching no case all end in "unknown path". The app-specific directories are
// built from the identifier without being created.
Result<std::string> resolve_base_directory(std::int64_t number, std::string_view identifier) {
    const std::string home_directory = home();
    const std::string config = absolute_or("XDG_CONFIG_HOME", home_directory + "/.config");
    const std::string data = absolute_or("XDG_DATA_HOME", home_directory + "/.local/share");
    const std::string cache = absolute_or("XDG_CACHE_HOME", home_directory + "/.cache");
    const std::string app = std::string(identifier);
    switch (static_cast<BaseDirectory>(number)) {
        case BaseDirectory::Audio:
            return user_directory("MUSIC", "Music");
        case BaseDirectory::Cache:
            return cache;
        case BaseDirectory::Config:
            return config;
        case BaseDirectory::Data:
        case BaseDirectory::LocalData:
            return data;
        case BaseDirectory::Document:
            // The default space lives here, so the folder must exist.
            return existing_user_directory("DOCUMENTS", "Documents");
        case BaseDirectory::Download:
            return user_directory("DOWNLOAD", "Downloads");
        case BaseDirectory::Picture:
            return user_directory("PICTURES", "Pictures");
        case BaseDirectory::Public:
            return user_directory("PUBLICSHARE", "Public");
        case BaseDirectory::Video:
            return user_directory("VIDEOS", "Videos");
        case BaseDirectory::Temp:
            return absolute_or("TMPDIR", "/tmp");
        case BaseDirectory::AppConfig:
            return config + "/" + app;
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            return data + "/" + app;
        case BaseDirectory::AppCache:
            return cache + "/" + app;
        case BaseDirectory::AppLog:
            return data + "/" + app + "/logs";
        case BaseDirectory::Desktop:
            return user_directory("DESKTOP", "Desktop");
        case BaseDirectory::Executable:
            return home_directory + "/.local/bin";
        case BaseDirectory::Font:
            return data + "/fonts";
        case BaseDirectory::Home:
            return home_directory;
        case BaseDirectory::Runtime: {
            const std::string runtime = environment("XDG_RUNTIME_DIR");
            if (!runtime.empty() && runtime.front() == '/') {
                return runtime;
            }
            break;
        }
        case BaseDirectory::Template:
            return user_directory("TEMPLATES", "Templates");
        case BaseDirectory::Resource:
            break;
    }
    return make_error("unknown path");
}

// Drops empty and "." parts and folds "..". At the root a ".." is dropped; in a relative path it
// is kept. For example, "a/../../b" gives "../b", "/../x" gives "/x", and "" gives ".". A trailing
// slash is removed.
std::string normalize_path(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> kept;
    for (auto& part : components(path)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);
            }
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t index = 0; index < kept.size(); ++index) {
        result += (index > 0 ? "/" : "") + kept[index];
    }
    return result.empty() ? "." : result;
}

// Empty pieces are skipped, and an absolute later piece is appended, not restarted. For example,
// {"a", "/b"} gives "a//b", normalized to "a/b".
std::string join_paths(const std::vector<std::string>& paths) {
    std::string joined;
    for (const auto& path : paths) {
        if (path.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += path;
    }
    return normalize_path(joined);
}

// Starts from the current directory, and an absolute piece restarts the path. For example, with
// cwd "/w", {"x", "/y", "z"} gives "/y/z".
std::string resolve_paths(const std::vector<std::string>& paths) {
    std::string resolved = current_directory_text();
    for (const auto& path : paths) {
        if (!path.empty() && path.front() == '/') {
            resolved = path;
        } else if (!path.empty()) {
            resolved += "/" + path;
        }
    }
    return normalize_path(resolved.empty() ? "/" : resolved);
}

// For example, "a" gives ".", "/a" gives "/", and "/" or "" is an error.
Result<std::string> path_dirname(std::string_view path) {
    const auto [parent, last] = split_last(path);
    if (last.empty() || last == "/") {
        return make_error("path has no parent");
    }
    return parent.empty() ? std::string(".") : std::string(parent);
}

// The suffix may be given with or without its dot. It is removed only when something remains: for
// "a.txt" and "txt" the result is "a", while ".txt" with ".txt" stays whole.
Result<std::string> path_basename(std::string_view path, std::optional<std::string> suffix) {
    const auto [parent, last] = split_last(path);
    if (last.empty() || last == "." || last == ".." || last == "/") {
        return make_error("path has no file name");
    }
    std::string name(last);
    if (suffix && !suffix->empty()) {
        const std::string dotted = suffix->front() == '.' ? *suffix : "." + *suffix;
        if (name.size() > dotted.size() && name.ends_with(dotted)) {
            name.resize(name.size() - dotted.size());
        }
    }
    return name;
}

// For example, "a.tar.gz" gives "gz", while ".bashrc" (dot at 0) and "a." (dot at the end) give
// errors.
Result<std::string> path_extname(std::string_view path) {
    auto name = path_basename(path, std::nullopt);
    if (!name) {
        return make_error("path has no extension");
    }
    const auto dot = name.value().rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.value().size()) {
        return make_error("path has no extension");
    }
    return name.value().substr(dot + 1);
}

// Returns true for every command it owns, including when the answer is a failure.
bool PathService::handle(std::string_view command, const PageCall& call) {
    const Arguments arguments(call, command);
    auto answer = [&call](const Result<std::string>& result) {
        if (result) {
            call.succeed(result.value());
        } else {
            call.fail(result.error());
        }
    };
    if (command == "resolve_directory") {
        auto directory = arguments.integer("directory");
        if (!directory) {
            call.fail(directory.error());
            return true;
        }
        auto extra = arguments.optional_text("path");
        if (!extra) {
            call.fail(extra.error());
            return true;
        }
        auto base = resolve_base_directory(directory.value(), identifier_);
        // The extra path is joined only when the base resolved and the extra is non-empty. An
        // absolute extra is appended under the base, not substituted for it.
        if (base && extra.value() && !extra.value()->empty()) {
            base = join_paths({base.value(), *extra.value()});
        }
        answer(base);
    } else if (command == "join" || command == "resolve") {
        auto paths = arguments.texts("paths");
        if (!paths) {
            call.fail(paths.error());
            return true;
        }
        call.succeed(command == "join" ? join_paths(paths.value()) : resolve_paths(paths.value()));
    } else if (command == "normalize" || command == "dirname" || command == "extname" ||
               command == "is_absolute" || command == "basename") {
        auto path = arguments.text("path");
        if (!path) {
            call.fail(path.error());
            return true;
        }
        if (command == "normalize") {
            call.succeed(normalize_path(path.value()));
        } else if (command == "dirname") {
            answer(path_dirname(path.value()));
        } else if (command == "extname") {
            answer(path_extname(path.value()));
        } else if (command == "is_absolute") {
            // Absolute means only a leading slash; nothing is touched on disk.
            call.succeed(!path.value().empty() && path.value().front() == '/');
        } else {
            // "ext" is optional; when it is absent, the name is returned whole.
            auto suffix = arguments.optional_text("ext");
            if (!suffix) {
                call.fail(suffix.error());
                return true;
            }
            answer(path_basename(path.value(), suffix.value()));
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace tolvenar::platform
