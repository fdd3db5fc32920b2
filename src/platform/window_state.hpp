// The saved size, position and state of each window, kept in
// ".window-state.json" in the application's configuration directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar::platform {

struct WindowStateRecord {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowStateRecord&) const = default;

    // All zero numbers, not maximized, visible, decorated, not full screen:
    // what an untouched record holds, restored as nothing.
    bool is_empty() const;
};

// Keyed by window label.
using WindowStates = std::map<std::string, WindowStateRecord>;

// Reads the file's text; a text that is not a JSON object of records gives
// nothing. A label whose record lacks a member or has a wrong type is skipped.
std::optional<WindowStates> parse_window_states(std::string_view text);

// Compact JSON, members in the record's order.
std::string serialise_window_states(const WindowStates& states);

struct MonitorArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// True when at least one corner of the saved rectangle lies on a monitor,
// each monitor covering [x, x + width) by [y, y + height).
bool position_on_monitors(const WindowStateRecord& record,
                          const std::vector<MonitorArea>& monitors);

// What restoring a record does to a new window, in the order applied:
// decorations, position (when on a monitor), size, maximized, full screen,
// shown.
struct RestorePlan {
    bool decorated = true;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool maximize = false;
    bool fullscreen = false;
    bool show = true;
};

// Nothing for an empty record.
std::optional<RestorePlan> plan_restore(const WindowStateRecord& record,
                                        const std::vector<MonitorArea>& monitors);

// What the window reports at exit, in physical pixels.
struct WindowSnapshot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool maximized = false;
    bool minimized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
};

// Updates a record from the window: size and position only while it is
// neither maximized nor minimised; the previous position moves to prev_x/y.
void record_window_state(WindowStateRecord& record, const WindowSnapshot& window);

// $HOME, else the home directory of this user's account entry.
std::string home_directory();

// "$XDG_CONFIG_HOME/<identifier>", else "$HOME/.config/<identifier>".
std::string configuration_directory(std::string_view identifier);
// "$XDG_DATA_HOME/<identifier>", else "$HOME/.local/share/<identifier>".
std::string data_directory(std::string_view identifier);

inline constexpr std::string_view WINDOW_STATE_FILE_NAME = ".window-state.json";

// Reading: a missing or unreadable file gives nothing.
std::optional<WindowStates> load_window_states(const std::string& directory);
// Creates the directory when needed and writes the file anew through a side
// file renamed over it, so a failed write leaves the old record. Failures are
// reported to the caller, which ignores them.
bool save_window_states(const std::string& directory, const WindowStates& states);

}  // namespace tolvenar::platform
