// The hand-off's diagnostic lines on standard output. A path or URL comes
// from outside the program and is written escaped (printable_text), so that
// every line printed is exactly one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvenar::shell {

[[nodiscard]] std::string launch_argument_line(std::string_view argument);
[[nodiscard]] std::string opened_event_line(std::size_t url_count);
[[nodiscard]] std::string opened_url_line(std::string_view url);
[[nodiscard]] std::string second_instance_line(std::string_view argument);
[[nodiscard]] std::string handing_over_line(std::string_view path);

}  // namespace tolvenar::shell
