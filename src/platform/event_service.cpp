/*
 * Holds the table of page subscriptions to named events and answers the page commands over it.
 * listen stores an entry under the registry's lock and answers a fresh id. emit and emit_to copy
 * the matching subscribers out of the registry and hand each one a message {event, id, payload}
 * through the delivery callback, so delivery runs outside the lock. They then tell the native
 * listener. unlisten removes one subscription and forget_page removes all of a page's.
 */
#include "platform/event_service.hpp"

#include <algorithm>

#include "platform/arguments.hpp"

namespace tolvenar::platform {

// Only ASCII letters, digits and the four listed signs pass. For example "app:ready/v2" is valid,
// while "a b", a non-ASCII byte and the empty name are rejected.
bool is_valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '-' || character == '/' ||
               character == ':' || character == '_';
    });
}

std::optional<EventTarget> parse_event_target(const nlohmann::json& value) {
    // A bare string is taken as a window label, never as "Any".
    if (value.is_string()) {
        return EventTarget{value.get<std::string>()};
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string()) {
        return std::nullopt;
    }
    // With kind "Any" any label is ignored. Every other kind value is not checked further but
    // needs a string label.
    if (kind->get<std::string>() == "Any") {
        return EventTarget{};
    }
    const auto label = value.find("label");
    if (label == value.end() || !label->is_string()) {
        return std::nullopt;
    }
    return EventTarget{label->get<std::string>()};
}

std::uint64_t EventRegistry::listen(std::uint64_t page, std::string window_label, std::string event,
                                    std::int64_t handler) {
    const std::lock_guard guard(lock_);
    // Ids start at 1 and grow with each listen across all events, so an id names one subscription.
    // unlisten must also match its event.
    const std::uint64_t id = next_id_++;
    entries_.push_back({std::move(event), {page, std::move(window_label), handler, id}});
    return id;
}

void EventRegistry::unlisten(std::string_view event, std::uint64_t id) {
    const std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& entry) {
        return entry.subscriber.id == id && entry.event == event;
    });
}

void EventRegistry::forget_page(std::uint64_t page) {
    const std::lock_guard guard(lock_);
    std::erase_if(entries_, [page](const Entry& entry) { return entry.subscriber.page == page; });
}

std::vector<Subscriber> EventRegistry::subscribers(std::string_view event,
                                                   const EventTarget& target) const {
    const std::lock_guard guard(lock_);
    std::vector<Subscriber> found;
    for (const auto& entry : entries_) {
        if (entry.event == event &&
            (!target.label || *target.label == entry.subscriber.window_label)) {
            found.push_back(entry.subscriber);
        }
    }
    return found;
}

void emit_event(const EventRegistry& registry, const EventDelivery& deliver, std::string_view event,
                const EventTarget& target, const nlohmann::json& payload) {
    for (const auto& subscriber : registry.subscribers(event, target)) {
        deliver(subscriber,
                nlohmann::json{{"event", event}, {"id", subscriber.id}, {"payload", payload}});
    }
}

namespace {

Result<std::string> event_name(const Arguments& arguments, std::string_view command) {
    auto name = arguments.text("event");
    // An absent or mistyped name keeps the error from Arguments. A present but ill-formed name
    // gets the invalid-event-name text.
    if (name && !is_valid_event_name(name.value())) {
        return make_error(invalid_args_text(command, "event", INVALID_EVENT_NAME_TEXT));
    }
    return name;
}

}  // namespace

bool EventService::handle(std::string_view command, const PageCall& call) {
    const Arguments arguments(call, command);
    if (command == "listen") {
        auto event = event_name(arguments, command);
        if (!event) {
            call.fail(event.error());
            return true;
        }
        auto target = arguments.value("target", true);
        if (!target) {
            call.fail(target.error());
            return true;
        }
        // The target is parsed only to validate it. The subscription records the caller's own
        // window label, not the target.
        if (!parse_event_target(target.value())) {
            call.fail(invalid_args_text(
                command, "target",
                "invalid type: " + json_kind(target.value()) + ", expected an event target"));
            return true;
        }
        auto handler = arguments.integer("handler");
        if (!handler) {
            call.fail(handler.error());
            return true;
        }
        // page_of_ names the calling page (0 when its window is not found), and the answer is the
        // new subscription id.
        call.succeed(
            registry_.listen(page_of_(call), call.window_label, event.value(), handler.value()));
    } else if (command == "unlisten") {
        auto event = event_name(arguments, command);
        if (!event) {
            call.fail(event.error());
            return true;
        }
        auto id = arguments.integer("eventId");
        if (!id) {
            call.fail(id.error());
            return true;
        }
        // The signed id is reinterpreted as unsigned. An id that matches nothing still succeeds
        // with null.
        registry_.unlisten(event.value(), static_cast<std::uint64_t>(id.value()));
        call.succeed(nullptr);
    } else if (command == "emit" || command == "emit_to") {
        // A plain emit keeps the empty target and reaches every window.
        EventTarget target;
        if (command == "emit_to") {
            // emit_to reads the target before the event name, so a bad target is reported first.
            auto value = arguments.value("target", true);
            if (!value) {
                call.fail(value.error());
                return true;
            }
            auto parsed = parse_event_target(value.value());
            if (!parsed) {
                call.fail(invalid_args_text(
                    command, "target",
                    "invalid type: " + json_kind(value.value()) + ", expected an event target"));
                return true;
            }
            target = *parsed;
        }
        auto event = event_name(arguments, command);
        if (!event) {
            call.fail(event.error());
            return true;
        }
        auto payload = arguments.value("payload", false);
        if (!payload) {
            call.fail(payload.error());
            return true;
        }
        // Subscribers include the emitting page's own listeners. The answer comes after delivery
        // and before the native listener runs.
        emit_event(registry_, deliver_, event.value(), target, payload.value());
        call.succeed(nullptr);
        if (on_page_emit_) {
            on_page_emit_(call, event.value(), payload.value());
        }
    } else {
        // An unknown command returns false without answering, and the bridge then fails it as not
        // found.
        return false;
    }
    return true;
}

}  // namespace tolvenar::platform
