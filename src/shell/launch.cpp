/*
 * Decides what one launch does: hand its directory and arguments to a running instance, or start
 * the window program and pass it any listening socket this launch claimed. window_program_beside
 * finds the program, and exec_program runs it and returns only when it could not.
 */
#include "shell/launch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/print_line.hpp"
#include "platform/instance_handover.hpp"
#include "platform/single_instance.hpp"

namespace tolvenar::shell {

namespace {

constexpr const char* WINDOW_PROGRAM_NAME = "tolvenar-window";

// "/opt/app/bin/tolvenar" gives "/opt/app/bin"; a bare name gives ".".
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int launch(const Launch& request) {
    const std::string message =
        platform::build_instance_message(platform::current_directory_text(), request.arguments);
    const platform::InstanceClaim claim = platform::claim_instance(request.socket_path, message);
    // Only Listening and Alone go on to start the window program, and Alone starts it with no
    // listener.
    switch (claim.role) {
        case platform::InstanceRole::Forwarded:
            return 0;
        case platform::InstanceRole::Refused:
            print_line(stderr, claim.refusal);
            return LAUNCH_FAILURE_STATUS;
        case platform::InstanceRole::Listening:
        case platform::InstanceRole::Alone:
            break;
    }

    // Owned here until the window program takes it over; should that fail to
    // start, the socket is closed and its file removed on the way out, so
    // the next launch does not meet a stale one.
    platform::SingleInstance claimed(request.socket_path);
    std::optional<int> listener;
    if (claim.role == platform::InstanceRole::Listening) {
        claimed.adopt(claim.listener);
        listener = claim.listener;
    }
    // A false result is reported with errno's text and ends the launch; claimed then closes the
    // socket and removes its file.
    if (!platform::offer_handover(listener)) {
        print_line(stderr, "cannot start the window program: " + std::string(std::strerror(errno)));
        return LAUNCH_FAILURE_STATUS;
    }
    // start_window_program returns only on failure, with a message, so the lines after it run only
    // in that case.
    const std::string failure = request.start_window_program(request.arguments);
    ::unsetenv(platform::HANDOVER_VARIABLE);
    print_line(stderr, "cannot start the window program: " + failure);
    return LAUNCH_FAILURE_STATUS;
}

Result<std::string> window_program_beside(const std::string& self, const std::string& installed) {
    const std::string folder = folder_of(self);
    // The installed name is tried before the default name, and the first executable candidate is
    // returned.
    for (const std::string& candidate :
         {folder + "/" + installed, folder + "/" + WINDOW_PROGRAM_NAME}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return make_error("no " + std::string(WINDOW_PROGRAM_NAME) + " at " + folder + "/" + installed +
                      " or beside " + self);
}

std::string exec_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    // execv needs a null-terminated array of pointers. The strings stay owned by arguments for the
    // call, and the first one becomes the new program's argv[0].
    pointers.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    ::execv(program.c_str(), pointers.data());
    return program + ": " + std::strerror(errno);
}

}  // namespace tolvenar::shell
