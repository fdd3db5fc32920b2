// The path service: base directories by number and lexical path operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/bridge.hpp"

namespace tolvenar::platform {

// Base directories in the page-side numbering (6 is the user's Documents).
enum class BaseDirectory {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
};

// A user directory ("DOCUMENTS", "DOWNLOAD", ...) as configured in
// user-dirs.dirs under the configuration home; nothing when not configured.
std::optional<std::string> xdg_user_directory(std::string_view name);

// The directory for a number, or the error text "unknown path".
Result<std::string> resolve_base_directory(std::int64_t number, std::string_view identifier);

// Lexical operations on "/"-separated paths.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& paths);
std::string resolve_paths(const std::vector<std::string>& paths);  // against the working dir
Result<std::string> path_dirname(std::string_view path);
Result<std::string> path_basename(std::string_view path, std::optional<std::string> suffix);
Result<std::string> path_extname(std::string_view path);

class PathService : public Service {
  public:
    explicit PathService(std::string identifier) : identifier_(std::move(identifier)) {}
    bool handle(std::string_view command, const PageCall& call) override;

  private:
    std::string identifier_;
};

}  // namespace tolvenar::platform
