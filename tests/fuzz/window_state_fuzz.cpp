// The window-state file as it may be found on disk (damaged, hand-edited,
// written by another version): never a crash; what is read survives being
// written and read again; reading the file gives what parsing its text gives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "platform/window_state.hpp"

namespace {

// The directory is made once per process. mkdtemp fills in the X's in place. The atexit callback
// cannot capture, so it removes the directory through the static copy made.
std::string scratch_directory() {
    static const std::string directory = [] {
        std::string pattern = "/tmp/tolvenar-window-state-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            fuzz::wrong("cannot make a scratch directory");
        }
        static std::string made;
        made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern;
    }();
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace platform = tolvenar::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto states = platform::parse_window_states(text);

    // With exceptions off, a parse error gives a discarded value instead of throwing.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    // Only one direction is checked: a JSON object may still give no states.
    if (document.is_discarded() || !document.is_object()) {
        fuzz::expect(!states.has_value(), "a text that is no JSON object gives nothing", text);
    }
    if (states) {
        const std::string written = platform::serialise_window_states(*states);
        const auto again = platform::parse_window_states(written);
        fuzz::expect(again.has_value() && *again == *states,
                     "a record read, written and read again stays the same", written);
    }

    const std::string directory = scratch_directory();
    {
        // The same file is truncated and rewritten for each input, so nothing from an earlier
        // input remains.
        std::ofstream file(directory + "/" + std::string(platform::WINDOW_STATE_FILE_NAME),
                           std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const auto loaded = platform::load_window_states(directory);
    // Both must agree on whether anything was read, and on the states when something was.
    fuzz::expect(loaded.has_value() == states.has_value() && (!loaded || *loaded == *states),
                 "reading the file gives what parsing its text gives", text);
    return 0;
}
