// Hand-off of opened vault paths to the interface: launch arguments, the
// desktop's open-documents requests and second launches all end up in the
// pending-path queue, which the interface drains once its page listens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/platform.hpp"

namespace tolvenar::shell {

inline constexpr std::string_view FILE_OPENED_EVENT = "hvault-file-opened";
inline constexpr std::string_view MAIN_WINDOW = "main";

// The setup step: queues every launch argument after the program path that
// is a vault path, in order, printing a line for each. Broadcasts nothing and
// never fails. Arguments that are not UTF-8 text are skipped.
Status collect_launch_paths(const std::vector<std::string>& launch_arguments);

// Acts on open-documents events only: hands over the first URL whose path
// is a vault path and ignores the rest of that event.
void handle_run_event(platform::Platform& app, const platform::RunEvent& event);

// The single-instance callback (background thread): hands over the first
// vault path among the arguments, program path included, then brings the
// window "main" forward (out of the minimised state, with the focus). A
// launch without a vault path only brings the window forward: nothing is
// printed, queued or broadcast. The working directory is not used.
void handle_second_instance(platform::Platform& app, const std::vector<std::string>& arguments,
                            const std::string& working_directory);

// Queues the path, then broadcasts it to every page that already listens.
void handle_opened_file(platform::Platform& app, const std::string& path);

}  // namespace tolvenar::shell
