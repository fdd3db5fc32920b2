/*
 * Tracks one window's close guard as a small state machine. on_close_request decides each close,
 * the page's answers move it between Idle, Asked and Handling, and approved_ stays set once the
 * page says "close".
 */
#include "platform/close_guard.hpp"

namespace tolvenar::platform {

void CloseGuard::set_guarded(bool guarded) {
    guarded_ = guarded;
    if (!guarded) {
        state_ = State::Idle;
    }
}

CloseGuard::Step CloseGuard::on_close_request(Clock::time_point now) {
    if (approved_ || !guarded_) {
        return Step::Close;
    }
    switch (state_) {
        case State::Idle:
            state_ = State::Asked;
            asked_at_ = now;
            return Step::AskPage;
        case State::Asked:
            // The page never took up the last request: it hangs or is gone.
            return now - asked_at_ >= UNANSWERED_LIMIT ? Step::Close : Step::Wait;
        case State::Handling:
            return Step::Wait;
    }
    return Step::Close;
}

bool CloseGuard::on_page_answer(std::string_view answer) {
    if (answer == "asking") {
        // A late "asking" after "stay" or a fresh state changes nothing.
        if (state_ == State::Asked) {
            state_ = State::Handling;
        }
    } else if (answer == "stay") {
        state_ = State::Idle;
    } else if (answer == "close") {
        approved_ = true;
        state_ = State::Idle;
        return true;
    }
    return false;
}

void CloseGuard::on_page_gone() {
    guarded_ = false;
    state_ = State::Idle;
}

}  // namespace tolvenar::platform
