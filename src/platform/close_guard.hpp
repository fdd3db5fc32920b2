// Whether closing a window must first ask its page: a page holding unsaved
// notes says so (the event CLOSE_GUARD_EVENT, true or false), and a close
// request then goes to the page as CLOSE_REQUESTED_EVENT instead of closing.
// The page answers with CLOSE_ANSWER_EVENT: "asking" while its question is
// open, "stay" when the window stays, "close" when it may close now.
//
// A page that does not answer cannot keep the window open: a close request
// that arrives while the previous one has gone unanswered for
// UNANSWERED_LIMIT closes at once, and a page that navigates or whose web
// process ends stops guarding.
#pragma once

#include <chrono>
#include <string_view>

namespace tolvenar::platform {

inline constexpr std::string_view CLOSE_GUARD_EVENT = "tolvenar:close-guard";
inline constexpr std::string_view CLOSE_REQUESTED_EVENT = "tolvenar:close-requested";
inline constexpr std::string_view CLOSE_ANSWER_EVENT = "tolvenar:close-answer";

class CloseGuard {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds UNANSWERED_LIMIT{3000};

    enum class Step {
        Close,    // close now
        AskPage,  // send CLOSE_REQUESTED_EVENT and keep the window
        Wait,     // the page is on it; keep the window
    };

    void set_guarded(bool guarded);
    bool guarded() const { return guarded_; }
    Step on_close_request(Clock::time_point now);
    // True when the page's answer lets the window close now.
    bool on_page_answer(std::string_view answer);
    void on_page_gone();

  private:
    enum class State { Idle, Asked, Handling };
    bool guarded_ = false;
    bool approved_ = false;
    State state_ = State::Idle;
    Clock::time_point asked_at_{};
};

}  // namespace tolvenar::platform
