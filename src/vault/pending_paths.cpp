#include "vault/pending_paths.hpp"

#include <mutex>

#include "vault/pending_path_storing.hpp"

namespace tolvenar::vault {

namespace {
// The lock carries a failure mark: once a holder has failed while holding
// it, the queue's state can no longer be relied on, for good.
struct PendingPaths {
    std::mutex lock;
    bool failed = false;
    std::vector<std::string> paths;
};

PendingPaths& pending_paths() {
    // Created on first use and never destroyed, so a late append from a
    // background thread at exit still finds it.
    static PendingPaths* const queue = new PendingPaths;
    return *queue;
}
}  // namespace

void append_pending_path(std::string path) {
    PendingPaths& queue = pending_paths();
    std::lock_guard guard(queue.lock);
    if (queue.failed) {
        return;
    }
    try {
        pending_path_storing();
        queue.paths.push_back(std::move(path));
    } catch (...) {
        queue.failed = true;
    }
}

std::vector<std::string> drain_pending_paths() {
    PendingPaths& queue = pending_paths();
    std::lock_guard guard(queue.lock);
    if (queue.failed) {
        return {};
    }
    std::vector<std::string> taken = std::move(queue.paths);
    queue.paths.clear();
    return taken;
}

}  // namespace tolvenar::vault
