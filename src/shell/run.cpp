/*
 * Stores the launch arguments once, then runs the application. run takes the single-instance
 * handover, gives the desktop platform an argv copy it may change, and hands shell::start the
 * context builder and the window selector defined here. The context is built from the embedded
 * asset table and shared read-only.
 */
#include "shell/run.hpp"

#include <memory>
#include <utility>

#include "config/context.hpp"
#include "platform/embedded_assets.hpp"
#include "platform/platform.hpp"
#include "shell/startup.hpp"

namespace tolvenar {

namespace {

// A function-local static, so the storage exists before keep_launch_arguments fills it.
std::vector<std::string>& launch_arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

Result<shell::ContextPointer> build_shared_context() {
    Result<config::Context> built = config::build_context(platform::embedded_asset_table());
    if (!built) {
        return make_error(built.error());
    }
    return shell::ContextPointer(std::make_shared<const config::Context>(std::move(built).value()));
}

// Answers labels in the order the config lists the windows, or an empty list when no window sets
// create.
std::vector<std::string> windows_marked_for_creation(const shell::ContextPointer& context) {
    std::vector<std::string> labels;
    for (const config::WindowConfig& window : context->config.app.windows) {
        if (window.create) {
            labels.push_back(window.label);
        }
    }
    return labels;
}

}  // namespace

void keep_launch_arguments(int argc, char** argv) {
    launch_arguments().assign(argv, argv + argc);
}

int run() {
    // Taken first: nothing started from here on inherits the socket.
    const platform::HandedInstance handed = platform::take_handover();

    // The toolkit takes its own options out of this copy; the hand-off sees
    // every argument as given.
    std::vector<std::string> toolkit_arguments = launch_arguments();
    // The copy and these pointers are declared before app, so they stay alive until after the
    // platform is destroyed.
    std::vector<char*> pointers;
    for (std::string& argument : toolkit_arguments) {
        pointers.push_back(argument.data());
    }
    // argv ends with a null pointer, as C entry points expect; argc leaves it out.
    pointers.push_back(nullptr);
    int argc = static_cast<int>(toolkit_arguments.size());
    char** argv = pointers.data();

    const std::unique_ptr<platform::Platform> app =
        platform::create_desktop_platform(argc, argv, handed);
    return shell::start(*app, shell::StartUp{launch_arguments(), build_shared_context,
                                             windows_marked_for_creation});
}

int main() {
    return run();
}

}  // namespace tolvenar
