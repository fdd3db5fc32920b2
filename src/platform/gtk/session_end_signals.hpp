// The signals that end a session, on the GTK main loop: SIGTERM, SIGINT and
// SIGHUP are caught while the loop runs, the guarding pages are asked to
// save (SessionEnd decides when and what standard error is told), the bound
// on their answers runs as a timer, and the space's writes served meanwhile
// are watched, since the time they hold the main thread is not the pages'.
#pragma once

#include <array>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/platform.hpp"
#include "platform/session_end.hpp"

namespace tolvenar::platform::gtk {

class DesktopPlatform;

class SessionEndSignals {
  public:
    explicit SessionEndSignals(DesktopPlatform& platform) : platform_(platform) {}
    ~SessionEndSignals();
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    // While the loop runs; after stop the signals have their default effect.
    void start();
    void stop();

    // The program's commands, with the space's writes watched while the end
    // waits for the pages.
    CommandHandler watch_writes(CommandHandler commands);
    // The main thread spent this long on a page's message.
    void served(SessionEnd::Clock::duration took);
    void page_answer(const nlohmann::json& answer);

  private:
    struct Source {
        SessionEndSignals* self;
        SessionEnd::Signal signal;
        guint id;
    };
    static gboolean on_signal(gpointer source);
    static gboolean on_time_limit(gpointer self);
    void act(const SessionEnd::Step& step);
    void arm_timer();

    DesktopPlatform& platform_;
    SessionEnd end_;
    std::array<Source, 3> sources_{};
    guint timer_ = 0;
};

}  // namespace tolvenar::platform::gtk
