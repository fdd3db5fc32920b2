/*
 * Tests the single-instance hand-over in two layers: pure functions that name the socket and build
 * and parse a launch message, then live Unix sockets at a path unique to the process. A message is
 * the working directory, two zero bytes, then the arguments joined by single zero bytes, and the
 * parser must undo the builder exactly. The socket tests start a first SingleInstance with a
 * recording handler. The handler stores launches under a mutex and wakes waiters through a
 * condition variable, which the test thread waits on with a timeout. Raw sockets and
 * DroppingListener stand in for peers that flood, stay silent, drop connections or quit.
 */
#include "platform/single_instance.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvenar::platform {
namespace {

using namespace std::string_literals;

// The name goes under /tmp with the suffix _si.sock, and every dash and dot in the identifier
// becomes an underscore, as both cases trace.
TEST(SingleInstanceMessage, SocketPathReplacesDashesAndDots) {
    EXPECT_EQ(single_instance_socket_path("org.tolvenar.app"), "/tmp/org_tolvenar_app_si.sock");
    EXPECT_EQ(single_instance_socket_path("a-b.c"), "/tmp/a_b_c_si.sock");
}

// The s suffix makes these std::string literals, so the embedded zero bytes are kept rather than
// ending the string.
TEST(SingleInstanceMessage, BuildsDirectoryPairThenZeroJoinedArguments) {
    EXPECT_EQ(build_instance_message("/home/u", {"/usr/bin/tolvenar", "a.hvault"}),
              "/home/u\0\0/usr/bin/tolvenar\0a.hvault"s);
    // With an empty directory the message still opens with the two zero bytes, so the parser can
    // find where the arguments begin.
    EXPECT_EQ(build_instance_message("", {"prog"}), "\0\0prog"s);
}

// The parser splits at the first pair of zero bytes, then splits the rest at each zero byte, so N
// zero bytes in the rest give N+1 arguments. A message with no pair yields an empty directory and
// a single empty argument rather than failing.
TEST(SingleInstanceMessage, ParsesTheCases) {
    struct Case {
        std::string bytes;
        std::string directory;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"/home/u\0\0/bin/t\0x.hvault"s, "/home/u", {"/bin/t", "x.hvault"}},
        {"\0\0/bin/t"s, "", {"/bin/t"}},
        // An empty rest still gives one empty argument.
        {"/d\0\0"s, "/d", {""}},
        // Empty arguments survive, including one right after the pair.
        {"/d\0\0\0\0b"s, "/d", {"", "", "b"}},
        {"/d\0\0文件.hvault"s, "/d", {"文件.hvault"}},
        // No pair of zero bytes: both parts are empty, so one empty argument.
        {"/d\0x"s, "", {""}},
        {"", "", {""}},
    };
    // Each case must parse, since none of them holds bytes that are not UTF-8.
    for (const auto& test : cases) {
        const auto parsed = parse_instance_message(test.bytes);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->working_directory, test.directory);
        EXPECT_EQ(parsed->arguments, test.arguments);
    }
}

// A stream is dropped whole when any sequence is not well-formed UTF-8, whether a lone 0xff, an
// overlong encoding or an encoded surrogate, and in the directory as well as in the arguments.
TEST(SingleInstanceMessage, DropsStreamsThatAreNotUtf8) {
    EXPECT_FALSE(parse_instance_message("/d\0\0\xff.hvault"s));
    EXPECT_FALSE(parse_instance_message("\xc0\xaf\0\0x"s));       // overlong
    EXPECT_FALSE(parse_instance_message("/d\0\0\xed\xa0\x80"s));  // surrogate
}

// Empty arguments, spaces, non-ASCII text and a directory with a space all come back unchanged
// through build and then parse.
TEST(SingleInstanceMessage, RoundTrips) {
    const std::vector<std::string> arguments = {"/bin/t", "", "两个 空格.hvault", "--flag"};
    const auto parsed = parse_instance_message(build_instance_message("/w d", arguments));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->working_directory, "/w d");
    EXPECT_EQ(parsed->arguments, arguments);
}

