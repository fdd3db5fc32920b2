/*
 * Implements the platform on GTK and WebKit. The constructor records the launch arguments and any
 * handed single-instance socket. build initialises GTK, registers the bridge services, settles the
 * single-instance role, loads window states and creates the web context with the asset scheme, and
 * run drives the GTK main loop. Windows are kept by label for main-thread use, while a separate
 * label set under a lock lets other threads get WindowHandle proxies that post their work back
 * with run_on_main. Closing the last window or calling exit quits the loop, after which window
 * states are saved and the Exit event is sent.
 */
#include "platform/gtk/desktop_platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>

#include "common/user_directories.hpp"
#include "platform/basic_services.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/dialog_service.hpp"
#include "platform/gtk/file_manager.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/web_data.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/window_service.hpp"
#include "platform/path_service.hpp"

namespace tolvenar::platform {

std::unique_ptr<Platform> create_desktop_platform(int& argc, char**& argv, HandedInstance handed) {
    return std::make_unique<gtk::DesktopPlatform>(argc, argv, handed);
}

}  // namespace tolvenar::platform

namespace tolvenar::platform::gtk {

namespace {

// Any argument after the program name that equals this flag turns on WebKit automation.
constexpr std::string_view AUTOMATION_FLAG = "--automation";

// A window request from any thread, carried out on the main thread against
// the window that has this label then, if any.
class WindowHandle : public Window {
  public:
    WindowHandle(DesktopPlatform& platform, std::string label)
        : platform_(platform), label_(std::move(label)) {}
    std::string label() const override { return label_; }
    // The task captures the platform by reference and the label by copy. The window is looked up
    // again on the main thread, so one closed in the meantime is skipped.
    void unminimize() override {
        run_on_main([&platform = platform_, label = label_] {
            if (WebWindow* window = platform.find_window(label)) {
                window->unminimize();
            }
        });
    }
    void set_focus() override {
        run_on_main([&platform = platform_, label = label_] {
            if (WebWindow* window = platform.find_window(label)) {
                window->focus();
            }
        });
    }

  private:
    DesktopPlatform& platform_;
    std::string label_;
};

std::string toolkit_version() {
    // The text is major.minor.micro of the WebKit library in use, answered as the toolkit version.
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
    // An automation session gets the "main" window's view, else the first window windows() lists,
    // else null when no window is open.
    auto& platform = *static_cast<DesktopPlatform*>(self);
    WebWindow* window = platform.find_window("main");
    if (window == nullptr) {
        const auto all = platform.windows();
        window = all.empty() ? nullptr : all.front();
    }
    return window != nullptr ? window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    // The session's application info comes from the package name and version, and the platform is
    // passed on as data to create-web-view.
    auto& platform = *static_cast<DesktopPlatform*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, platform.context().package_info.name.c_str());
    const auto& version = platform.context().package_info.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

gboolean report_ready(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

}  // namespace

DesktopPlatform::DesktopPlatform(int& argc, char**& argv, HandedInstance handed)
    : argc_(argc),
      argv_(argv),
      launch_arguments_(argv, argv + argc),
      handed_(handed.kind),
      session_end_(*this) {
    // Owned from here, so that a start-up that fails before the service is
    // initialised still closes the socket and removes its file.
    if (handed.kind == HandedInstance::Kind::Listening) {
        // A listener handed over by the launcher is adopted at once. Its socket is then closed and
        // its file removed even if build fails or is never called.
        instance_ =
            std::make_unique<SingleInstance>(single_instance_socket_path(application_identifier));
        instance_->adopt(handed.listener);
    }
    // argv is scanned here, before gtk_init_check in build can remove the options GTK recognises.
    // launch_arguments_ is copied first for the same reason.
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == AUTOMATION_FLAG) {
            automation_ = true;
        }
    }
}

DesktopPlatform::~DesktopPlatform() {
    // Windows are destroyed before the instance socket closes and before the web context reference
    // is released.
    windows_.clear();
    instance_.reset();
    if (web_context_ != nullptr) {
        g_object_unref(web_context_);
    }
}

void DesktopPlatform::set_setup(std::function<Status()> setup) {
    setup_ = std::move(setup);
}

void DesktopPlatform::add_single_instance(SecondInstanceHandler on_second_instance) {
    single_instance_ = true;
    // These flags and handlers are read only by build and register_services, so they must be set
    // before build.
    on_second_instance_ = std::move(on_second_instance);
}

void DesktopPlatform::add_file_system() {
    file_system_ = true;
}
void DesktopPlatform::add_window_state() {
    window_state_ = true;
}
void DesktopPlatform::add_url_opener() {
    url_opener_ = true;
}
void DesktopPlatform::add_dialogs() {
    dialogs_ = true;
}
void DesktopPlatform::set_command_handler(CommandHandler handler) {
    commands_ = std::move(handler);
}

