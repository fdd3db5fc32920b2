/*
 * Tests launch(), which either forwards this process's arguments to an already running instance
 * over a Unix socket or claims that socket and starts a separate window program; it also tests
 * window_program_beside, which chooses that program's file. A real platform::SingleInstance plays
 * the running instance and appends each message to a mutex-guarded list, which received() waits on
 * through a condition variable. The window program is a lambda that records its arguments, the
 * handover environment variable and whether the socket accepts connections at that moment, and
 * then reports a start failure. TearDown removes the socket file and unsets the variable, so no
 * state passes from one test to the next.
 */
#include "shell/launch.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "platform/instance_handover.hpp"
#include "platform/single_instance.hpp"

namespace tolvenar::shell {
namespace {

using Arguments = std::vector<std::string>;

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart, and the remove
        // gives each test an empty path to start from.
        path_ = "/tmp/tolvenar_launch_test_" + std::to_string(::getpid()) + "_si.sock";
        std::filesystem::remove(path_);
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        ::unsetenv(platform::HANDOVER_VARIABLE);
    }

    // A running instance at the path, recording what it is handed.
    std::unique_ptr<platform::SingleInstance> running_instance() {
        // start must report Listening. The callback appends under lock_ and notifies, so
        // received() can wait for deliveries made from another thread.
        auto instance = std::make_unique<platform::SingleInstance>(path_);
        EXPECT_EQ(
            instance->start("",
                            [this](Arguments arguments, std::string directory) {
                                const std::lock_guard guard(lock_);
                                received_.push_back({std::move(directory), std::move(arguments)});
                                changed_.notify_all();
                            }),
            platform::InstanceRole::Listening);
        return instance;
    }
    // Waits up to five seconds for count messages, then returns a copy of whatever has arrived. A
    // timeout therefore shows up as a size mismatch in the caller rather than a hang.
    std::vector<platform::InstanceMessage> received(std::size_t count) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(5),
                          [&] { return received_.size() >= count; });
        return received_;
    }

    // Runs the launch with a window program that records how it was asked
    // for and then fails to start.
    int run_launch(const Arguments& arguments) {
        ::testing::internal::CaptureStderr();
        // Stands in for starting the window program. It records the arguments, the
        // HANDOVER_VARIABLE value at that moment (or "(unset)") and whether the socket is
        // connectable, then returns an error string so that launch takes its failure path.
        const int status = launch(Launch{arguments, path_, [this](const Arguments& given) {
                                             started_with_ = given;
                                             const char* handover =
                                                 std::getenv(platform::HANDOVER_VARIABLE);
                                             handover_ = handover ? handover : "(unset)";
                                             socket_listening_ = connects();
                                             return std::string("no such program");
                                         }});
        // Capturing stderr around the whole launch lets the tests compare launch's diagnostic
        // lines exactly.
        stderr_ = ::testing::internal::GetCapturedStderr();
        return status;
    }
    // A successful connect means something is listening at path_; the descriptor is closed in
    // either case.
    bool connects() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts a path longer than sun_path, so an overlong path_ cannot write past the
        // address.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string path_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<platform::InstanceMessage> received_;
    std::optional<Arguments> started_with_;
    std::string handover_;
    bool socket_listening_ = false;
    std::string stderr_;
};

// With an instance listening, launch returns 0, prints nothing and never calls the window program.
// The full argument list, program path and flag included, arrives together with this process's
// current directory.
TEST_F(LaunchTest, ARunningInstanceTakesTheLaunchAndNothingElseStarts) {
    const auto first = running_instance();
    EXPECT_EQ(run_launch({"/usr/bin/tolvenar", "a.hvault", "--flag"}), 0);
    EXPECT_EQ(stderr_, "");
    EXPECT_FALSE(started_with_);
    const auto messages = received(1);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].working_directory, platform::current_directory_text());
    EXPECT_EQ(messages[0].arguments, (Arguments{"/usr/bin/tolvenar", "a.hvault", "--flag"}));
}