// Each test gets a socket path made unique by the process id and removed before and after, so a
// file left by an earlier run is gone before the test starts.
class SingleInstanceSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = "/tmp/tolvenar_platform_test_" + std::to_string(::getpid()) + "_si.sock";
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Waits for the first handed-over launch.
    std::optional<InstanceMessage> wait_for_message() {
        std::unique_lock guard(lock_);
        // Gives up after five seconds and returns received_ still empty, so a launch that never
        // arrives fails the caller's assertion instead of hanging.
        changed_.wait_for(guard, std::chrono::seconds(5), [&] { return received_.has_value(); });
        return received_;
    }
    SingleInstance::Handler recorder() {
        // The handler is given the arguments first and the directory second, the reverse of
        // InstanceMessage's member order. received_ keeps only the first launch, handed_over_
        // keeps every one, and notify_all wakes both kinds of waiter.
        return [this](std::vector<std::string> arguments, std::string directory) {
            // The lock pairs with the waits in wait_for_message and handed_over, which read these
            // fields from the test thread.
            const std::lock_guard guard(lock_);
            if (!received_) {
                received_ = InstanceMessage{directory, arguments};
            }
            handed_over_.push_back(InstanceMessage{std::move(directory), std::move(arguments)});
            changed_.notify_all();
        };
    }
    // Every launch handed over so far, once `count` have come (or 5 s passed).
    std::vector<InstanceMessage> handed_over(std::size_t count) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(5),
                          [&] { return handed_over_.size() >= count; });
        return handed_over_;
    }
    // Opens a raw connection to the listener without going through SingleInstance, so a test can
    // send any bytes or none. The caller owns and closes the descriptor.
    int connect_client() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf stops at sun_path's size and zero-terminates the path.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    std::string path_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<InstanceMessage> received_;
    std::vector<InstanceMessage> handed_over_;
};

// Drops the directories so a test can compare just the argument lists of all hand-overs at once.
std::vector<std::vector<std::string>> arguments_of(const std::vector<InstanceMessage>& messages) {
    std::vector<std::vector<std::string>> arguments;
    for (const InstanceMessage& message : messages) {
        arguments.push_back(message.arguments);
    }
    return arguments;
}

// ru_maxrss is the process's peak resident size, in KiB on Linux. Because it is a peak it never
// falls, so a difference between two readings shows only new growth.
long peak_memory_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A message longer than the bound is dropped whole, one at the bound is
// handed over; the launches around them show which came through.
TEST_F(SingleInstanceSocket, AMessageIsHandedOverUpToTheBoundOnly) {
    SingleInstance first(path_);
    ASSERT_EQ(first.start("", recorder()), InstanceRole::Listening);
    // head is 11 bytes: the directory /d, two zero bytes, /bin/t and its closing zero byte.
    // long_path fills the rest and ends in the 7-byte .hvault, so the two add up to exactly
    // MAX_MESSAGE_BYTES.
    const std::string head = "/d\0\0/bin/t\0"s;
    const std::string long_path = std::string(MAX_MESSAGE_BYTES - head.size() - 7, 'x') + ".hvault";
    ASSERT_EQ(head.size() + long_path.size(), MAX_MESSAGE_BYTES);

    // Each forward is a fresh launch given no handler, as a launch that only hands over needs
    // none.
    const auto forward = [&](const std::string& message) {
        SingleInstance launch(path_);
        return launch.start(message, nullptr);
    };
    // Refused, with its reason, rather than left to run beside the first.
    SingleInstance too_long(path_);
    // One byte over the bound is refused on the launching side, and the expected text puts the
    // bound at 1048576 bytes.
    EXPECT_EQ(too_long.start(head + long_path + "x", nullptr), InstanceRole::Refused);
    EXPECT_EQ(too_long.refusal(),
              "cannot hand this launch to the running instance: its working directory and "
              "arguments come to 1048577 bytes, more than the 1048576 it takes");
    // The marker goes after the refused launch and is waited for, so an oversized launch reaching
    // the listener would show up as an extra recorded launch.
    ASSERT_EQ(forward(build_instance_message("", {"/bin/t", "marker.hvault"})),
              InstanceRole::Forwarded);
    ASSERT_EQ(handed_over(1).size(), 1U);
    // A message of exactly the bound goes through, and the recorded list then holds only the
    // marker and this one.
    ASSERT_EQ(forward(head + long_path), InstanceRole::Forwarded);
    const auto messages = handed_over(2);
    EXPECT_EQ(arguments_of(messages), (std::vector<std::vector<std::string>>{
                                          {"/bin/t", "marker.hvault"},
                                          {"/bin/t", long_path},
                                      }));
}

