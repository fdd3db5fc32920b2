/*
 * Tests saved window state: its compact JSON form and a strict parser that rejects any malformed
 * record, the plan that decides how much of a record to restore for a set of monitors, and how a
 * live window snapshot updates a record. It also covers writing and reading the file in a
 * directory and how the configuration and data directories follow the XDG variables. Pure
 * functions are called directly, and the file tests use a temporary directory unique to the
 * process.
 */
#include "platform/window_state.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvenar::platform {
namespace {

// Every field is set, with a negative y so the signed coordinates are exercised. It serves as the
// known value for round trips and as the base that tests change.
WindowStateRecord sample() {
    WindowStateRecord record;
    record.width = 1600;
    record.height = 1200;
    record.x = 40;
    record.y = -20;
    record.prev_x = 30;
    record.prev_y = 10;
    record.maximized = false;
    record.visible = true;
    record.decorated = true;
    record.fullscreen = false;
    return record;
}

// Members appear in the record's field order with no spaces, and the same text parses back to an
// equal record.
TEST(WindowStateFile, SerialisesCompactlyWithMembersInRecordOrder) {
    EXPECT_EQ(serialise_window_states({{"main", sample()}}),
              R"({"main":{"width":1600,"height":1200,"x":40,"y":-20,"prev_x":30,"prev_y":10,)"
              R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})");
    const auto parsed = parse_window_states(serialise_window_states({{"main", sample()}}));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("main"), sample());
}

// A fault anywhere makes the whole parse fail rather than restoring part of it, while an empty
// object is still valid and gives no windows.
TEST(WindowStateFile, AFileThatDoesNotParseRestoresNothing) {
    // In order: empty text, not JSON, an array at the top, a window that is not an object, no
    // fullscreen member, width as a string, a negative width, x one past the largest 32-bit signed
    // integer, and a fractional x.
    const char* texts[] = {
        "",
        "not json",
        "[]",
        R"({"main": 5})",
        // a member missing, of a wrong type, or out of its range
        R"({"main":{"width":1,"height":1,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true}})",
        R"({"main":{"width":"1","height":1,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
        R"({"main":{"width":-1,"height":1,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
        R"({"main":{"width":1,"height":1,"x":2147483648,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
        R"({"main":{"width":1,"height":1,"x":0.5,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(parse_window_states(text)) << text;
    }
    EXPECT_TRUE(parse_window_states("{}"));
}

// A default record counts as empty and plans nothing. Changing only decorated from its default is
// enough to get a plan, so the flags count toward emptiness too.
TEST(WindowStateRestore, AZeroRecordCountsAsNone) {
    WindowStateRecord zero;
    EXPECT_TRUE(zero.is_empty());
    EXPECT_FALSE(plan_restore(zero, {{0, 0, 1920, 1080}}));
    zero.decorated = false;
    EXPECT_TRUE(plan_restore(zero, {{0, 0, 1920, 1080}}));
}

// A saved position is used when any corner of the window falls inside a monitor {x, y, width,
// height}, with each monitor's right and bottom edges excluded. For example, (-700,-500) at
// 800×600 has its bottom-right corner at (100,100) on the first monitor. (1920,1080) lies at the
// first monitor's right edge and below the second's height of 1024.
TEST(WindowStateRestore, PositionOnlyWhenACornerLiesOnAMonitor) {
    const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        std::int32_t x, y;
        std::uint32_t width, height;
        bool on;
    };
    const Case cases[] = {
        {100, 100, 800, 600, true},
        {-700, -500, 800, 600, true},   // only the bottom-right corner is on screen
        {3000, 900, 800, 600, true},    // top-left on the second monitor
        {1920, 1080, 100, 100, false},  // edges are half-open: (1920,1080) is on neither
        {-900, -700, 800, 600, false},
        {5000, 5000, 10, 10, false},
    };
    for (const auto& test : cases) {
        WindowStateRecord record = sample();
        record.x = test.x;
        record.y = test.y;
        record.width = test.width;
        record.height = test.height;
        EXPECT_EQ(position_on_monitors(record, monitors), test.on) << test.x << "," << test.y;
    }
}

