/*
 * Tests the queue of pending paths. Paths queued by append_pending_path come out through the
 * frontend_is_ready command, or through drain_pending_paths, in the order they arrived, with
 * duplicates kept, and each drain empties the queue. Paths appended from several threads keep each
 * thread's own order. After the failure mark, appends are skipped and the command answers an empty
 * array.
 */
#include "vault/pending_paths.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "dispatch_support.hpp"
#include "pending_paths_testing.hpp"

namespace tolvenar::vault {
namespace {

using Paths = std::vector<std::string>;

// Serves frontend_is_ready through the dispatcher, expects a successful answer, and reads its
// value as a JSON array of strings.
Paths drained_through_command(const CallArguments& arguments) {
    const Answer answer = testing::call("frontend_is_ready", arguments);
    EXPECT_TRUE(answer.success);
    return answer.value.get<Paths>();
}

TEST(FrontendIsReady, DrainsThePendingPathsOnce) {
    const CallArguments none(nlohmann::json::object());
    EXPECT_EQ(drained_through_command(none), Paths{});
    append_pending_path("/a.hvault");
    append_pending_path("b.txt");
    append_pending_path("/a.hvault");
    // The repeated "/a.hvault" shows up twice, and the next drain finds the queue already emptied.
    EXPECT_EQ(drained_through_command(none), (Paths{"/a.hvault", "b.txt", "/a.hvault"}));
    EXPECT_EQ(drained_through_command(none), Paths{});
    // Its arguments are not looked at, even a byte body.
    append_pending_path("c.hvault");
    EXPECT_EQ(drained_through_command(CallArguments(RawBody{1})), Paths{"c.hvault"});
}

TEST(FrontendIsReady, KeepsArrivalOrderAcrossThreads) {
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([writer] {
            for (int index = 0; index < 100; ++index) {
                append_pending_path(std::to_string(writer) + ":" + std::to_string(index));
            }
        });
    }
    for (auto& thread : writers) {
        thread.join();
    }
    const Paths paths = drain_pending_paths();
    ASSERT_EQ(paths.size(), 400u);
    // next[w] counts the paths from writer w seen so far. The first character of a path is its
    // writer's digit (0 to 3), so "2:5" must follow "2:0" through "2:4". How the writers
    // interleave is not checked.
    std::vector<int> next(4, 0);
    for (const auto& path : paths) {
        const int writer = path[0] - '0';
        EXPECT_EQ(path, std::to_string(writer) + ":" + std::to_string(next[writer]++));
    }
}

TEST(FrontendIsReadyDeathTest, FailureMarkAnswersEmptyAndSkipsAppends) {
    // The mark is permanent, so it is set in a child process.
    EXPECT_EXIT(
        {
            append_pending_path("queued.hvault");
            testing::mark_pending_paths_failed();
            append_pending_path("skipped.hvault");
            const bool empty = drain_pending_paths().empty();
            const Answer answer =
                testing::call("frontend_is_ready", CallArguments(nlohmann::json::object()));
            std::_Exit(empty && answer.success && answer.value == nlohmann::json::array() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tolvenar::vault
