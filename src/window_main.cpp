// The window program: the application proper, which the launcher (main.cpp)
// starts in its own place once it has claimed the single-instance socket.
#include <csignal>

#include "shell/run.hpp"

int main(int argc, char** argv) {
    // A save that runs past a file-size limit must fail with its error text,
    // not end the process with the side file still on disk.
    std::signal(SIGXFSZ, SIG_IGN);
    tolvenar::keep_launch_arguments(argc, argv);
    return tolvenar::main();
}
