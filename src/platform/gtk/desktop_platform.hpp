// The Platform over GTK 3 and WebKitGTK: one GTK main loop on the main
// thread, one web context shared by the windows, the bridge and services.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "config/context.hpp"
#include "platform/bridge.hpp"
#include "platform/event_service.hpp"
#include "platform/gtk/secret_clipboard.hpp"
#include "platform/gtk/session_end_signals.hpp"
#include "platform/platform.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_state.hpp"

namespace tolvenar::platform::gtk {

class WebData;
class WebWindow;

class DesktopPlatform : public Platform {
  public:
    DesktopPlatform(int& argc, char**& argv, HandedInstance handed);
    ~DesktopPlatform() override;

    void set_setup(std::function<Status()> setup) override;
    void add_single_instance(SecondInstanceHandler on_second_instance) override;
    void add_file_system() override;
    void add_window_state() override;
    void add_url_opener() override;
    void add_dialogs() override;
    void set_command_handler(CommandHandler handler) override;
    Result<BuildOutcome> build(std::shared_ptr<const config::Context> context) override;
    int run(RunEventHandler handler) override;
    Status run_setup() override;
    Status create_window(std::string_view label) override;
    void broadcast(std::string_view event, const nlohmann::json& payload) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    void exit(int status) override;

    // For the windows and services, main thread only.
    WebWindow* find_window(std::string_view label);
    std::vector<WebWindow*> windows();
    const config::Context& context() const { return *context_; }
    Bridge& bridge() { return *bridge_; }
    EventRegistry& events() { return events_; }
    void deliver(const Subscriber& subscriber, const nlohmann::json& message);
    bool link_handling() const { return url_opener_; }
    bool dialog_scripts() const { return dialogs_; }
    bool automation() const { return automation_; }
    WebKitWebContext* web_context() const { return web_context_; }
    // A window is going away: keep its state, forget it, and end the loop
    // after the last one.
    void window_closing(WebWindow& window);
    void window_destroyed(WebWindow& window);
    void quit();
    SessionEndSignals& session_end() { return session_end_; }
    SecretClipboard& secret_clipboard() { return secret_clipboard_; }

  private:
    void register_services();
    void save_window_state();

    int& argc_;
    char**& argv_;
    std::vector<std::string> launch_arguments_;  // as given, before GTK takes its own
    bool automation_ = false;
    std::function<Status()> setup_;
    SecondInstanceHandler on_second_instance_;
    bool single_instance_ = false;
    HandedInstance::Kind handed_ = HandedInstance::Kind::None;
    bool file_system_ = false;
    bool window_state_ = false;
    bool url_opener_ = false;
    bool dialogs_ = false;
    CommandHandler commands_;

    std::shared_ptr<const config::Context> context_;
    std::unique_ptr<Bridge> bridge_;
    EventRegistry events_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<WebData> web_data_;  // outlives the context
    WebKitWebContext* web_context_ = nullptr;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
    WindowStates window_states_;
    std::string configuration_directory_;
    // Labels of the open windows, readable from any thread.
    std::mutex labels_lock_;
    std::set<std::string, std::less<>> open_labels_;
    std::atomic<int> exit_status_{0};
    bool running_ = false;
    SessionEndSignals session_end_;
    SecretClipboard secret_clipboard_;
};

}  // namespace tolvenar::platform::gtk
