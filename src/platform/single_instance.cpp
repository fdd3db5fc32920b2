#include "platform/single_instance.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/text.hpp"

namespace tolvenar::platform {

std::string single_instance_socket_path(std::string_view identifier) {
    std::string name(identifier);
    for (char& character : name) {
        if (character == '-' || character == '.') {
            character = '_';
        }
    }
    return "/tmp/" + name + "_si.sock";
}

std::string build_instance_message(std::string_view working_directory,
                                   const std::vector<std::string>& arguments) {
    std::string message(working_directory);
    message.append(2, '\0');
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index > 0) {
            message.push_back('\0');
        }
        message += arguments[index];
    }
    return message;
}

std::optional<InstanceMessage> parse_instance_message(std::string_view bytes) {
    if (!is_utf8(bytes)) {
        return std::nullopt;
    }
    InstanceMessage message;
    // Without the pair both parts are empty, and an empty rest still reads as
    // one empty argument.
    std::string_view rest;
    if (const auto pair = bytes.find(std::string_view("\0\0", 2)); pair != std::string_view::npos) {
        message.working_directory = std::string(bytes.substr(0, pair));
        rest = bytes.substr(pair + 2);
    }
    while (true) {
        const auto zero = rest.find('\0');
        message.arguments.emplace_back(rest.substr(0, zero));
        if (zero == std::string_view::npos) {
            break;
        }
        rest = rest.substr(zero + 1);
    }
    return message;
}

std::string current_directory_text() {
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return is_utf8(buffer) ? buffer : std::string();
}

namespace {

bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The peer on the other end of a connected local socket runs as this user.
bool peer_is_same_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A connection that ends before the whole message went out means the
// instance did not take it: it was ending, or dropped the connection. A few
// more tries let a launch that meets an ending instance become the next.
constexpr int CLAIM_ATTEMPTS = 3;

// Start normally without listening.
InstanceClaim alone() {
    return {};
}

std::string refusal_line(const std::string& reason) {
    return "cannot hand this launch to the running instance: " + reason;
}

// Bound to the path, owner-only, listening; -1 on any failure.
int listen_at(const std::string& path, const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Owner-only from the start; the peer check on accept covers the moment
    // between bind and chmod.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

}  // namespace

InstanceClaim claim_instance(const std::string& socket_path, std::string_view message) {
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) {
        return alone();
    }
    int send_failure = 0;
    for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
        // A file at the path that another user owns is never spoken to or
        // removed: this instance then runs on its own.
        struct stat status {};
        const bool present = ::lstat(socket_path.c_str(), &status) == 0;
        if (present && status.st_uid != ::getuid()) {
            return alone();
        }

        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0) {
            return alone();
        }
        int result;
        do {
            result = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            if (!peer_is_same_user(client)) {
                ::close(client);
                return alone();
            }
            // The instance would drop it once past its bound; better to say
            // so here than to send it for nothing.
            if (message.size() > MAX_MESSAGE_BYTES) {
                ::close(client);
                return {InstanceRole::Refused, -1,
                        refusal_line("its working directory and arguments come to " +
                                     std::to_string(message.size()) + " bytes, more than the " +
                                     std::to_string(MAX_MESSAGE_BYTES) + " it takes")};
            }
            if (write_all(client, message)) {
                ::close(client);
                return {InstanceRole::Forwarded, -1, {}};
            }
            send_failure = errno;
            ::close(client);
            continue;
        }
        const int failure = errno;
        ::close(client);
        if (failure != ENOENT && failure != ECONNREFUSED) {
            return alone();
        }
        if (present) {
            ::unlink(socket_path.c_str());
        }
        const int listener = listen_at(socket_path, address);
        if (listener < 0) {
            return alone();
        }
        return {InstanceRole::Listening, listener, {}};
    }
    return {InstanceRole::Refused, -1,
            refusal_line(std::string("it closed the connection (") + std::strerror(send_failure) +
                         ")")};
}

