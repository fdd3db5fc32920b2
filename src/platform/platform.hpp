// The narrow desktop interface the shell is written against: assembling the
// application, the event loop, windows, events to pages. One implementation
// drives GTK and WebKitGTK (src/platform/gtk); tests use a fake.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/instance_handover.hpp"
#include "vault/dispatcher.hpp"

namespace tolvenar::config {
struct Context;
}

namespace tolvenar::platform {

// What the event loop reports to the run-event handler.
struct RunEvent {
    enum class Kind {
        Ready,          // the loop runs; the ready sequence follows
        OpenDocuments,  // the system asks to open documents (urls)
        Exit,           // the loop is about to end
    };
    Kind kind = Kind::Ready;
    // OpenDocuments only: the URLs as text, those that did not parse dropped.
    std::vector<std::string> urls;
};
using RunEventHandler = std::function<void(const RunEvent&)>;

// A second launch's arguments (program path first) and working directory
// (empty when it could not be read as UTF-8). Runs on a background thread.
using SecondInstanceHandler =
    std::function<void(std::vector<std::string> arguments, std::string working_directory)>;

// The handler of the program's own commands: true when it answered the call,
// false for a name it does not serve (the bridge then answers not-found).
using CommandHandler = std::function<bool(vault::Call)>;

// An open window. Requests are safe from any thread: they are carried out on
// the main thread, and a window that has gone meanwhile ignores them.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual void unminimize() = 0;
    virtual void set_focus() = 0;
};

enum class BuildOutcome {
    Running,    // the application is built; call run
    Forwarded,  // a running instance took this launch; end with status 0
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Assembling, in the order the shell registers them. Nothing runs yet.
    virtual void set_setup(std::function<Status()> setup) = 0;
    virtual void add_single_instance(SecondInstanceHandler on_second_instance) = 0;
    virtual void add_file_system() = 0;
    virtual void add_window_state() = 0;  // all six kinds of state, every window
    virtual void add_url_opener() = 0;    // with its link-click handling
    virtual void add_dialogs() = 0;
    virtual void set_command_handler(CommandHandler handler) = 0;

    // Creates the event loop and the default menu, takes the context over and
    // initialises the services in registration order. A second launch that
    // reached the running instance answers Forwarded.
    virtual Result<BuildOutcome> build(std::shared_ptr<const config::Context> context) = 0;

    // Gives the calling (main) thread to the event loop; every event goes to
    // the handler, Ready first. Returns the exit status once the loop ends.
    virtual int run(RunEventHandler handler) = 0;

    // Runs the setup step given to set_setup (the ready sequence calls it).
    virtual Status run_setup() = 0;

    // Creates the window with this label from the context's definition and
    // loads its page. Main thread, after Ready.
    virtual Status create_window(std::string_view label) = 0;

    // Sends an event to every page and native listener. Any thread.
    virtual void broadcast(std::string_view event, const nlohmann::json& payload) = 0;

    // The open window with this label, or null. Any thread.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;

    // Ends the event loop; run then returns the status. Any thread.
    virtual void exit(int status) = 0;
};

// The GTK + WebKitGTK implementation. Reads and removes the toolkit's own
// options from the arguments; "--automation" lets a WebDriver session drive
// the window (kept in the arguments, which the hand-off ignores anyway).
// `handed` is what the launch that started this program decided about the
// single-instance socket: its single-instance service serves a handed
// listener, and claims the socket itself only when nothing was handed over.
std::unique_ptr<Platform> create_desktop_platform(int& argc, char**& argv, HandedInstance handed);

}  // namespace tolvenar::platform
