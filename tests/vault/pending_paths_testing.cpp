/*
 * Defines pending_path_storing for the tests so that it throws bad_alloc while store_fails is set.
 * mark_pending_paths_failed sets the flag around exactly one append, so that store fails.
 */
#include "pending_paths_testing.hpp"

#include <atomic>
#include <new>

#include "vault/pending_path_storing.hpp"
#include "vault/pending_paths.hpp"

namespace tolvenar::vault {

namespace {
std::atomic<bool> store_fails = false;
}  // namespace

void testing::mark_pending_paths_failed() {
    store_fails = true;
    append_pending_path("failing.hvault");
    store_fails = false;
}

void pending_path_storing() {
    if (store_fails) {
        throw std::bad_alloc();
    }
}

}  // namespace tolvenar::vault