// A peer that keeps sending is cut off once the bound is passed: it cannot
// make the listener hold what it sends, and later launches still come in.
TEST_F(SingleInstanceSocket, AFloodIsCutOffAtTheBoundWithMemoryKeptSmall) {
    SingleInstance first(path_);
    ASSERT_EQ(first.start("", recorder()), InstanceRole::Listening);
    // Read before the flood, so the later difference is what taking the flood cost.
    const long peak_before = peak_memory_kib();

    const int flood = connect_client();
    // 64 MiB in 64 KiB chunks is 64 times the bound, so sending stops early only if the listener
    // cuts the peer off.
    constexpr std::size_t flood_bytes = std::size_t{64} << 20;
    const std::string chunk(64 * 1024, 'a');
    std::size_t sent = 0;
    while (sent < flood_bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the test process.
        const ssize_t written = ::send(flood, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (written < 0) {
            break;
        }
        sent += static_cast<std::size_t>(written);
    }
    // errno is read straight after the failing send, before close can change it.
    const int failure = errno;
    ::close(flood);
    // Only what the socket buffers take beyond the bound went out.
    EXPECT_LT(sent, MAX_MESSAGE_BYTES + (std::size_t{8} << 20));
    // Either error shows the listener closed the connection, rather than the loop running to its
    // end.
    EXPECT_TRUE(failure == EPIPE || failure == ECONNRESET) << std::strerror(failure);
    // Peak growth under 16 MiB (16 × 1024 KiB) shows the listener did not hold the 64 MiB it was
    // sent.
    EXPECT_LT(peak_memory_kib() - peak_before, 16 * 1024);

    // The listener still serves after the flood, and a single hand-over in all shows the flood
    // itself delivered no launch.
    SingleInstance later(path_);
    ASSERT_EQ(later.start(build_instance_message("", {"/bin/t", "later.hvault"}), nullptr),
              InstanceRole::Forwarded);
    const auto message = wait_for_message();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->arguments, (std::vector<std::string>{"/bin/t", "later.hvault"}));
    EXPECT_EQ(handed_over(1).size(), 1U);
}

// A listener that takes each connection and closes it unread, as an
// instance does that drops a launch; with `then_end` it ends after the first,
// removing its socket file, as an instance that is quitting.
class DroppingListener {
  public:
    // Binds and listens on the path directly, so it takes the socket as a running instance would.
    // The accepting thread is running before the constructor returns.
    DroppingListener(const std::string& path, bool then_end) : then_end_(then_end) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        thread_ = std::thread([this, path] {
            while (true) {
                const int connection = ::accept(fd_, nullptr, nullptr);
                if (connection < 0) {
                    return;
                }
                // Atomic because the test thread reads the count through accepted() while this
                // thread may still be counting.
                ++accepted_;
                if (then_end_) {
                    // Gone before the launch sees its connection end.
                    ::unlink(path.c_str());
                    ::close(fd_);
                    // Marks the descriptor closed so the destructor does not close it a second
                    // time.
                    fd_ = -1;
                }
                ::close(connection);
                if (then_end_) {
                    return;
                }
            }
        });
    }
    // Without then_end the thread sits in accept, and shutdown makes accept fail so the loop
    // returns. With then_end the thread returns by itself after its first connection, and join
    // waits for that.
    ~DroppingListener() {
        if (!then_end_) {
            ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
        }
        thread_.join();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int accepted() const { return accepted_; }

  private:
    bool then_end_;
    int fd_ = -1;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// More than the socket buffers hold, so that the sender sees the drop.
const std::string unbuffered_message = build_instance_message(
    "/d", {"/bin/t", std::string(MAX_MESSAGE_BYTES - 1024, 'x') + ".hvault"});

// Each dropped connection shows as a broken pipe while the large message is still being written.
// The count of 3 pins how many connections claim_instance makes before it refuses.
TEST_F(SingleInstanceSocket, ALaunchThatIsDroppedIsRefusedAfterAFewTries) {
    DroppingListener dropping(path_, false);
    const InstanceClaim claim = claim_instance(path_, unbuffered_message);
    EXPECT_EQ(claim.role, InstanceRole::Refused);
    EXPECT_EQ(claim.refusal,
              "cannot hand this launch to the running instance: it closed the connection (Broken "
              "pipe)");
    EXPECT_EQ(dropping.accepted(), 3);
}

// After its one dropped connection the ending listener has removed its socket file. The launch
// then takes the path itself and hands back the bound listener in claim.listener.
TEST_F(SingleInstanceSocket, ALaunchThatMeetsAnEndingInstanceBecomesTheNext) {
    DroppingListener ending(path_, true);
    const InstanceClaim claim = claim_instance(path_, unbuffered_message);
    ASSERT_EQ(claim.role, InstanceRole::Listening);
    EXPECT_EQ(ending.accepted(), 1);
    SingleInstance next(path_);
    // adopt takes over the listener that claim_instance created, and serve starts handling
    // hand-overs with the recorder, so a later launch can forward to it.
    next.adopt(claim.listener);
    ASSERT_TRUE(next.serve(recorder()));
    SingleInstance later(path_);
    EXPECT_EQ(later.start(build_instance_message("", {"/bin/t", "later.hvault"}), nullptr),
              InstanceRole::Forwarded);
    const auto message = wait_for_message();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->arguments, (std::vector<std::string>{"/bin/t", "later.hvault"}));
}

