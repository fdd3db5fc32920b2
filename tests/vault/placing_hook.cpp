/*
 * Defines placing_moment_reached for the tests so that it forwards each moment to the hook from
 * set_placing_hook, and does nothing when no hook is set.
 */
#include "placing_hook.hpp"

#include <utility>

namespace tolvenar::vault {

namespace {
std::function<void(PlacingMoment)>& placing_hook() {
    // The hook is never deleted, so it is not destroyed at process exit.
    static auto* hook = new std::function<void(PlacingMoment)>();
    return *hook;
}
}  // namespace

void testing::set_placing_hook(std::function<void(PlacingMoment)> hook) {
    placing_hook() = std::move(hook);
}

void placing_moment_reached(PlacingMoment moment) {
    if (placing_hook()) {
        placing_hook()(moment);
    }
}

}  // namespace tolvenar::vault
