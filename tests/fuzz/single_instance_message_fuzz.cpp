// The bytes a second launch sends over the single-instance socket, read by the
// running instance: never a crash, and the split must give back the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/single_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto message = tolvenar::platform::parse_instance_message(bytes);

    fuzz::expect(message.has_value() == fuzz::is_utf8(bytes),
                 "a message is read exactly when it is UTF-8", bytes);
    if (!message) {
        return 0;
    }
    if (bytes.find(std::string_view("\0\0", 2)) == std::string_view::npos) {
        // No separator: both parts empty (an empty rest is one empty argument,
        // or none; neither names a vault file).
        fuzz::expect(message->working_directory.empty(), "no separator gives no directory", bytes);
        fuzz::expect(message->arguments.empty() ||
                         (message->arguments.size() == 1 && message->arguments[0].empty()),
                     "no separator gives no argument", bytes);
        return 0;
    }
    fuzz::expect(message->working_directory.find(std::string_view("\0\0", 2)) == std::string::npos,
                 "the directory ends at the first pair of zero bytes", bytes);
    for (const auto& argument : message->arguments) {
        fuzz::expect(argument.find('\0') == std::string::npos, "an argument holds no zero byte");
    }
    const auto rebuilt =
        tolvenar::platform::build_instance_message(message->working_directory, message->arguments);
    fuzz::expect(rebuilt == bytes, "joining the parts again gives the message", bytes);
    return 0;
}
