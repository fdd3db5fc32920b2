/*
 * Passes instance state across an exec through an environment variable holding "pid:fd" or
 * "pid:alone". offer_handover clears close-on-exec on the listening socket so it survives exec,
 * then writes the variable. take_handover, in the new image, reads the variable, removes it and
 * restores close-on-exec. The pid check works because exec keeps the process id, so a child with a
 * different pid that inherits the variable ignores it.
 */
#include "platform/instance_handover.hpp"

#include <charconv>
#include <cstdlib>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvenar::platform {

namespace {

constexpr std::string_view ALONE = "alone";

// Accepts only whole, non-empty decimal text that fits Number, so "12a", "" and out-of-range text
// all give nullopt.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Returns -1 on failure; none of the values it is compared with equals -1, so a failed query makes
// the check false.
int socket_option(int fd, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &length) != 0) {
        return -1;
    }
    return value;
}

// The descriptor must be an AF_UNIX stream socket already in listening state; anything else that
// is handed over is refused.
bool is_listening_local_stream(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
           socket_option(fd, SO_DOMAIN) == AF_UNIX && socket_option(fd, SO_TYPE) == SOCK_STREAM &&
           socket_option(fd, SO_ACCEPTCONN) == 1;
}

}  // namespace

std::string handover_text(pid_t pid, std::optional<int> listener) {
    return std::to_string(pid) + ":" + (listener ? std::to_string(*listener) : std::string(ALONE));
}

HandedInstance parse_handover(std::string_view text, pid_t pid) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || parse_number<pid_t>(text.substr(0, colon)) != pid) {
        return {};
    }
    const std::string_view rest = text.substr(colon + 1);
    if (rest == ALONE) {
        return {HandedInstance::Kind::Alone, -1};
    }
    const std::optional<int> fd = parse_number<int>(rest);
    // A negative fd, or one that is not a listening local socket, yields the default-constructed
    // result, just as malformed text does.
    if (!fd || *fd < 0 || !is_listening_local_stream(*fd)) {
        return {};
    }
    return {HandedInstance::Kind::Listening, *fd};
}

bool offer_handover(std::optional<int> listener) {
    if (listener) {
        const int flags = ::fcntl(*listener, F_GETFD);
        if (flags < 0 || ::fcntl(*listener, F_SETFD, flags & ~FD_CLOEXEC) != 0) {
            return false;
        }
    }
    return ::setenv(HANDOVER_VARIABLE, handover_text(::getpid(), listener).c_str(), 1) == 0;
}

HandedInstance take_handover() {
    const char* text = std::getenv(HANDOVER_VARIABLE);
    if (text == nullptr) {
        return {};
    }
    // The variable is removed whether or not parsing succeeded, so a later exec does not see it
    // again.
    const HandedInstance handed = parse_handover(text, ::getpid());
    ::unsetenv(HANDOVER_VARIABLE);
    // Sets FD_CLOEXEC as the only descriptor flag, so the listener is not passed on to programs
    // executed later.
    if (handed.kind == HandedInstance::Kind::Listening) {
        ::fcntl(handed.listener, F_SETFD, FD_CLOEXEC);
    }
    return handed;
}

}  // namespace tolvenar::platform
