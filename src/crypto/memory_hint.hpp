// A hint for large buffers: back them with huge pages where the system
// allows, so the first touch of many megabytes costs a few faults instead of
// thousands. Call it on memory not yet written; it never fails.
#pragma once

#include <cstddef>

namespace tolvenar::crypto {

void advise_large_buffer(void* data, std::size_t size);

}  // namespace tolvenar::crypto