// One argument alone is MAX_MESSAGE_BYTES of 'x' plus ".hvault", so the message is over the bound
// whatever the other fields hold. Launch returns LAUNCH_FAILURE_STATUS and prints a size line
// instead of sending anything or starting a program.
TEST_F(LaunchTest, ALaunchPastTheBoundFailsWithItsLineAndReachesNobody) {
    const auto first = running_instance();
    const Arguments bulky = {"/usr/bin/tolvenar",
                             std::string(platform::MAX_MESSAGE_BYTES, 'x') + ".hvault"};
    EXPECT_EQ(run_launch(bulky), LAUNCH_FAILURE_STATUS);
    EXPECT_FALSE(started_with_) << "no window program beside the running one";
    EXPECT_TRUE(
        stderr_.starts_with("cannot hand this launch to the running instance: its working "
                            "directory and arguments come to "))
        << stderr_;
    EXPECT_TRUE(stderr_.ends_with(" bytes, more than the 1048576 it takes\n")) << stderr_;

    // The next launch is the first the instance hears of.
    EXPECT_EQ(run_launch({"/usr/bin/tolvenar", "marker.hvault"}), 0);
    // Getting exactly one message, the marker, shows that the oversized launch delivered nothing,
    // not even a shortened message.
    const auto messages = received(1);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].arguments, (Arguments{"/usr/bin/tolvenar", "marker.hvault"}));
}

// With nobody running, the window program is started with the arguments as
// given and the socket already listening; if it cannot start, the socket is
// given up so that the next launch does not meet a stale one.
TEST_F(LaunchTest, TheFirstLaunchStartsTheWindowProgramWithTheClaimedSocket) {
    // With no instance, the socket is already listening when the window program is called with the
    // exact arguments. The handover value is the pid, a colon, and something other than "alone".
    EXPECT_EQ(run_launch({"tolvenar", "b.hvault"}), LAUNCH_FAILURE_STATUS);
    ASSERT_TRUE(started_with_);
    EXPECT_EQ(*started_with_, (Arguments{"tolvenar", "b.hvault"}));
    EXPECT_TRUE(socket_listening_);
    const auto colon = handover_.find(':');
    ASSERT_NE(colon, std::string::npos) << handover_;
    EXPECT_EQ(handover_.substr(0, colon), std::to_string(::getpid()));
    EXPECT_NE(handover_.substr(colon + 1), "alone");

    EXPECT_EQ(stderr_, "cannot start the window program: no such program\n");
    // Both the socket file and the variable are gone once the start has failed.
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(std::getenv(platform::HANDOVER_VARIABLE), nullptr);
}

TEST_F(LaunchTest, ALaunchThatCannotListenStartsTheWindowProgramAlone) {
    // The path is longer than sun_path, so no socket can be claimed. The window program is still
    // started, and the handover value becomes "<pid>:alone".
    path_ = "/tmp/" + std::string(200, 'x') + "_si.sock";  // too long for a socket address
    EXPECT_EQ(run_launch({"tolvenar"}), LAUNCH_FAILURE_STATUS);
    ASSERT_TRUE(started_with_);
    EXPECT_EQ(handover_, std::to_string(::getpid()) + ":alone");
}

// Builds a temporary bin and libexec tree and resolves the installed location relative to
// root/bin/tolvenar. With no candidate present the result is an error; then bin/tolvenar-window is
// found. Once an executable installed file exists it is preferred, returned as the unnormalised
// bin/../libexec path.
TEST(WindowProgram, TheInstalledOneFirstThenTheOneBesideTheLauncher) {
    const auto root = std::filesystem::temp_directory_path() /
                      ("tolvenar_window_program_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "libexec/tolvenar");
    // Writes a one-line script and gives it owner_all or only owner_read, which sets the execute
    // bit that decides whether the candidate is accepted.
    const auto program = [](const std::filesystem::path& path, bool executable) {
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                      : std::filesystem::perms::owner_read);
    };
    const std::string self = (root / "bin/tolvenar").string();
    const std::string installed = "../libexec/tolvenar/tolvenar-window";

    const Result<std::string> none = window_program_beside(self, installed);
    EXPECT_FALSE(none);
    program(root / "bin/tolvenar-window", true);
    EXPECT_EQ(window_program_beside(self, installed).value(),
              (root / "bin/tolvenar-window").string());
    program(root / "libexec/tolvenar/tolvenar-window", true);
    EXPECT_EQ(window_program_beside(self, installed).value(),
              (root / "bin/../libexec/tolvenar/tolvenar-window").string());
    // A file without an execute bit is passed over, by root too.
    program(root / "libexec/tolvenar/tolvenar-window", false);
    // Without the execute bit on the installed file, the choice falls back to the file in bin.
    EXPECT_EQ(window_program_beside(self, installed).value(),
              (root / "bin/tolvenar-window").string());
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tolvenar::shell
