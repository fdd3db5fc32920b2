/*
 * Runs start-up in a fixed order: services and the command handler are registered, the context is
 * built on a separate thread that this one joins, window labels are read from that context before
 * it moves into the platform build, and only a build that is not forwarded enters the event loop.
 * ContextJob carries the builder in and the result out; the join orders the result's read after
 * the write.
 */
#include "shell/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "common/print_line.hpp"
#include "shell/handoff.hpp"
#include "vault/dispatcher.hpp"

namespace tolvenar::shell {

namespace {

// Thread names hold at most 15 characters.
constexpr const char* context_thread_name = "context-build";

// Shared by the starting thread and the context thread; result stays empty until the builder
// returns or a std::exception is caught.
struct ContextJob {
    const ContextBuilder* build = nullptr;
    std::optional<Result<ContextPointer>> result;
};

// Any failure, whether returned or thrown, is also printed with the thread's name, as "thread
// 'context-build' failed: ...".
void* run_context_job(void* data) {
    auto& job = *static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), context_thread_name);
    try {
        job.result.emplace((*job.build)());
    } catch (const std::bad_alloc&) {
        throw;  // out of memory ends the process at once
    } catch (const std::exception& failure) {
        job.result.emplace(make_error(failure.what()));
    }
    if (!job.result->ok()) {
        print_line(stderr, std::string("thread '") + context_thread_name +
                               "' failed: " + job.result->error());
    }
    return nullptr;
}

// A status N gives the system's message followed by " (os error N)".
std::string system_error_text(int number) {
    return std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")";
}

}  // namespace

ContextOutcome build_on_context_thread(const ContextBuilder& build) {
    ContextOutcome outcome;
    ContextJob job;
    job.build = &build;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // If the stack size is refused, no thread is created and that status is reported instead.
    int status = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_SIZE);
    pthread_t thread{};
    if (status == 0) {
        status = pthread_create(&thread, &attributes, run_context_job, &job);
    }
    pthread_attr_destroy(&attributes);
    if (status != 0) {
        outcome.error = system_error_text(status);
        return outcome;
    }
    // Set only after a successful create; start uses this flag to tell a thread failure from a
    // build failure.
    outcome.thread_started = true;
    pthread_join(thread, nullptr);

    if (job.result && job.result->ok()) {
        outcome.context = std::move(job.result->value());
    } else {
        // "no context" covers a job that left no result at all.
        outcome.error = job.result ? job.result->error() : "no context";
    }
    return outcome;
}

int start(platform::Platform& app, const StartUp& startup) {
    // The setup closure holds its own copy of the arguments, so it does not depend on startup
    // outliving start.
    app.set_setup(
        [arguments = startup.launch_arguments] { return collect_launch_paths(arguments); });
    app.add_single_instance(
        [&app](std::vector<std::string> arguments, std::string working_directory) {
            handle_second_instance(app, arguments, working_directory);
        });
    app.add_file_system();
    app.add_window_state();
    app.add_url_opener();
    app.add_dialogs();
    app.set_command_handler(
        [](vault::Call call) { return vault::dispatch_command(std::move(call)); });

    ContextOutcome built = build_on_context_thread(startup.build_context);
    if (!built.thread_started) {
        print_line(stderr, "unable to create thread with 8MiB stack: " + built.error);
        return STARTUP_FAILURE_STATUS;
    }
    if (!built.context) {
        print_line(stderr, "failed to build the generated application context");
        return STARTUP_FAILURE_STATUS;
    }
    // Read before the move below, which leaves built.context empty.
    const std::vector<std::string> windows = startup.windows_to_create(built.context);

    const Result<platform::BuildOutcome> outcome = app.build(std::move(built.context));
    if (!outcome) {
        print_line(stderr, "error while building the application: " + outcome.error());
        return STARTUP_FAILURE_STATUS;
    }
    if (outcome.value() == platform::BuildOutcome::Forwarded) {
        return 0;
    }

    bool ready_seen = false;
    return app.run([&app, &windows, &ready_seen](const platform::RunEvent& event) {
        // ready_seen limits window creation and setup to the first Ready event; later events go
        // straight to handle_run_event.
        if (event.kind == platform::RunEvent::Kind::Ready && !ready_seen) {
            ready_seen = true;
            for (const std::string& label : windows) {
                // The first window that fails stops the remaining windows and setup, and this
                // event is not passed on.
                if (const Status created = app.create_window(label); !created) {
                    print_line(stderr, "Failed to setup app: " + created.error());
                    app.exit(STARTUP_FAILURE_STATUS);
                    return;
                }
            }
            if (const Status setup = app.run_setup(); !setup) {
                print_line(stderr, "Failed to setup app: " + setup.error());
                app.exit(STARTUP_FAILURE_STATUS);
                return;
            }
        }
        handle_run_event(app, event);
    });
}

}  // namespace tolvenar::shell