// Far off screen, the plan carries no position, so the window stays where it was placed. Size,
// maximize, fullscreen, decoration and show (from visible) still come from the record.
TEST(WindowStateRestore, OffScreenKeepsThePlacedPositionButTheRestIsRestored) {
    WindowStateRecord record = sample();
    record.x = 10000;
    record.y = 10000;
    record.maximized = true;
    record.fullscreen = true;
    record.decorated = false;
    const auto plan = plan_restore(record, {{0, 0, 1920, 1080}});
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->position);
    EXPECT_EQ(plan->width, 1600u);
    EXPECT_EQ(plan->height, 1200u);
    EXPECT_TRUE(plan->maximize);
    EXPECT_TRUE(plan->fullscreen);
    EXPECT_FALSE(plan->decorated);
    EXPECT_TRUE(plan->show);
}

// In a normal window, width and position are copied and prev_x takes the old x, 40 from the
// sample. While maximized only the maximized flag changes. While minimized the size is kept too,
// though maximized is still updated to false.
TEST(WindowStateRecord, SizeAndPositionOnlyWhileNeitherMaximizedNorMinimised) {
    WindowStateRecord record = sample();
    WindowSnapshot window{1000, 700, 5, 6, false, false, true, true, false};
    record_window_state(record, window);
    EXPECT_EQ(record.width, 1000u);
    EXPECT_EQ(record.x, 5);
    EXPECT_EQ(record.prev_x, 40);

    window.maximized = true;
    window.width = 1920;
    window.x = 0;
    record_window_state(record, window);
    EXPECT_EQ(record.width, 1000u);
    EXPECT_EQ(record.x, 5);
    EXPECT_TRUE(record.maximized);

    window.maximized = false;
    window.minimized = true;
    window.width = 1;
    record_window_state(record, window);
    EXPECT_EQ(record.width, 1000u);
    EXPECT_FALSE(record.maximized);
}

// Works in a directory under the system temp path named by process id, cleared before and after
// each test.
class WindowStateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("tolvenar-window-state-" + std::to_string(::getpid()));
        std::filesystem::remove_all(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::filesystem::path directory_;
};

// Loading before anything is saved gives nothing, and saving creates the missing nested directory.
// A count of one entry shows no temporary file is left beside the saved one.
TEST_F(WindowStateFiles, SavingCreatesTheDirectoryAndLoadingReadsItBack) {
    const std::string nested = (directory_ / "org.tolvenar.app").string();
    EXPECT_FALSE(load_window_states(nested));
    ASSERT_TRUE(save_window_states(nested, {{"main", sample()}}));
    const auto loaded = load_window_states(nested);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->at("main"), sample());
    // Nothing but the file itself is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested),
                            std::filesystem::directory_iterator()),
              1);
}

// A directory at the temporary file's path makes the save fail. The old file still holding {}
// shows the real file is not touched when writing the side file fails.
TEST_F(WindowStateFiles, AnUnwritableDirectoryIsReportedAndTheOldFileKept) {
    std::filesystem::create_directories(directory_);
    std::ofstream(directory_ / ".window-state.json") << "{}";
    // A directory where the side file would go makes the write fail.
    std::filesystem::create_directories(directory_ / ".window-state.json.tmp");
    EXPECT_FALSE(save_window_states(directory_.string(), {{"main", sample()}}));
    std::ifstream file(directory_ / ".window-state.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{}");
}

// An absolute XDG_CONFIG_HOME is used as given, a relative XDG_DATA_HOME is ignored in favour of
// HOME/.local/share, and with XDG_CONFIG_HOME unset the fallback is HOME/.config. HOME is put back
// at the end because the environment is shared by the whole process.
TEST(WindowStateDirectories, XdgVariablesCountOnlyWhenAbsolute) {
    const char* saved_home = std::getenv("HOME");
    const std::string home = saved_home ? saved_home : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(configuration_directory("org.tolvenar.app"), "/elsewhere/config/org.tolvenar.app");
    EXPECT_EQ(data_directory("org.tolvenar.app"), "/home/someone/.local/share/org.tolvenar.app");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(configuration_directory("org.tolvenar.app"),
              "/home/someone/.config/org.tolvenar.app");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace tolvenar::platform