Result<BuildOutcome> DesktopPlatform::build(std::shared_ptr<const config::Context> context) {
    // The context must carry an asset table, and it is kept for the platform's life because the
    // allow-list, the icon data and the asset scheme all refer into it.
    if (!context || !context->assets) {
        return make_error("no application context");
    }
    context_ = std::move(context);
    // Fails when no display can be opened. GTK may remove its own options from argc and argv.
    if (!gtk_init_check(&argc_, &argv_)) {
        return make_error("failed to initialise GTK: cannot open the display");
    }
    // Vault and export paths are nobody else's business: files chosen in
    // this application's dialogs stay out of the recent-files list that
    // other programs show.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    const std::string& identifier = context_->config.identifier;

    if (context_->default_window_icon) {
        const config::Icon& icon = *context_->default_window_icon;
        // The pixbuf refers to the icon's RGBA bytes without copying them, using a row stride of
        // width * 4 with alpha. The default-icon call keeps its own reference, so the local one is
        // dropped.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
            icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }

    register_services();

    // The launcher has already handed this launch over or claimed the socket
    // for it; only a program started some other way asks the socket here.
    if (single_instance_ && handed_ == HandedInstance::Kind::Listening) {
        // With a handed listener the socket is only served. When single instance was not
        // requested, the adopted socket is kept but never served.
        instance_->serve(on_second_instance_);
    } else if (single_instance_ && handed_ == HandedInstance::Kind::None) {
        instance_ = std::make_unique<SingleInstance>(single_instance_socket_path(identifier));
        const InstanceRole role =
            instance_->start(build_instance_message(current_directory_text(), launch_arguments_),
                             on_second_instance_);
        // Forwarded returns before any web context is made, and the caller must not run. Refused
        // turns the instance's refusal text into an error.
        if (role == InstanceRole::Forwarded) {
            return BuildOutcome::Forwarded;
        }
        if (role == InstanceRole::Refused) {
            return make_error(instance_->refusal());
        }
    }
    if (window_state_) {
        configuration_directory_ = configuration_directory(identifier);
        // A missing or unreadable state file starts from empty states.
        window_states_ = load_window_states(configuration_directory_).value_or(WindowStates{});
    }

    web_data_ = std::make_unique<WebData>(identifier);
    web_context_ = web_data_->create_context();
    // The scheme is registered on the web context before any window can load a page.
    register_asset_scheme(web_context_, *context_);
    if (automation_) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started),
                         this);
    }
    return BuildOutcome::Running;
}

void DesktopPlatform::register_services() {
    // The check refers to the allow-list inside context_, which this platform keeps alive for as
    // long as the bridge. The program's own commands are wrapped by session_end_.watch_writes.
    bridge_ = std::make_unique<Bridge>(check_against(context_->allow_list),
                                       session_end_.watch_writes(commands_));
    bridge_->register_service("app", std::make_shared<AppService>(ApplicationIdentity{
                                         context_->package_info.name, context_->config.version,
                                         context_->config.identifier, toolkit_version()}));
    bridge_->register_service("path", std::make_shared<PathService>(context_->config.identifier));
    bridge_->register_service(
        "event",
        std::make_shared<EventService>(
            events_,
            [this](const Subscriber& subscriber, const nlohmann::json& message) {
                deliver(subscriber, message);
            },
            [this](const PageCall& call) -> std::uint64_t {
                // A call whose window is not found gets page 0.
                WebWindow* window = find_window(call.window_label);
                return window != nullptr ? window->page() : 0;
            },
            [this](const PageCall& call, std::string_view event, const nlohmann::json& payload) {
                // Every page emit is also handed to the caller's window, where page_event handles
                // events such as the close guard's.
                if (WebWindow* window = find_window(call.window_label)) {
                    window->page_event(event, payload);
                }
            }));
    bridge_->register_service("window", std::make_shared<WindowService>(*this));
    if (file_system_) {
        bridge_->register_service("fs", std::make_shared<FileSystemService>());
    }
    if (window_state_) {
        // Its commands are granted to nobody; the key exists all the same.
        bridge_->register_service("window-state", std::make_shared<FileSystemService>());
    }
    if (url_opener_) {
        bridge_->register_service(
            "opener",
            std::make_shared<OpenerService>(
                [this](const PageCall& call, std::string_view url,
                       std::optional<std::string_view> with) {
                    // Admission uses the entries the bridge stored on this call, so a URL is
                    // judged only by the entries that let the call through.
                    return config::url_admitted(context_->allow_list, call.entries, url, with);
                },
                [](const std::string& url) -> Status {
                    GError* error = nullptr;
                    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
                        return Done{};
                    }
                    // The launcher reports GLib's error message, or "cannot open" and the URL when
                    // no error was set, and frees the error either way.
                    std::string text = error != nullptr ? error->message : "cannot open " + url;
                    g_clear_error(&error);
                    return make_error(text);
                },
                show_in_file_manager));
    }
    if (dialogs_) {
        bridge_->register_service("dialog", std::make_shared<DialogService>(*this));
    }
}

