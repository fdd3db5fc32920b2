// Start-up over any platform: registering the services in their order, the
// context built on a thread of its own, the application build, and the ready
// sequence that opens the window before any command is served.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/platform.hpp"

namespace tolvenar::shell {

inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
inline constexpr int STARTUP_FAILURE_STATUS = 101;

using ContextPointer = std::shared_ptr<const config::Context>;
using ContextBuilder = std::function<Result<ContextPointer>()>;

struct ContextOutcome {
    ContextPointer context;  // set when the build succeeded
    bool thread_started = false;
    std::string error;  // why the thread or the build failed
};

// Runs the builder on one thread with an 8 MiB stack and waits for it.
ContextOutcome build_on_context_thread(const ContextBuilder& build);

struct StartUp {
    std::vector<std::string> launch_arguments;  // program path first
    ContextBuilder build_context;
    // Labels of the windows the context marks for creation at the ready event.
    std::function<std::vector<std::string>(const ContextPointer&)> windows_to_create;
};

// Assembles, builds and runs the application; answers the process's exit
// status: 101 after a start-up failure line on standard error, 0 for a launch
// handed to the running instance, else what the event loop ends with.
int start(platform::Platform& app, const StartUp& startup);

}  // namespace tolvenar::shell
