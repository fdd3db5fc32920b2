// The process entry: the application on the desktop platform.
#pragma once

#include <string>
#include <vector>

namespace tolvenar {

// Keeps the process's launch arguments (program path first) for run; the C
// entry point calls it before main.
void keep_launch_arguments(int argc, char** argv);

// Assembles and runs the application; returns only when the event loop ends,
// with the process's exit status.
int run();

// The process entry point: calls run and returns what it returns.
int main();

}  // namespace tolvenar