int DesktopPlatform::run(RunEventHandler handler) {
    running_ = true;
    // The ready callback lives on this stack frame, and gtk_main runs it at high idle priority
    // inside the loop, so the pointer is still valid when it is called.
    std::function<void()> ready = [&handler] { handler(RunEvent{RunEvent::Kind::Ready, {}}); };
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, report_ready, &ready, nullptr);
    session_end_.start();
    gtk_main();
    // After the loop the session watch stops and window states are saved, then Exit is reported
    // and the status set by exit is returned.
    session_end_.stop();
    running_ = false;
    save_window_state();
    handler(RunEvent{RunEvent::Kind::Exit, {}});
    return exit_status_;
}

Status DesktopPlatform::run_setup() {
    // With no setup function, setup succeeds at once.
    return setup_ ? setup_() : Status(Done{});
}

Status DesktopPlatform::create_window(std::string_view label) {
    // The label must have a window definition and no open window. A saved state is applied only
    // when window state is enabled.
    const config::WindowConfig* definition = context_->window(label);
    if (definition == nullptr) {
        return make_error("no window definition with the label " + std::string(label));
    }
    if (windows_.count(label) != 0) {
        return make_error("a window with the label " + std::string(label) + " already exists");
    }
    std::optional<WindowStateRecord> saved;
    if (window_state_) {
        if (const auto found = window_states_.find(std::string(label));
            found != window_states_.end()) {
            saved = found->second;
        }
    }
    auto window = std::make_unique<WebWindow>(*this, *definition, saved);
    WebWindow& opened = *window;
    // The window is placed in both maps before open, so callbacks raised while opening can already
    // find it by label.
    windows_.emplace(std::string(label), std::move(window));
    {
        const std::lock_guard guard(labels_lock_);
        open_labels_.insert(std::string(label));
    }
    opened.open(*definition);
    return Done{};
}

void DesktopPlatform::broadcast(std::string_view event, const nlohmann::json& payload) {
    // The event and payload are copied into the task because it may run later on the main thread.
    // The target is every window.
    run_on_main([this, event = std::string(event), payload] {
        emit_event(
            events_,
            [this](const Subscriber& subscriber, const nlohmann::json& message) {
                deliver(subscriber, message);
            },
            event, EventTarget{}, payload);
    });
}

// Each window whose page matches runs the page callback, guarded by a check that the IPC object
// exists. The replace handler turns invalid UTF-8 into replacement characters instead of throwing.
void DesktopPlatform::deliver(const Subscriber& subscriber, const nlohmann::json& message) {
    for (auto& [label, window] : windows_) {
        if (window->page() == subscriber.page) {
            window->evaluate(
                "window.__TOLVENAR_IPC__ && window.__TOLVENAR_IPC__.deliver(" +
                std::to_string(subscriber.handler) + ", " +
                message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");");
        }
    }
}

std::shared_ptr<Window> DesktopPlatform::window(std::string_view label) {
    // The label set is read under its lock, so any thread may ask. Each call makes a new handle,
    // or returns null when no window has the label.
    const std::lock_guard guard(labels_lock_);
    if (open_labels_.find(label) == open_labels_.end()) {
        return nullptr;
    }
    return std::make_shared<WindowHandle>(*this, std::string(label));
}

void DesktopPlatform::exit(int status) {
    // The status is stored first, and the quit is posted to the main thread.
    exit_status_ = status;
    run_on_main([this] { quit(); });
}

void DesktopPlatform::quit() {
    // Outside a running main loop this does nothing.
    if (running_ && gtk_main_level() > 0) {
        // Leaving the loop hands the clipboard to a clipboard manager.
        secret_clipboard_.forget_before_exit();
        gtk_main_quit();
    }
}

WebWindow* DesktopPlatform::find_window(std::string_view label) {
    const auto found = windows_.find(label);
    return found != windows_.end() ? found->second.get() : nullptr;
}

std::vector<WebWindow*> DesktopPlatform::windows() {
    std::vector<WebWindow*> all;
    for (auto& [label, window] : windows_) {
        all.push_back(window.get());
    }
    return all;
}

void DesktopPlatform::window_closing(WebWindow& window) {
    if (window_state_) {
        // A closing window's snapshot is taken while it still exists, because save_window_state
        // only sees windows still open at exit.
        record_window_state(window_states_[window.label()], window.snapshot());
    }
}

void DesktopPlatform::window_destroyed(WebWindow& window) {
    // The label is copied because erasing the entry destroys the window. Its page's subscriptions
    // are dropped first so no event is delivered to a gone page.
    const std::string label = window.label();
    events_.forget_page(window.page());
    {
        const std::lock_guard guard(labels_lock_);
        open_labels_.erase(label);
    }
    windows_.erase(label);
    // Closing the last window ends the application.
    if (windows_.empty()) {
        quit();
    }
}

void DesktopPlatform::save_window_state() {
    if (!window_state_) {
        return;
    }
    // Windows still open at exit are recorded here on top of those recorded as they closed, then
    // all are written.
    for (auto& [label, window] : windows_) {
        record_window_state(window_states_[label], window->snapshot());
    }
    // A failed write keeps the previous file; nothing else depends on it.
    [[maybe_unused]] const bool saved =
        save_window_states(configuration_directory_, window_states_);
}

}  // namespace tolvenar::platform::gtk
