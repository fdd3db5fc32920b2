// The program people start. It loads neither the toolkit nor the web engine:
// a launch that a running instance takes ends here, and the first one starts
// the window program (window_main.cpp) in its place.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "common/user_directories.hpp"
#include "platform/single_instance.hpp"
#include "shell/launch.hpp"

#ifndef TOLVENAR_WINDOW_PROGRAM
#error "TOLVENAR_WINDOW_PROGRAM: the installed window program, relative to the launcher's folder"
#endif

namespace {

std::string own_path() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

std::string start_window_program(const std::vector<std::string>& arguments) {
    const std::string self = own_path();
    if (self.empty()) {
        return "cannot find this program's own path in /proc/self/exe";
    }
    const auto program = tolvenar::shell::window_program_beside(self, TOLVENAR_WINDOW_PROGRAM);
    if (!program) {
        return program.error();
    }
    return tolvenar::shell::exec_program(program.value(), arguments);
}

}  // namespace

int main(int argc, char** argv) {
    return tolvenar::shell::launch(tolvenar::shell::Launch{
        std::vector<std::string>(argv, argv + argc),
        tolvenar::platform::single_instance_socket_path(tolvenar::application_identifier),
        start_window_program});
}