SingleInstance::SingleInstance(std::string socket_path) : path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const auto ignored = ::write(wake_fd_[1], &wake, 1);
        thread_.join();
    }
    give_up();
    for (int fd : wake_fd_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void SingleInstance::give_up() {
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(path_.c_str());
        listen_fd_ = -1;
    }
}

void SingleInstance::adopt(int listener) {
    give_up();
    listen_fd_ = listener;
}

bool SingleInstance::serve(Handler handler) {
    if (listen_fd_ < 0 || thread_.joinable()) {
        return false;
    }
    if (::pipe2(wake_fd_, O_CLOEXEC) != 0) {
        give_up();
        return false;
    }
    handler_ = std::move(handler);
    thread_ = std::thread([this] { accept_loop(); });
    return true;
}

InstanceRole SingleInstance::start(const std::string& message, Handler handler) {
    InstanceClaim claim = claim_instance(path_, message);
    refusal_ = std::move(claim.refusal);
    if (claim.role != InstanceRole::Listening) {
        return claim.role;
    }
    adopt(claim.listener);
    return serve(std::move(handler)) ? InstanceRole::Listening : InstanceRole::Alone;
}

// Connections are served side by side, each with a deadline, so that one
// client that connects and sends nothing (or dribbles) holds up no later
// launch and is dropped in the end.
void SingleInstance::accept_loop() {
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd;
        std::string bytes;
        Clock::time_point deadline;
    };
    std::vector<Connection> connections;
    std::vector<pollfd> waiting;
    char chunk[4096];
    while (true) {
        waiting.assign(
            {{wake_fd_[0], POLLIN, 0},
             {listen_fd_,
              static_cast<short>(connections.size() < MAX_OPEN_CONNECTIONS ? POLLIN : 0), 0}});
        int timeout = -1;
        const auto now = Clock::now();
        for (const Connection& connection : connections) {
            waiting.push_back({connection.fd, POLLIN, 0});
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now);
            const int milliseconds = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
        }
        if (::poll(waiting.data(), waiting.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (waiting[0].revents != 0) {
            break;
        }
        const auto checked = Clock::now();
        // From the back, so that erasing keeps the earlier indexes.
        for (std::size_t index = connections.size(); index-- > 0;) {
            Connection& connection = connections[index];
            bool finished = false;
            bool dropped = false;
            if (waiting[2 + index].revents != 0) {
                // One byte past the bound is enough to know the message is
                // too long; nothing further is read.
                const std::size_t room = MAX_MESSAGE_BYTES + 1 - connection.bytes.size();
                const ssize_t received = ::read(connection.fd, chunk, std::min(sizeof chunk, room));
                if (received > 0) {
                    connection.bytes.append(chunk, static_cast<std::size_t>(received));
                    dropped = connection.bytes.size() > MAX_MESSAGE_BYTES;
                } else if (received == 0) {
                    finished = true;
                } else if (errno != EINTR && errno != EAGAIN) {
                    dropped = true;
                }
            }
            if (!finished && checked >= connection.deadline) {
                dropped = true;
            }
            if (!finished && !dropped) {
                continue;
            }
            ::close(connection.fd);
            std::string bytes = std::move(connection.bytes);
            connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
            // A connection that sends nothing carries no launch: every launch
            // sends at least the pair and its program path, and one that
            // finds its message too long closes without sending.
            if (finished && !bytes.empty()) {
                if (auto message = parse_instance_message(bytes); message && handler_) {
                    handler_(std::move(message->arguments), std::move(message->working_directory));
                }
            }
        }
        if ((waiting[1].revents & POLLIN) != 0) {
            const int connection =
                ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection >= 0) {
                if (peer_is_same_user(connection)) {
                    connections.push_back({connection, {}, Clock::now() + CONNECTION_DEADLINE});
                } else {
                    ::close(connection);
                }
            }
        }
    }
    for (const Connection& connection : connections) {
        ::close(connection.fd);
    }
}

}  // namespace tolvenar::platform
