// Where this user's per-application files live, from the environment alone,
// for the core and the platform layer alike.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace tolvenar {

// The application identifier: it names the per-application directories.
inline constexpr std::string_view application_identifier = "org.tolvenar.app";

// $HOME, else the home directory of this user's account entry, else "/".
inline std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

// An XDG base directory variable counts only when it holds an absolute path;
// otherwise the directory is `fallback_under_home` in the home directory.
inline std::string xdg_base_directory(const char* variable, const char* fallback_under_home) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    return home_directory() + "/" + fallback_under_home;
}

// "$XDG_DATA_HOME/<identifier>", else "$HOME/.local/share/<identifier>".
inline std::string application_data_directory(std::string_view identifier) {
    return xdg_base_directory("XDG_DATA_HOME", ".local/share") + "/" + std::string(identifier);
}

}  // namespace tolvenar
