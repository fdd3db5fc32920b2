// One diagnostic line on standard output or standard error, written whole and
// flushed at once: stdio locks the stream for each call, so the line never
// interleaves with another thread's output, and it is out before the process
// may end.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tolvenar {

inline void print_line(std::FILE* stream, std::string_view line) {
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

}  // namespace tolvenar
