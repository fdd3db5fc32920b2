// A launch's first step, before the toolkit or the web engine is loaded: hand
// the launch to the running instance, or claim the single-instance socket and
// start the window program in this process's place. A launch that only
// forwards a path so stays a small process, however many start at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tolvenar::shell {

inline constexpr int LAUNCH_FAILURE_STATUS = 101;

// Replaces this process with the window program, given the launch arguments
// (program path first) as they came; answers only when that failed, with why.
using StartWindowProgram = std::function<std::string(const std::vector<std::string>& arguments)>;

struct Launch {
    std::vector<std::string> arguments;  // program path first
    std::string socket_path;
    StartWindowProgram start_window_program;
};

// 0 when a running instance took the launch; 101 after a line on standard
// error when it cannot take it or the window program cannot be started.
// Otherwise the window program has taken over and this does not return.
int launch(const Launch& request);

// The window program for the launcher at `self`: at `installed` (relative to
// the launcher's folder) when present, else beside the launcher, as in the
// build tree.
Result<std::string> window_program_beside(const std::string& self, const std::string& installed);

// execv of the program with the arguments; answers the failure's text.
std::string exec_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tolvenar::shell
