/*
 * Turns SIGTERM, SIGINT and SIGHUP into main-loop callbacks. Each one is fed to a SessionEnd,
 * together with how many windows guard their close, and SessionEnd returns a Step: perhaps a line
 * for standard error, and an action. When the step asks the pages, every guarding window is told
 * SESSION_END_EVENT and a timer is armed for SessionEnd's deadline. The pages' answers, the timer,
 * and the space's writes served meanwhile all go back into SessionEnd, and an End action quits the
 * platform. start installs the sources, and stop (also run by the destructor) removes all of them.
 */
#include "platform/gtk/session_end_signals.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <glib-unix.h>

#include "common/print_line.hpp"
#include "platform/gtk/desktop_platform.hpp"
#include "platform/gtk/web_window.hpp"

namespace tolvenar::platform::gtk {

namespace {

// Calls with this command name count as the space's writes while the end waits for the pages.
constexpr std::string_view SPACE_WRITE_COMMAND = "save_vault";

}  // namespace

SessionEndSignals::~SessionEndSignals() {
    stop();
}

void SessionEndSignals::start() {
    // sources_ has three slots, one for each entry here, filled by the same index.
    const std::pair<int, SessionEnd::Signal> caught[] = {
        {SIGTERM, SessionEnd::Signal::Terminate},
        {SIGINT, SessionEnd::Signal::Interrupt},
        {SIGHUP, SessionEnd::Signal::HangUp},
    };
    for (std::size_t index = 0; index < sources_.size(); ++index) {
        Source& source = sources_[index];
        source = {this, caught[index].second, 0};
        // Each source receives a pointer to its own slot; the pointer stays valid because sources_
        // is a member array and the class can be neither copied nor assigned.
        source.id = g_unix_signal_add(caught[index].first, on_signal, &source);
    }
}

void SessionEndSignals::stop() {
    // Removing the last source of a signal gives it back its default effect.
    for (Source& source : sources_) {
        if (source.id != 0) {
            g_source_remove(source.id);
            source.id = 0;
        }
    }
    if (timer_ != 0) {
        g_source_remove(timer_);
        timer_ = 0;
    }
}

// Asked to end (log-out, shutdown, Ctrl+C, a closed terminal): leave the loop
// the normal way, so the window state is saved as at any other exit; a page
// holding an unlocked space writes its notes first.
gboolean SessionEndSignals::on_signal(gpointer data) {
    // data is the Source slot handed over at start, which carries the signal that fired and the
    // owning object.
    const auto& source = *static_cast<Source*>(data);
    SessionEndSignals& self = *source.self;
    std::vector<WebWindow*> guarding;
    for (WebWindow* window : self.platform_.windows()) {
        if (window->guards_close()) {
            guarding.push_back(window);
        }
    }
    // The guarding windows are counted before deciding, so SessionEnd knows whether any page needs
    // to be asked and how many answers to expect.
    const SessionEnd::Step step =
        self.end_.on_signal(source.signal, SessionEnd::Clock::now(), guarding.size());
    if (step.action == SessionEnd::Action::AskPages) {
        for (WebWindow* window : guarding) {
            window->tell_page(SESSION_END_EVENT);
        }
        // A page that hangs cannot keep the process alive past the bound.
        self.arm_timer();
    }
    self.act(step);
    // Keeping the source means a later signal of the same kind reaches SessionEnd again.
    return G_SOURCE_CONTINUE;
}

gboolean SessionEndSignals::on_time_limit(gpointer data) {
    auto& self = *static_cast<SessionEndSignals*>(data);
    // Cleared first: returning G_SOURCE_REMOVE ends this source, so stop must not remove it a
    // second time.
    self.timer_ = 0;
    self.act(self.end_.on_time_limit(SessionEnd::Clock::now()));
    if (self.end_.waiting()) {
        self.arm_timer();  // writes moved the deadline on
    }
    return G_SOURCE_REMOVE;
}

void SessionEndSignals::arm_timer() {
    // The time left is rounded up so the timer never fires before the deadline; for example, 1.2
    // ms left becomes 2 ms, and a deadline already passed becomes 0, which runs on the next loop
    // iteration.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end_.deadline() - SessionEnd::Clock::now());
    timer_ = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(left.count(), 0)),
                           on_time_limit, this);
}

void SessionEndSignals::act(const SessionEnd::Step& step) {
    if (step.line) {
        print_line(stderr, *step.line);
    }
    if (step.action == SessionEnd::Action::End) {
        platform_.quit();
    }
}

void SessionEndSignals::page_answer(const nlohmann::json& answer) {
    act(end_.on_page_answer(answer));
}

void SessionEndSignals::served(SessionEnd::Clock::duration took) {
    end_.on_busy(took);
}

CommandHandler SessionEndSignals::watch_writes(CommandHandler commands) {
    return [this, commands = std::move(commands)](vault::Call call) {
        // Outside the wait, and for every other command, calls pass through untouched.
        if (!end_.waiting() || call.name != SPACE_WRITE_COMMAND) {
            return commands(std::move(call));
        }
        // The responder is wrapped so that SessionEnd learns each write's outcome, with a
        // failure's text when its value is a string, before the page gets its answer.
        call.respond = [this, respond = std::move(call.respond)](vault::Answer answer) {
            const bool failed_with_text = !answer.success && answer.value.is_string();
            end_.on_write(answer.success,
                          failed_with_text ? answer.value.get<std::string>() : std::string());
            respond(std::move(answer));
        };
        return commands(std::move(call));
    };
}

}  // namespace tolvenar::platform::gtk
