// The single-instance socket across exec: the launch that claimed it starts
// the window program in its place and leaves it the listening socket as an
// inherited descriptor, named in one environment variable together with the
// process that may take it (the same process after exec), so that a value
// inherited by anything else is ignored.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolvenar::platform {

inline constexpr const char* HANDOVER_VARIABLE = "TOLVENAR_INSTANCE_SOCKET";

struct HandedInstance {
    enum class Kind {
        None,       // nothing handed over: the program claims the socket itself
        Alone,      // the launch found no way to listen: start without listening
        Listening,  // `listener` is the claimed socket, listening
    };
    Kind kind = Kind::None;
    int listener = -1;
};

// "PID:FD" for a listening socket, "PID:alone" without one.
std::string handover_text(pid_t pid, std::optional<int> listener);

// Reads a value meant for this pid. None when it is meant for another
// process, is malformed, or names a descriptor that is not a listening local
// stream socket.
HandedInstance parse_handover(std::string_view text, pid_t pid);

// Sets the variable for this process and lets the listener survive exec.
// False when the descriptor cannot be kept open across exec.
bool offer_handover(std::optional<int> listener);

// Reads and removes the variable (nothing started later inherits it) and
// keeps the listener from passing further across exec.
HandedInstance take_handover();

}  // namespace tolvenar::platform
