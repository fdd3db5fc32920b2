// Ending the process on a signal (log-out, shutdown, a closed terminal:
// SIGTERM, SIGHUP, SIGINT). Pages that guard the close (an unlocked space)
// are told with SESSION_END_EVENT and write their unsaved notes without a
// question; each answers with SESSION_END_ANSWER_EVENT. The process ends once
// every asked page has answered, when SAVE_LIMIT has passed, or at once on a
// second signal. Without a guarding page it ends at once.
//
// An answer is {"outcome": "saved" | "nothing" | "kept" | "failed",
// "reason": text}: "kept" means the file was changed by another program and
// nothing was written over it. Whatever was not saved is said on standard
// error, since nobody is left to see the window.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvenar::platform {

inline constexpr std::string_view SESSION_END_EVENT = "tolvenar:session-end";
inline constexpr std::string_view SESSION_END_ANSWER_EVENT = "tolvenar:session-end-answer";

class SessionEnd {
  public:
    static constexpr std::chrono::seconds SAVE_LIMIT{10};

    enum class Step {
        End,       // end the process now
        AskPages,  // send SESSION_END_EVENT to the guarding pages, start the bound
    };

    // A signal, with the number of pages that guard the close now.
    Step on_signal(std::size_t guarding_pages);
    // One asked page's answer; true when the process may end now.
    bool on_page_answer();
    // The bound has passed; true when the process was still waiting.
    bool on_time_limit();
    bool waiting() const { return pending_ > 0; }

  private:
    bool asked_ = false;
    std::size_t pending_ = 0;
};

// The line for standard error about one page's answer, or none when
// everything was written (or there was nothing to write).
std::optional<std::string> session_end_report(const nlohmann::json& answer);

// The lines for an end that did not wait for every page.
inline constexpr std::string_view SESSION_END_TIMED_OUT_TEXT =
    "Ending without saving: the unsaved notes could not be saved within 10 seconds.";
inline constexpr std::string_view SESSION_END_INTERRUPTED_TEXT =
    "Ending without saving: a second signal arrived before the unsaved notes were saved.";

}  // namespace tolvenar::platform
