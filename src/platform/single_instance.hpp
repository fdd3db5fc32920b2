// One running instance per user: a second launch hands its working directory
// and arguments to the first over a local stream socket and ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolvenar::platform {

// "/tmp/" + identifier with "-" and "." written "_" + "_si.sock".
std::string single_instance_socket_path(std::string_view identifier);

// Working directory, two zero bytes, then the arguments joined by one zero
// byte each, with no terminator.
std::string build_instance_message(std::string_view working_directory,
                                   const std::vector<std::string>& arguments);

struct InstanceMessage {
    std::string working_directory;
    std::vector<std::string> arguments;
};

// Splits at the first pair of zero bytes (none: both parts empty), then the
// rest at every zero byte. Empty when the bytes are not UTF-8.
std::optional<InstanceMessage> parse_instance_message(std::string_view bytes);

// The working directory of this process as UTF-8 text; empty when it cannot
// be read or is not UTF-8.
std::string current_directory_text();

// A launch writes its message at once; a connection still open after this is
// dropped. At most this many are read at a time; later ones wait their turn.
inline constexpr std::chrono::milliseconds CONNECTION_DEADLINE{3000};
inline constexpr std::size_t MAX_OPEN_CONNECTIONS = 64;
// Far beyond any real launch's directory and arguments: a connection that
// sends more is dropped whole once this much has been read, so what the
// listener holds stays small whatever a peer sends.
inline constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{1} << 20;

enum class InstanceRole {
    Forwarded,  // a running instance took the message: end with status 0
    Listening,  // the first instance; later launches reach the callback
    Alone,      // start normally without listening (any other failure)
    Refused,    // a running instance cannot take this launch: say why and fail
};

// What a launch learns from the socket, before anything else of the program
// starts.
struct InstanceClaim {
    InstanceRole role = InstanceRole::Alone;
    int listener = -1;    // Listening: the bound, listening socket; the caller owns it
    std::string refusal;  // Refused: why, as a line for standard error
};

// Hands the message to a running instance, or, with none running (no socket
// file, or a stale one, which is removed), binds and listens at the path for
// this launch. Every other failure is silent and answers Alone. Only peers of
// this user are spoken to. A running instance is never sent a message past
// MAX_MESSAGE_BYTES, and a launch it does not take is never answered with
// Alone: that would open a second window beside the first. A connection
// that ends before the whole message went out is tried again a few times
// (an instance that is ending lets the launch become the next one) before
// the launch is refused.
InstanceClaim claim_instance(const std::string& socket_path, std::string_view message);

// Owns the listening socket and its accept thread; stops and removes the
// socket file when destroyed.
class SingleInstance {
  public:
    using Handler =
        std::function<void(std::vector<std::string> arguments, std::string working_directory)>;

    explicit SingleInstance(std::string socket_path);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes over a socket claimed at this path, by this process or by the
    // launch that started it; from now on it is closed and its file removed
    // when this is destroyed.
    void adopt(int listener);

    // Calls the handler on a background thread for every later launch that
    // reaches the adopted socket. False (and the socket given up) when there
    // is none or the thread cannot be set up.
    bool serve(Handler handler);

    // claim_instance, then serve when this launch is the first.
    InstanceRole start(const std::string& message, Handler handler);

    // Why the last start answered Refused.
    const std::string& refusal() const { return refusal_; }

  private:
    void accept_loop();
    void give_up();

    std::string path_;
    Handler handler_;
    std::string refusal_;
    int listen_fd_ = -1;
    int wake_fd_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace tolvenar::platform
