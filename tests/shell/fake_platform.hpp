// A platform without a display: records what the shell asks of it, in order.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace tolvenar::shell::testing {

class FakePlatform;

// Logs what is asked of it into the platform's log under the platform's mutex, so its entries fall
// in call order among the platform's own. It holds references to both, so it must not outlive the
// platform.
class FakeWindow : public platform::Window {
  public:
    FakeWindow(std::string label, std::vector<std::string>& log, std::mutex& lock)
        : label_(std::move(label)), log_(log), lock_(lock) {}
    std::string label() const override { return label_; }
    void unminimize() override { record("unminimize " + label_); }
    void set_focus() override { record("focus " + label_); }

  private:
    void record(std::string entry) {
        const std::lock_guard guard(lock_);
        log_.push_back(std::move(entry));
    }
    std::string label_;
    std::vector<std::string>& log_;
    std::mutex& lock_;
};

// Public fields set what build, create_window and run produce. Each call the shell makes is logged
// by name, and the handlers it registers are kept for a test to invoke.
class FakePlatform : public platform::Platform {
  public:
    // What build, create_window and the event loop do.
    Result<platform::BuildOutcome> build_result = platform::BuildOutcome::Running;
    Status create_window_result = Done{};
    std::vector<platform::RunEvent> events_after_ready;
    bool main_window_exists = true;

    // Returns a copy taken under the lock, so a test can read it while other threads are still
    // logging.
    std::vector<std::string> log() {
        const std::lock_guard guard(lock_);
        return log_;
    }
    // The broadcasts, as "event payload-json".
    std::vector<std::string> broadcasts() {
        const std::lock_guard guard(lock_);
        return broadcasts_;
    }

    void set_setup(std::function<Status()> setup) override {
        record("set_setup");
        setup_ = std::move(setup);
    }
    void add_single_instance(platform::SecondInstanceHandler handler) override {
        record("add_single_instance");
        second_instance_ = std::move(handler);
    }
    void add_file_system() override { record("add_file_system"); }
    void add_window_state() override { record("add_window_state"); }
    void add_url_opener() override { record("add_url_opener"); }
    void add_dialogs() override { record("add_dialogs"); }
    void set_command_handler(platform::CommandHandler handler) override {
        record("set_command_handler");
        commands_ = std::move(handler);
    }
    Result<platform::BuildOutcome> build(std::shared_ptr<const config::Context> context) override {
        record(context ? "build with context" : "build without context");
        return build_result;
    }
    // Delivers Ready first, then the queued events until exit has been called. The returned status
    // is 0 unless exit set another.
    int run(platform::RunEventHandler handler) override {
        record("run");
        exit_status_ = 0;
        handler(platform::RunEvent{platform::RunEvent::Kind::Ready, {}});
        for (const auto& event : events_after_ready) {
            if (exited_) {
                break;
            }
            handler(event);
        }
        return exit_status_;
    }
    Status run_setup() override {
        record("run_setup");
        // Runs the setup the shell registered, or succeeds when none was set.
        return setup_ ? setup_() : Status(Done{});
    }
    Status create_window(std::string_view label) override {
        record("create_window " + std::string(label));
        return create_window_result;
    }
    // Logs the event name and stores it with its payload in one hold of the lock, so the log and
    // the broadcast list stay in step.
    void broadcast(std::string_view event, const nlohmann::json& payload) override {
        const std::lock_guard guard(lock_);
        log_.push_back("broadcast " + std::string(event));
        broadcasts_.push_back(std::string(event) + " " + payload.dump());
    }
    // Only the main label exists, and only while main_window_exists is set. Each call makes a new
    // FakeWindow that shares this platform's log.
    std::shared_ptr<platform::Window> window(std::string_view label) override {
        if (!main_window_exists || label != "main") {
            return nullptr;
        }
        return std::make_shared<FakeWindow>(std::string(label), log_, lock_);
    }
    // Stops run from delivering further queued events and sets the status run returns.
    void exit(int status) override {
        record("exit " + std::to_string(status));
        exited_ = true;
        exit_status_ = status;
    }

    // Public so a test can call the handlers the shell registered, for a second launch or a
    // command.
    platform::SecondInstanceHandler second_instance_;
    platform::CommandHandler commands_;

  private:
    void record(std::string entry) {
        const std::lock_guard guard(lock_);
        log_.push_back(std::move(entry));
    }
    std::mutex lock_;
    std::vector<std::string> log_;
    std::vector<std::string> broadcasts_;
    std::function<Status()> setup_;
    bool exited_ = false;
    int exit_status_ = 0;
};

}  // namespace tolvenar::shell::testing
