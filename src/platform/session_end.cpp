#include "platform/session_end.hpp"

namespace tolvenar::platform {

SessionEnd::Step SessionEnd::on_signal(std::size_t guarding_pages) {
    // A second signal means "now", whatever is still being written.
    if (asked_ || guarding_pages == 0) {
        pending_ = 0;
        return Step::End;
    }
    asked_ = true;
    pending_ = guarding_pages;
    return Step::AskPages;
}

bool SessionEnd::on_page_answer() {
    if (pending_ == 0) {
        return false;  // nobody asked: a stray answer ends nothing
    }
    --pending_;
    return pending_ == 0;
}

bool SessionEnd::on_time_limit() {
    const bool was_waiting = pending_ > 0;
    pending_ = 0;
    return was_waiting;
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
        return std::string(
            "Ending without saving: the space file was changed by another program, and the "
            "unsaved notes were not written over it.");
    }
    std::string line = "Ending without saving: the unsaved notes could not be saved";
    // One line, whatever the reason holds.
    for (char& character : reason) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7f) {
            character = ' ';
        }
    }
    return reason.empty() ? line + "." : line + ": " + reason;
}

}  // namespace tolvenar::platform
