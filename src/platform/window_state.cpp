/*
 * Reads and writes per-label window records as a JSON object, checks a saved rectangle against the
 * monitors, plans its restore and updates it from a window at exit. parse_window_states demands
 * every member of every record through read_record, and serialise_window_states writes the same
 * members back. load_window_states and save_window_states wrap these two around the file.
 */
#include "platform/window_state.hpp"

#include "common/user_directories.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tolvenar::platform {

// Matches the defaults of a freshly constructed record, so a record never filled from a window
// counts as empty.
bool WindowStateRecord::is_empty() const {
    return width == 0 && height == 0 && x == 0 && y == 0 && prev_x == 0 && prev_y == 0 &&
           !maximized && visible && decorated && !fullscreen;
}

namespace {

// Stores the member only when it is an integer that fits Number; otherwise it returns false and
// leaves out untouched. For example, -1 for a uint32 width fails the minimum, and 3000000000 for
// an int32 x fails the maximum.
template <class Number>
bool read_number(const nlohmann::json& object, const char* key, Number& out) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number_integer()) {
        return false;
    }
    // Non-negative integers may be held unsigned, and those can only break the maximum, so that is
    // the only bound checked here.
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<Number>::max())) {
            return false;
        }
        out = static_cast<Number>(value);
        return true;
    }
    const auto value = member->get<std::int64_t>();
    if (value < static_cast<std::int64_t>(std::numeric_limits<Number>::min()) ||
        value > static_cast<std::int64_t>(std::numeric_limits<Number>::max())) {
        return false;
    }
    out = static_cast<Number>(value);
    return true;
}

bool read_flag(const nlohmann::json& object, const char* key, bool& out) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_boolean()) {
        return false;
    }
    out = member->get<bool>();
    return true;
}

// All ten members must be present and valid. The chain stops at the first failure and rejects the
// whole record.
std::optional<WindowStateRecord> read_record(const nlohmann::json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    WindowStateRecord record;
    if (read_number(object, "width", record.width) &&
        read_number(object, "height", record.height) && read_number(object, "x", record.x) &&
        read_number(object, "y", record.y) && read_number(object, "prev_x", record.prev_x) &&
        read_number(object, "prev_y", record.prev_y) &&
        read_flag(object, "maximized", record.maximized) &&
        read_flag(object, "visible", record.visible) &&
        read_flag(object, "decorated", record.decorated) &&
        read_flag(object, "fullscreen", record.fullscreen)) {
        return record;
    }
    return std::nullopt;
}

}  // namespace

std::string home_directory() {
    return tolvenar::home_directory();
}

// Parsing without exceptions gives a discarded value on malformed text. A single label whose
// record fails makes the whole result empty.
std::optional<WindowStates> parse_window_states(std::string_view text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    WindowStates states;
    for (const auto& [label, value] : document.items()) {
        auto record = read_record(value);
        if (!record) {
            return std::nullopt;
        }
        states.emplace(label, *record);
    }
    return states;
}

// ordered_json keeps members in insertion order, so they come out as listed here, with labels in
// the map's sorted order.
std::string serialise_window_states(const WindowStates& states) {
    auto document = nlohmann::ordered_json::object();
    for (const auto& [label, record] : states) {
        document[label] = {
            {"width", record.width},
            {"height", record.height},
            {"x", record.x},
            {"y", record.y},
            {"prev_x", record.prev_x},
            {"prev_y", record.prev_y},
            {"maximized", record.maximized},
            {"visible", record.visible},
            {"decorated", record.decorated},
            {"fullscreen", record.fullscreen},
        };
    }
    return document.dump();
}

// Widens to 64 bits so that x plus width cannot overflow. Example: x 100, y 100, 800 by 600 gives
// corners up to (900, 700). A monitor at 0,0 of 1920 by 1080 holds (100, 100), so the result is
// true. An empty monitor list gives false.
bool position_on_monitors(const WindowStateRecord& record,
                          const std::vector<MonitorArea>& monitors) {
    const std::int64_t left = record.x;
    const std::int64_t top = record.y;
    const std::int64_t right = left + record.width;
    const std::int64_t bottom = top + record.height;
    const std::pair<std::int64_t, std::int64_t> corners[] = {
        {left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (const auto& monitor : monitors) {
        const std::int64_t monitor_right = std::int64_t{monitor.x} + monitor.width;
        const std::int64_t monitor_bottom = std::int64_t{monitor.y} + monitor.height;
        for (const auto& [corner_x, corner_y] : corners) {
            if (corner_x >= monitor.x && corner_x < monitor_right && corner_y >= monitor.y &&
                corner_y < monitor_bottom) {
                return true;
            }
        }
    }
    return false;
}

std::optional<RestorePlan> plan_restore(const WindowStateRecord& record,
                                        const std::vector<MonitorArea>& monitors) {
    if (record.is_empty()) {
        return std::nullopt;
    }
    RestorePlan plan;
    plan.decorated = record.decorated;
    // A position off every monitor stays unset, while size and states are still restored.
    if (position_on_monitors(record, monitors)) {
        plan.position = std::pair{record.x, record.y};
    }
    plan.width = record.width;
    plan.height = record.height;
    plan.maximize = record.maximized;
    plan.fullscreen = record.fullscreen;
    plan.show = record.visible;
    return plan;
}

// While the window is maximized or minimised, the last normal size and position are kept. Each
// normal update shifts the old x and y into prev_x and prev_y before storing the new ones.
void record_window_state(WindowStateRecord& record, const WindowSnapshot& window) {
    if (!window.maximized && !window.minimized) {
        record.width = window.width;
        record.height = window.height;
        record.prev_x = record.x;
        record.prev_y = record.y;
        record.x = window.x;
        record.y = window.y;
    }
    record.maximized = window.maximized;
    record.visible = window.visible;
    record.decorated = window.decorated;
    record.fullscreen = window.fullscreen;
}

std::string configuration_directory(std::string_view identifier) {
    return xdg_base_directory("XDG_CONFIG_HOME", ".config") + "/" + std::string(identifier);
}

std::string data_directory(std::string_view identifier) {
    return application_data_directory(identifier);
}

// A file that cannot be opened or read gives nothing, and so does text that fails to parse.
std::optional<WindowStates> load_window_states(const std::string& directory) {
    std::ifstream file(directory + "/" + std::string(WINDOW_STATE_FILE_NAME), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return parse_window_states(text.str());
}

bool save_window_states(const std::string& directory, const WindowStates& states) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        return false;
    }
    const std::string target = directory + "/" + std::string(WINDOW_STATE_FILE_NAME);
    const std::string side = target + ".tmp";
    const std::string text = serialise_window_states(states);
    // The side file is written in full and synced before the rename, so the target holds either
    // the old text or the new.
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::string_view rest = text;
    bool written = true;
    while (!rest.empty()) {
        const ssize_t count = ::write(fd, rest.data(), rest.size());
        // An interrupted write is retried; a zero or failed write ends the loop as a failure.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            written = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
    // fsync and close run even after a failed write, so the descriptor is released. Any failure
    // removes the side file and leaves the target as it was.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(side.c_str(), target.c_str()) != 0) {
        ::unlink(side.c_str());
        return false;
    }
    return true;
}

}  // namespace tolvenar::platform
