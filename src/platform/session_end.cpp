#include "platform/session_end.hpp"

#include "common/printable_text.hpp"
#include "vault/commands.hpp"

namespace tolvenar::platform {

namespace {

constexpr std::string_view KEPT_TEXT =
    "Ending without saving: the space file was changed by another program, and the unsaved "
    "notes were not written over it.";
constexpr std::string_view FAILED_TEXT =
    "Ending without saving: the unsaved notes could not be saved";

std::string failed_line(const std::string& reason) {
    const std::string line(FAILED_TEXT);
    return reason.empty() ? line + "." : line + ": " + printable_text(reason);
}

std::string limit_text() {
    return std::to_string(SessionEnd::SAVE_LIMIT.count()) + " seconds";
}

}  // namespace

SessionEnd::Step SessionEnd::on_signal(Signal signal, Clock::time_point now,
                                       std::size_t guarding_pages) {
    if (asked_) {
        // A desktop's shutdown and a terminal's hang-up deliver more than one
        // signal for the same end; those are no reason to give up the save.
        const bool same_end =
            now - asked_at_ < TOGETHER &&
            (signal == Signal::HangUp || (signal == Signal::Terminate && only_hang_ups_));
        if (signal != Signal::HangUp) {
            only_hang_ups_ = false;
        }
        if (same_end) {
            return {Action::Wait, std::nullopt};
        }
        // A second signal means "now", whatever is still being written.
        return waiting() ? end_unanswered(true) : Step{Action::End, std::nullopt};
    }
    if (guarding_pages == 0) {
        return {Action::End, std::nullopt};
    }
    asked_ = true;
    only_hang_ups_ = signal == Signal::HangUp;
    pending_ = guarding_pages;
    asked_at_ = now;
    deadline_ = now + SAVE_LIMIT;
    return {Action::AskPages, std::nullopt};
}

SessionEnd::Step SessionEnd::on_page_answer(const nlohmann::json& answer) {
    if (pending_ == 0) {
        return {Action::Wait, std::nullopt};  // nobody asked: a stray answer ends nothing
    }
    --pending_;
    return {pending_ == 0 ? Action::End : Action::Wait, session_end_report(answer)};
}

void SessionEnd::on_write(bool succeeded, std::string_view failure) {
    if (!waiting()) {
        return;
    }
    if (succeeded) {
        written_ = Written::Saved;
        failure_.clear();
    } else if (failure == vault::commands::file_changed_text) {
        written_ = Written::Kept;
    } else {
        written_ = Written::Failed;
        failure_ = std::string(failure);
    }
}

void SessionEnd::on_busy(Clock::duration took) {
    // The bound is on the pages; a long write of a large space is not a page
    // that hangs.
    if (waiting()) {
        deadline_ += took;
    }
}

SessionEnd::Step SessionEnd::on_time_limit(Clock::time_point now) {
    if (!waiting()) {
        return {Action::Wait, std::nullopt};
    }
    if (now < deadline_) {
        return {Action::Wait, std::nullopt};
    }
    return end_unanswered(false);
}

// The end comes before every page has answered: what the writes served
// since the signal say is all there is to tell.
SessionEnd::Step SessionEnd::end_unanswered(bool interrupted) {
    pending_ = 0;
    switch (written_) {
        case Written::Saved:
            return {Action::End, (interrupted ? std::string("Ending at a second signal")
                                              : "Ending after " + limit_text() +
                                                    " without the window's answer") +
                                     ", after the unsaved notes were saved."};
        case Written::Kept:
            return {Action::End, std::string(KEPT_TEXT)};
        case Written::Failed:
            return {Action::End, failed_line(failure_)};
        case Written::Nothing:
            break;
    }
    if (interrupted) {
        return {Action::End,
                "Ending without saving: a second signal arrived before the unsaved notes were "
                "saved."};
    }
    return {Action::End, std::string(FAILED_TEXT) + " within " + limit_text() + "."};
}

std::optional<std::string> session_end_report(const nlohmann::json& answer) {
    std::string outcome;
    std::string reason;
    if (answer.is_object()) {
        if (const auto found = answer.find("outcome");
            found != answer.end() && found->is_string()) {
            outcome = found->get<std::string>();
        }
        if (const auto found = answer.find("reason"); found != answer.end() && found->is_string()) {
            reason = found->get<std::string>();
        }
    }
    if (outcome == "saved" || outcome == "nothing") {
        return std::nullopt;
    }
    if (outcome == "kept") {
        return std::string(KEPT_TEXT);
    }
    return failed_line(reason);
}

}  // namespace tolvenar::platform
