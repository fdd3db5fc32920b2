// Events between the native side and pages: pages subscribe a numbered
// callback to an event name; the native side or a page emits to every
// subscriber, or to the pages of one window.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge.hpp"

namespace tolvenar::platform {

// Names are made of letters, digits, "-", "/", ":" and "_", and not empty.
bool is_valid_event_name(std::string_view name);

inline constexpr std::string_view INVALID_EVENT_NAME_TEXT =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// An emit's target: every window, or the pages of the window with this label.
struct EventTarget {
    std::optional<std::string> label;  // nothing: any
};

// Reads {kind: "Any"} or {kind: "...", label: "x"}, or a bare label text.
std::optional<EventTarget> parse_event_target(const nlohmann::json& value);

struct Subscriber {
    std::uint64_t page = 0;  // the page (web view) that listens
    std::string window_label;
    std::int64_t handler = 0;  // the page's callback number
    std::uint64_t id = 0;      // the event number answered by listen
};

// Thread-safe table of subscriptions.
class EventRegistry {
  public:
    std::uint64_t listen(std::uint64_t page, std::string window_label, std::string event,
                         std::int64_t handler);
    void unlisten(std::string_view event, std::uint64_t id);
    // A page that navigated or closed loses its subscriptions.
    void forget_page(std::uint64_t page);
    std::vector<Subscriber> subscribers(std::string_view event, const EventTarget& target) const;

  private:
    struct Entry {
        std::string event;
        Subscriber subscriber;
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::uint64_t next_id_ = 1;
};

// Hands one event message ({event, id, payload}) to a page's callback.
using EventDelivery = std::function<void(const Subscriber&, const nlohmann::json& message)>;

// Sends an event to every matching subscriber.
void emit_event(const EventRegistry& registry, const EventDelivery& deliver, std::string_view event,
                const EventTarget& target, const nlohmann::json& payload);

// Identifies the calling page; the platform fills it from the web view.
using PageOf = std::function<std::uint64_t(const PageCall&)>;

// Sees every event a page emits, after its page subscribers got it: the
// native side's own listeners (a page saying it guards the window's close).
using PageEmitListener =
    std::function<void(const PageCall&, std::string_view event, const nlohmann::json& payload)>;

class EventService : public Service {
  public:
    EventService(EventRegistry& registry, EventDelivery deliver, PageOf page_of,
                 PageEmitListener on_page_emit = {})
        : registry_(registry),
          deliver_(std::move(deliver)),
          page_of_(std::move(page_of)),
          on_page_emit_(std::move(on_page_emit)) {}
    bool handle(std::string_view command, const PageCall& call) override;

  private:
    EventRegistry& registry_;
    EventDelivery deliver_;
    PageOf page_of_;
    PageEmitListener on_page_emit_;
};

}  // namespace tolvenar::platform
