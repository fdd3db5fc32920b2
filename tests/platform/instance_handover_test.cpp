#include "platform/instance_handover.hpp"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tolvenar::platform {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A local stream socket that listens, close-on-exec as the claimed one is.
int listening_socket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;  // autobind: an abstract name of the kernel's choosing
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

TEST(InstanceHandover, OnlyThisProcessAndAListeningLocalStreamSocketCount) {
    const Descriptor listener(listening_socket());
    const Descriptor unconnected(::socket(AF_UNIX, SOCK_STREAM, 0));
    const Descriptor datagram(::socket(AF_UNIX, SOCK_DGRAM, 0));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const Descriptor pipe_read(pipe_ends[0]), pipe_write(pipe_ends[1]);
    const pid_t self = ::getpid();
    const std::string pid = std::to_string(self);
    const auto fd = [&](const Descriptor& descriptor) {
        return pid + ":" + std::to_string(descriptor.get());
    };

    using Kind = HandedInstance::Kind;
    const struct {
        std::string text;
        Kind kind;
    } cases[] = {
        {fd(listener), Kind::Listening},
        {pid + ":alone", Kind::Alone},
        // Inherited from a process that exec'd something else in between.
        {std::to_string(self + 1) + ":" + std::to_string(listener.get()), Kind::None},
        {std::to_string(self + 1) + ":alone", Kind::None},
        {fd(unconnected), Kind::None},
        {fd(datagram), Kind::None},
        {fd(pipe_read), Kind::None},
        {pid + ":9999", Kind::None},  // not open
        {pid + ":-1", Kind::None},
        {pid + ":", Kind::None},
        {pid + ":3x", Kind::None},
        {pid, Kind::None},
        {":alone", Kind::None},
        {"", Kind::None},
    };
    for (const auto& test : cases) {
        const HandedInstance handed = parse_handover(test.text, self);
        EXPECT_EQ(handed.kind, test.kind) << test.text;
        if (test.kind == Kind::Listening) {
            EXPECT_EQ(handed.listener, listener.get());
        }
    }
}

// The launch's side and the window program's side, in one process as across
// exec: the socket stays open across exec only until it is taken, and the
// variable is gone once read.
TEST(InstanceHandover, OfferedThenTakenOnce) {
    const Descriptor listener(listening_socket());
    ASSERT_TRUE(offer_handover(listener.get()));
    EXPECT_EQ(::fcntl(listener.get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(std::string(std::getenv(HANDOVER_VARIABLE)),
              std::to_string(::getpid()) + ":" + std::to_string(listener.get()));

    const HandedInstance handed = take_handover();
    EXPECT_EQ(handed.kind, HandedInstance::Kind::Listening);
    EXPECT_EQ(handed.listener, listener.get());
    EXPECT_NE(::fcntl(listener.get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(std::getenv(HANDOVER_VARIABLE), nullptr);
    EXPECT_EQ(take_handover().kind, HandedInstance::Kind::None);

    ASSERT_TRUE(offer_handover(std::nullopt));
    EXPECT_EQ(take_handover().kind, HandedInstance::Kind::Alone);
}

}  // namespace
}  // namespace tolvenar::platform
