// Ending the process on a signal (log-out, shutdown, a closed terminal,
// Ctrl+C: SIGTERM, SIGHUP, SIGINT). Pages that guard the close (an unlocked
// space) are told with SESSION_END_EVENT and write their unsaved notes without
// a question; each answers with SESSION_END_ANSWER_EVENT. The process ends
// once every asked page has answered, when the pages have had SAVE_LIMIT, or
// at once on a second signal. Without a guarding page it ends at once.
//
// One end of a session often delivers more than one signal: a desktop's
// shutdown sends SIGTERM and a SIGHUP right after, a terminal's hang-up can
// come twice (from the shell, then from the kernel). A SIGHUP within
// TOGETHER of the signal that began the end, and a SIGTERM after nothing but
// SIGHUPs, belong to that end. Any other signal is a second one.
//
// An answer is {"outcome": "saved" | "nothing" | "kept" | "failed",
// "reason": text}: "kept" means the file was changed by another program and
// nothing was written over it. The space's writes served meanwhile are
// recorded too, so an end that comes before a page's answer still says what
// was written; the time the main thread spends serving the pages (a large
// space takes seconds to write) is the native side's, not the pages'.
// Whatever was not saved is said on standard error, since nobody is left to
// see the window.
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
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds SAVE_LIMIT{10};
    static constexpr std::chrono::milliseconds TOGETHER{500};

    enum class Signal { Terminate, Interrupt, HangUp };

    enum class Action {
        End,       // end the process now
        AskPages,  // send SESSION_END_EVENT to the guarding pages, start the bound
        Wait,      // keep waiting for the pages
    };
    // What to do, and the line for standard error, if any.
    struct Step {
        Action action;
        std::optional<std::string> line;
    };

    // A signal, with the number of pages that guard the close now.
    Step on_signal(Signal signal, Clock::time_point now, std::size_t guarding_pages);
    // One asked page's answer.
    Step on_page_answer(const nlohmann::json& answer);
    // The answer of a write of the space served while waiting.
    void on_write(bool succeeded, std::string_view failure);
    // The main thread served the pages' messages for this long while
    // waiting: time that the bound does not count against them.
    void on_busy(Clock::duration took);
    // When the bound falls due; later by the time spent writing.
    Clock::time_point deadline() const { return deadline_; }
    // The bound's timer has fired: End once the deadline has passed, Wait
    // while writes have moved it on (ask again at deadline()).
    Step on_time_limit(Clock::time_point now);
    bool waiting() const { return pending_ > 0; }

  private:
    enum class Written { Nothing, Saved, Kept, Failed };

    Step end_unanswered(bool interrupted);

    bool asked_ = false;
    bool only_hang_ups_ = true;
    std::size_t pending_ = 0;
    Clock::time_point asked_at_{};
    Clock::time_point deadline_{};
    Written written_ = Written::Nothing;
    std::string failure_;
};

// The line for standard error about one page's answer, or none when
// everything was written (or there was nothing to write).
std::optional<std::string> session_end_report(const nlohmann::json& answer);

}  // namespace tolvenar::platform
