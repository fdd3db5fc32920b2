/*
 * Tests start(), which drives a platform through registrations, a build with a context, running,
 * and window creation, and build_on_context_thread, which builds the application context on a
 * thread of its own. The StartUp passed in holds the launch arguments, a context builder and a
 * function naming the windows to create. Here the context is an opaque pointer that is never
 * dereferenced. FakePlatform records each call in a log, delivers events_after_ready and keeps the
 * installed second-instance and command handlers so tests can call them later. start feeds the
 * pending-path queue, so the queue is drained before and after each test.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "shell/startup.hpp"
#include "vault/pending_paths.hpp"

namespace tolvenar::shell {
namespace {

using Lines = std::vector<std::string>;

// The shell never looks inside the context; it only passes it on.
ContextPointer opaque_context() {
    // The static int gives a stable non-null address. The shared_ptr aliasing constructor with an
    // empty owner makes a pointer that owns nothing, so nothing is freed when it is dropped.
    static int storage = 0;
    return ContextPointer(std::shared_ptr<int>(),
                          reinterpret_cast<const config::Context*>(&storage));
}

// By default context building succeeds and the only window is "main"; a test can replace either
// member.
StartUp start_up(std::vector<std::string> arguments = {"tolvenar"}) {
    return StartUp{std::move(arguments), [] { return Result<ContextPointer>(opaque_context()); },
                   [](const ContextPointer&) { return std::vector<std::string>{"main"}; }};
}

class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override { (void)vault::drain_pending_paths(); }
    void TearDown() override { (void)vault::drain_pending_paths(); }
    testing::FakePlatform app;
};

// Every plugin and the command handler are registered before the build, and the main window is
// created after run but before run_setup. The launch path is queued before the path from the open
// event, and only the event causes a broadcast.
TEST_F(StartUpTest, RegistersInOrderThenOpensTheWindowBeforeTheSetupStep) {
    app.events_after_ready = {
        platform::RunEvent{platform::RunEvent::Kind::OpenDocuments, {"file:///tmp/b.hvault"}}};
    ::testing::internal::CaptureStdout();
    const int status = start(app, start_up({"tolvenar", "/tmp/a.hvault"}));
    (void)::testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(app.log(),
              (Lines{"set_setup", "add_single_instance", "add_file_system", "add_window_state",
                     "add_url_opener", "add_dialogs", "set_command_handler", "build with context",
                     "run", "create_window main", "run_setup", "broadcast hvault-file-opened"}));
    EXPECT_EQ(vault::drain_pending_paths(), (Lines{"/tmp/a.hvault", "/tmp/b.hvault"}));
}

// The second-instance handler captured during start queues "x.hvault", and the command handler
// then answers frontend_is_ready with the queued paths as a JSON array. Both handlers therefore
// reach the same queue.
TEST_F(StartUpTest, InstalledHandlersReachTheDispatcherAndTheHandOff) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(start(app, start_up()), 0);
    app.second_instance_({"tolvenar", "x.hvault"}, "/");

    nlohmann::json answer;
    const vault::CallArguments arguments = nlohmann::json::object();
    const bool handled = app.commands_(vault::Call{
        "frontend_is_ready", arguments, [&](vault::Answer given) { answer = given.value; }});
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(handled);
    EXPECT_EQ(answer, nlohmann::json::array({"x.hvault"}));
}

// The builder inspects its own thread: the stack size comes from its attributes, the thread is
// compared with the main thread, and its name is read into a 16-byte buffer, the size
// pthread_getname_np names fit in.
TEST_F(StartUpTest, TheContextIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
    std::size_t stack_size = 0;
    bool on_other_thread = false;
    char name[16] = {};
    const pthread_t main_thread = pthread_self();
    const ContextOutcome outcome = build_on_context_thread([&]() -> Result<ContextPointer> {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        on_other_thread = !pthread_equal(pthread_self(), main_thread);
        pthread_getname_np(pthread_self(), name, sizeof name);
        return opaque_context();
    });
    EXPECT_TRUE(outcome.thread_started);
    EXPECT_TRUE(outcome.context);
    EXPECT_TRUE(on_other_thread);
    // EXPECT_GE allows the reported stack size to be larger than the size that was requested.
    EXPECT_GE(stack_size, CONTEXT_THREAD_STACK_SIZE);
    EXPECT_STREQ(name, "context-build");
}

// Each case fails at a different stage and checks the status, stderr and the end of the log. A
// failing context stops after set_command_handler with status 101 and two lines. A build error
// stops at the build. A Forwarded build returns 0 silently. A window failure logs "exit 101" after
// create_window.
TEST_F(StartUpTest, StartUpFailuresEndWithTheirLineAndStatus) {
    struct Case {
        const char* name;
        StartUp startup;
        Result<platform::BuildOutcome> build;
        Status window;
        int status;
        std::string stderr_text;
        Lines log_tail;
    };
    // Copying start_up() and replacing only build_context keeps the other default members.
    StartUp failing_context = start_up();
    failing_context.build_context = [] {
        return Result<ContextPointer>(make_error("bad version"));
    };
    const Case cases[] = {
        {"context",
         failing_context,
         platform::BuildOutcome::Running,
         Done{},
         101,
         "thread 'context-build' failed: bad version\n"
         "failed to build the generated application context\n",
         {"set_command_handler"}},
        {"build",
         start_up(),
         make_error("no display"),
         Done{},
         101,
         "error while building the application: no display\n",
         {"build with context"}},
        {"forwarded",
         start_up(),
         platform::BuildOutcome::Forwarded,
         Done{},
         0,
         "",
         {"build with context"}},
        {"window",
         start_up(),
         platform::BuildOutcome::Running,
         make_error("no web view"),
         101,
         "Failed to setup app: no web view\n",
         {"create_window main", "exit 101"}},
    };
    for (const auto& c : cases) {
        testing::FakePlatform fresh;
        fresh.build_result = c.build;
        fresh.create_window_result = c.window;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(start(fresh, c.startup), c.status) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text) << c.name;
        const Lines log = fresh.log();
        ASSERT_GE(log.size(), c.log_tail.size()) << c.name;
        // Only the last entries are compared, because the earlier registrations are the same in
        // every case.
        EXPECT_EQ(Lines(log.end() - c.log_tail.size(), log.end()), c.log_tail) << c.name;
    }
}

}  // namespace
}  // namespace tolvenar::shell
