// Calling the dispatcher from tests, inside a scratch working directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "placing_hook.hpp"
#include "vault/dispatcher.hpp"
#include "vault/known_files.hpp"

namespace tolvenar::vault::testing {

// The one answer of a handled call; fails the test if the name is declined.
inline Answer call(std::string_view name, const CallArguments& arguments) {
    std::optional<Answer> answer;
    int answers = 0;
    const bool handled = dispatch_command({name, arguments, [&](Answer given) {
                                               answer = std::move(given);
                                               ++answers;
                                           }});
    EXPECT_TRUE(handled) << name;
    EXPECT_EQ(answers, 1) << name;
    return answer.value_or(Answer{false, "declined"});
}

inline Answer call(std::string_view name, const nlohmann::json& arguments) {
    return call(name, CallArguments(arguments));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream stream(path, std::ios::binary);
    stream << text;
}

// Runs `step` once, from another thread as another program would, when a
// save reaches `moment`; removed again when it goes.
class PlacingHook {
  public:
    PlacingHook(PlacingMoment moment, std::function<void()> step) {
        set_placing_hook([this, moment, step = std::move(step)](PlacingMoment reached) {
            if (reached == moment && !fired_.exchange(true)) {
                std::thread(step).join();
            }
        });
    }
    ~PlacingHook() { set_placing_hook({}); }
    PlacingHook(const PlacingHook&) = delete;
    PlacingHook& operator=(const PlacingHook&) = delete;
    bool fired() const { return fired_; }

  private:
    std::atomic<bool> fired_{false};
};

// Runs each test in a fresh directory that is also the working directory.
class ScratchDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tolvenar-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::filesystem::current_path(directory_);
        forget_vault_files();  // each test starts as a fresh process would
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }

    // The names in the scratch directory, to show that no side file remains.
    std::vector<std::string> entries(const std::filesystem::path& where = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_ / where)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

}  // namespace tolvenar::vault::testing