TEST_F(SingleInstanceSocket, FirstListensOwnerOnlySecondIsForwarded) {
    SingleInstance first(path_);
    ASSERT_EQ(first.start("", recorder()), InstanceRole::Listening);
    // Masking with perms::all keeps only the nine permission bits, so the check demands exactly
    // owner read and write, 0600.
    const auto permissions = std::filesystem::status(path_).permissions();
    EXPECT_EQ(permissions & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    SingleInstance second(path_);
    EXPECT_EQ(second.start(build_instance_message("/cwd", {"/bin/t", "v.hvault"}), nullptr),
              InstanceRole::Forwarded);
    const auto message = wait_for_message();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->working_directory, "/cwd");
    EXPECT_EQ(message->arguments, (std::vector<std::string>{"/bin/t", "v.hvault"}));
}

TEST_F(SingleInstanceSocket, ASilentClientHoldsUpNoLaterLaunchAndIsDroppedAtItsDeadline) {
    SingleInstance first(path_);
    ASSERT_EQ(first.start("", recorder()), InstanceRole::Listening);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A client that connects and never writes must not delay other launches, so the second launch
    // has to arrive within half the connection deadline.
    const auto started = std::chrono::steady_clock::now();
    SingleInstance second(path_);
    EXPECT_EQ(second.start(build_instance_message("/cwd", {"/bin/t", "late.hvault"}), nullptr),
              InstanceRole::Forwarded);
    const auto message = wait_for_message();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->arguments, (std::vector<std::string>{"/bin/t", "late.hvault"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, CONNECTION_DEADLINE / 2);

    // The listener closes the silent connection: the client reads the end.
    pollfd end{silent, POLLIN, 0};
    // poll's timeout is in milliseconds, so this waits the deadline plus two seconds of slack. A
    // ready descriptor whose read returns 0 means the listener ended the connection.
    ASSERT_EQ(::poll(&end, 1, static_cast<int>(CONNECTION_DEADLINE.count()) + 2000), 1);
    char byte;
    EXPECT_EQ(::read(silent, &byte, 1), 0);
    ::close(silent);
}

TEST_F(SingleInstanceSocket, StaleSocketIsRemovedAndTheNextLaunchListens) {
    // A socket file with nobody behind it, as a crashed instance leaves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    // Binding creates the socket file. Closing without listen or unlink leaves the file with
    // nothing accepting on it, so a connect to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path_));

    // revived has to clear the stale file before it can listen, and third proves it did by
    // forwarding to it.
    SingleInstance revived(path_);
    ASSERT_EQ(revived.start("", recorder()), InstanceRole::Listening);
    SingleInstance third(path_);
    EXPECT_EQ(third.start(build_instance_message("", {"t"}), nullptr), InstanceRole::Forwarded);
    EXPECT_TRUE(wait_for_message());
}

TEST_F(SingleInstanceSocket, StopsListeningAndRemovesTheSocketWhenDestroyed) {
    {
        // Leaving the scope destroys the instance, whose destructor must stop listening and remove
        // the file.
        SingleInstance first(path_);
        ASSERT_EQ(first.start("", recorder()), InstanceRole::Listening);
    }
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SingleInstanceSocket, ASocketFileOfAnotherUserIsLeftAlone) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    // A regular file owned by uid and gid 65534 sits at the socket path. The instance must run
    // Alone and leave the file as it is.
    std::ofstream(path_) << "not ours";
    ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
    SingleInstance instance(path_);
    EXPECT_EQ(instance.start(build_instance_message("", {"t"}), recorder()), InstanceRole::Alone);
    EXPECT_TRUE(std::filesystem::exists(path_));  // neither removed nor replaced
}

TEST_F(SingleInstanceSocket, AnotherUserCannotHandALaunchOver) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to run a launch as another user";
    }
    SingleInstance first(path_);
    ASSERT_EQ(first.start("", recorder()), InstanceRole::Listening);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, since once setuid has given up root the group
        // could no longer be changed. Exit code 100 marks a failed drop, and otherwise the child
        // reports its InstanceRole as its exit status. _exit skips the exit handlers and stdio
        // flushing inherited from the test process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        SingleInstance other(path_);
        ::_exit(static_cast<int>(other.start(build_instance_message("", {"t", "x.hvault"}), {})));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Alone rather than Forwarded shows the other user's launch was not handed over.
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(InstanceRole::Alone));
    // The pause gives any hand-over that did get through time to reach the recorder before
    // received_ is checked under the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::lock_guard guard(lock_);
    EXPECT_FALSE(received_);
}

TEST_F(SingleInstanceSocket, APathTooLongForASocketStartsAlone) {
    // The path runs past 200 characters, more than sockaddr_un's sun_path holds, so the instance
    // can only run Alone.
    SingleInstance instance("/tmp/" + std::string(200, 'x') + "_si.sock");
    EXPECT_EQ(instance.start("", recorder()), InstanceRole::Alone);
}

}  // namespace
}  // namespace tolvenar::platform
