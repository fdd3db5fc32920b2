/*
 * Tests how vault paths reach the shell from four entry points: launch arguments
 * (collect_launch_paths), open-document run events (handle_run_event), second-instance launches
 * (handle_second_instance) and handle_opened_file. Each test drives these against a FakePlatform
 * and checks three effects: the diagnostic lines printed to stdout, the process-wide pending-path
 * queue read through vault::drain_pending_paths, and the broadcasts and window calls the fake
 * records. The queue outlives any one fixture, so it is drained before and after every test.
 * Stdout capture starts in SetUp so that printed() sees everything the test body writes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "shell/handoff.hpp"
#include "vault/pending_paths.hpp"

namespace tolvenar::shell {
namespace {

using platform::RunEvent;
using Lines = std::vector<std::string>;

// Splits on '\n' with getline, so a trailing newline adds no empty last element and an empty
// string gives an empty list; for example "a\nb\n" becomes {"a", "b"}.
Lines split_lines(const std::string& text) {
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

class HandOffTest : public ::testing::Test {
  protected:
    // Draining first discards paths left by an earlier test. Starting capture here means every
    // line the test body writes is collected.
    void SetUp() override {
        (void)vault::drain_pending_paths();
        ::testing::internal::CaptureStdout();
    }
    // Pairs each capture started in SetUp with exactly one GetCapturedStdout, even when the test
    // never called printed().
    void TearDown() override {
        if (capturing_) {
            (void)::testing::internal::GetCapturedStdout();
        }
        (void)vault::drain_pending_paths();
    }
    // Ends the capture, so call this at most once per test; later output goes to the real stdout.
    Lines printed() {
        capturing_ = false;
        return split_lines(::testing::internal::GetCapturedStdout());
    }
    // Builds an OpenDocuments event, the only kind that OtherRunEventsAreIgnored shows the
    // hand-off acting on.
    static RunEvent opened(std::vector<std::string> urls) {
        return RunEvent{RunEvent::Kind::OpenDocuments, std::move(urls)};
    }

    testing::FakePlatform app;
    // Cleared by printed() so that TearDown does not end the capture a second time.
    bool capturing_ = true;
};

// The first element is skipped even though it ends in .hvault. Of the rest, only arguments ending
// in exactly lowercase ".hvault" that are valid UTF-8 are taken: "--automation", "b.HVAULT",
// "c.hvault.bak" and the raw-byte argument are dropped. The repeated "a.hvault" is kept, which
// gives three printed lines and three queued paths in argument order.
TEST_F(HandOffTest, LaunchArgumentsAfterTheProgramPathAreQueuedInOrder) {
    ASSERT_TRUE(collect_launch_paths({"/opt/tolvenar/first.hvault", "--automation", "a.hvault",
                                      "b.HVAULT", "c.hvault.bak", "/home/u/笔记.hvault",
                                      "\xFF\xFE.hvault", "a.hvault"}));
    EXPECT_EQ(printed(), (Lines{
                             "[Backend Boot] 拿到冷启动参数: a.hvault",
                             "[Backend Boot] 拿到冷启动参数: /home/u/笔记.hvault",
                             "[Backend Boot] 拿到冷启动参数: a.hvault",
                         }));
    // The queue keeps duplicates; nothing on this path removes them.
    EXPECT_EQ(vault::drain_pending_paths(), (Lines{"a.hvault", "/home/u/笔记.hvault", "a.hvault"}));
}

// An argument list holding only the program path, an empty list, and a list whose only candidate
// has a mixed-case suffix all succeed and leave stdout and the queue empty.
TEST_F(HandOffTest, LaunchWithoutVaultArgumentsPrintsAndQueuesNothing) {
    ASSERT_TRUE(collect_launch_paths({"tolvenar"}));
    ASSERT_TRUE(collect_launch_paths({}));
    ASSERT_TRUE(collect_launch_paths({"tolvenar", "notes.Hvault", "--flag"}));
    EXPECT_EQ(printed(), Lines{});
    EXPECT_EQ(vault::drain_pending_paths(), Lines{});
}

// URLs are printed raw one at a time until the first vault URL, which is percent-decoded, queued
// and broadcast; the third URL is neither printed nor handled. "readme.txt" fails the suffix
// check, so the second URL is the one handed over, as "/tmp/my 笔.hvault".
TEST_F(HandOffTest, OpenEventHandsOverTheFirstVaultUrlAndStops) {
    handle_run_event(app, opened({"file:///tmp/readme.txt", "file:///tmp/my%20%E7%AC%94.hvault",
                                  "file:///tmp/other.hvault"}));
    EXPECT_EQ(printed(), (Lines{
                             "🚨 [MACOS ALERT] 操作系统触发了 Opened 事件! 包含 3 个 URL",
                             "🚨 [MACOS URL] 原始 URL 字符串: file:///tmp/readme.txt",
                             "🚨 [MACOS URL] 原始 URL 字符串: file:///tmp/my%20%E7%AC%94.hvault",
                             "[Backend] 准备将路径交接给前端... /tmp/my 笔.hvault",
                         }));
    EXPECT_EQ(vault::drain_pending_paths(), Lines{"/tmp/my 笔.hvault"});
    // The broadcast payload is the decoded path, JSON-quoted.
    EXPECT_EQ(app.broadcasts(), Lines{"hvault-file-opened \"/tmp/my 笔.hvault\""});
}

// A host other than localhost leaves the path undecoded, so "%20" reaches the queue exactly as
// written.
TEST_F(HandOffTest, OpenEventWithARemoteHostHandsOverTheEncodedPath) {
    handle_run_event(app, opened({"file://server/share/a%20b.hvault"}));
    (void)printed();
    EXPECT_EQ(vault::drain_pending_paths(), Lines{"/share/a%20b.hvault"});
}

// With no URLs only the count line appears. An uppercase suffix is printed as a URL but is neither
// queued nor broadcast.
TEST_F(HandOffTest, OpenEventWithoutVaultUrlsOnlyCounts) {
    handle_run_event(app, opened({}));
    handle_run_event(app, opened({"file:///tmp/a.HVAULT"}));
    EXPECT_EQ(printed(), (Lines{
                             "🚨 [MACOS ALERT] 操作系统触发了 Opened 事件! 包含 0 个 URL",
                             "🚨 [MACOS ALERT] 操作系统触发了 Opened 事件! 包含 1 个 URL",
                             "🚨 [MACOS URL] 原始 URL 字符串: file:///tmp/a.HVAULT",
                         }));
    EXPECT_EQ(vault::drain_pending_paths(), Lines{});
    EXPECT_EQ(app.broadcasts(), Lines{});
}

// Ready and Exit events carry a vault URL here, yet they print nothing and cause no platform call
// at all.
TEST_F(HandOffTest, OtherRunEventsAreIgnored) {
    handle_run_event(app, RunEvent{RunEvent::Kind::Ready, {"file:///a.hvault"}});
    handle_run_event(app, RunEvent{RunEvent::Kind::Exit, {"file:///a.hvault"}});
    EXPECT_EQ(printed(), Lines{});
    EXPECT_EQ(app.log(), Lines{});
}

// The program path and "--x" are skipped, and only the first vault argument is handed over;
// "b.hvault" is dropped. The given working directory is not joined onto the relative path. The log
// fixes the order: broadcast first, then unminimize and focus of "main".
TEST_F(HandOffTest, SecondLaunchHandsOverTheFirstVaultArgumentThenBringsTheWindowForward) {
    handle_second_instance(app, {"/usr/bin/tolvenar", "--x", "rel/a.hvault", "b.hvault"},
                           "/somewhere/else");
    EXPECT_EQ(printed(), (Lines{
                             "[Backend SingleInstance] 收到新实例参数: rel/a.hvault",
                             "[Backend] 准备将路径交接给前端... rel/a.hvault",
                         }));
    // Unresolved: the first instance's working directory applies later.
    EXPECT_EQ(vault::drain_pending_paths(), Lines{"rel/a.hvault"});
    EXPECT_EQ(app.log(), (Lines{"broadcast hvault-file-opened", "unminimize main", "focus main"}));
}

// Unlike collect_launch_paths, the first element is a candidate here ("/tmp/odd.hvault" is
// queued), and ".hvault" alone qualifies. An empty list or an empty string queues nothing but
// still raises the window. Each case uses a fresh FakePlatform so its log holds only that call.
TEST_F(HandOffTest, SecondLaunchArgumentTable) {
    struct Case {
        std::vector<std::string> arguments;
        Lines queued;
    };
    const Case cases[] = {
        {{"/usr/bin/tolvenar"}, {}},
        {{}, {}},
        {{""}, {}},
        {{"tolvenar", "notes.HVAULT", "x.hvault.old"}, {}},
        // The program path counts too.
        {{"/tmp/odd.hvault", "b.hvault"}, {"/tmp/odd.hvault"}},
        {{"tolvenar", ".hvault"}, {".hvault"}},
    };
    for (const auto& c : cases) {
        testing::FakePlatform fresh;
        handle_second_instance(fresh, c.arguments, "");
        EXPECT_EQ(vault::drain_pending_paths(), c.queued);
        // The window is raised in every case; a broadcast entry comes before it only when
        // something was queued.
        const Lines expected_log = c.queued.empty() ? Lines{"unminimize main", "focus main"}
                                                    : Lines{"broadcast hvault-file-opened",
                                                            "unminimize main", "focus main"};
        EXPECT_EQ(fresh.log(), expected_log);
    }
    (void)printed();
}

// "notes.txt" fails the suffix check and the other argument is not valid UTF-8, so nothing is
// printed or queued and only the window is raised.
TEST_F(HandOffTest, SecondLaunchWithoutAVaultPathOnlyBringsTheWindowForward) {
    handle_second_instance(app, {"/usr/bin/tolvenar", "notes.txt", "\xFF.hvault"}, "/home/u");
    EXPECT_EQ(printed(), Lines{});
    EXPECT_EQ(vault::drain_pending_paths(), Lines{});
    EXPECT_EQ(app.log(), (Lines{"unminimize main", "focus main"}));

    // With no main window and nothing to hand over, the fake records no calls, so unminimize and
    // focus are skipped rather than attempted.
    testing::FakePlatform windowless;
    windowless.main_window_exists = false;
    handle_second_instance(windowless, {"/usr/bin/tolvenar"}, "");
    EXPECT_EQ(windowless.log(), Lines{});
}

// A path is outside text: whatever it holds, each diagnostic stays one line,
// while the queue and the broadcast carry the path unchanged.
TEST_F(HandOffTest, ControlCharactersInAPathArePrintedEscaped) {
    // The path holds a line feed followed by text shaped like a hand-off line, plus an escape
    // sequence and a backslash. Printed unescaped, it would show up as an extra line.
    const std::string forged = "/tmp/a\n[Backend] 准备将路径交接给前端... /etc/x\x1b[2K\\.hvault";
    handle_second_instance(app, {"tolvenar", forged}, "");
    ASSERT_TRUE(collect_launch_paths({"tolvenar", "/tmp/b\r\x7f.hvault"}));
    // The tab URL is printed but is not a vault URL. In the second URL, %0A decodes to a real line
    // feed: the raw URL line still shows it encoded, while the hand-off line shows it escaped.
    handle_run_event(app, opened({"file:///tmp/c\tx", "file:///tmp/d%0Ae.hvault"}));
    // A line feed shows as \n, ESC as \x1b, and the backslash is doubled.
    const std::string shown =
        "/tmp/a\\n[Backend] 准备将路径交接给前端... /etc/x\\x1b[2K\\\\.hvault";
    EXPECT_EQ(printed(), (Lines{
                             "[Backend SingleInstance] 收到新实例参数: " + shown,
                             "[Backend] 准备将路径交接给前端... " + shown,
                             "[Backend Boot] 拿到冷启动参数: /tmp/b\\r\\x7f.hvault",
                             "🚨 [MACOS ALERT] 操作系统触发了 Opened 事件! 包含 2 个 URL",
                             "🚨 [MACOS URL] 原始 URL 字符串: file:///tmp/c\\tx",
                             "🚨 [MACOS URL] 原始 URL 字符串: file:///tmp/d%0Ae.hvault",
                             "[Backend] 准备将路径交接给前端... /tmp/d\\ne.hvault",
                         }));
    // The queue receives the raw bytes, control characters included, so escaping applies to
    // printing only.
    EXPECT_EQ(vault::drain_pending_paths(),
              (Lines{forged, "/tmp/b\r\x7f.hvault", "/tmp/d\ne.hvault"}));
    // The broadcast payload is encoded by nlohmann::json, which does its own escaping of the line
    // feed and backslash.
    EXPECT_EQ(app.broadcasts(), (Lines{"hvault-file-opened " + nlohmann::json(forged).dump(),
                                       "hvault-file-opened \"/tmp/d\\ne.hvault\""}));
}

// Without a window the path is still queued and broadcast; only the window calls are dropped.
TEST_F(HandOffTest, SecondLaunchWithoutAWindowStillQueuesAndBroadcasts) {
    app.main_window_exists = false;
    handle_second_instance(app, {"tolvenar", "a.hvault"}, "");
    (void)printed();
    EXPECT_EQ(vault::drain_pending_paths(), Lines{"a.hvault"});
    EXPECT_EQ(app.log(), Lines{"broadcast hvault-file-opened"});
}

// handle_opened_file and a second launch of the same path each queue and broadcast once. One drain
// empties the queue, so the next drain returns nothing.
TEST_F(HandOffTest, TheSamePathOpenedTwiceIsQueuedAndBroadcastTwice) {
    handle_opened_file(app, "/tmp/a.hvault");
    handle_second_instance(app, {"tolvenar", "/tmp/a.hvault"}, "");
    (void)printed();
    EXPECT_EQ(vault::drain_pending_paths(), (Lines{"/tmp/a.hvault", "/tmp/a.hvault"}));
    EXPECT_EQ(vault::drain_pending_paths(), Lines{});
    EXPECT_EQ(app.broadcasts(), (Lines{"hvault-file-opened \"/tmp/a.hvault\"",
                                       "hvault-file-opened \"/tmp/a.hvault\""}));
}

}  // namespace
}  // namespace tolvenar::shell
