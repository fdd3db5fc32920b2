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
};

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

    // Tries to reach a running instance and forward the message; otherwise
    // removes a stale socket and listens, calling the handler on a background
    // thread for every later launch. Every failure is silent. Only peers of
    // this user are spoken to or heard.
    InstanceRole start(const std::string& message, Handler handler);

  private:
    void accept_loop();

    std::string path_;
    Handler handler_;
    int listen_fd_ = -1;
    int wake_fd_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace tolvenar::platform
