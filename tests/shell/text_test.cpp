#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/file_url.hpp"
#include "shell/text.hpp"

namespace tolvenar::shell {
namespace {

TEST(VaultPathTest, LooksAtTheLastSevenBytesOnly) {
    struct Case {
        std::string text;
        bool vault;
    };
    const Case cases[] = {
        {"notes.hvault", true},
        {"/home/user/Documents/Tolvenar.hvault", true},
        {".hvault", true},
        {"笔记.hvault", true},
        {"relative/../x.hvault", true},
        {"hvault", false},
        {"", false},
        {"notes.HVAULT", false},
        {"notes.hVault", false},
        {"notes.hvault.bak", false},
        {"notes.hvault ", false},
        {"dir.hvault/", false},
        {"notes.hvaul", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_vault_path(c.text), c.vault) << c.text;
    }
}

TEST(PrintableTextTest, EscapesControlsBackslashesAndBrokenBytesOnly) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"/home/u/笔记 🚨.hvault", "/home/u/笔记 🚨.hvault"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("\0\x01\x1b[31m\x1f\x7f", 9), "\\x00\\x01\\x1b[31m\\x1f\\x7f"},
        // A backslash is doubled, so a path that holds "\n" as two characters
        // prints differently from one that holds a line feed.
        {"C:\\n", "C:\\\\n"},
        // Control characters from U+0080 to U+009F (NEL, CSI), but not U+00A0.
        {"x\xC2\x85y\xC2\x9B\xC2\xA0", "x\\xc2\\x85y\\xc2\\x9b\xC2\xA0"},
        // Bytes outside well-formed UTF-8 are written byte by byte, not replaced.
        {"\xFF\xE7\xAC", "\\xff\\xe7\\xac"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_text(c.bytes), c.shown) << c.bytes;
    }
}

TEST(Utf8Test, ReplacesEachMaximalInvalidSequence) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"笔记 🚨", "笔记 🚨"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"a\xE7\xAC", "a" + r},               // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", r + r + r},          // a surrogate is three invalid bytes
        {"\xC0\xAF", r + r},                  // overlong form
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
    }
}

TEST(FileUrlTest, LocalUrlsGiveDecodedPathsOthersThePathAsWritten) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/user/a.hvault", "/home/user/a.hvault"},
        {"file:///home/user/my%20notes.hvault", "/home/user/my notes.hvault"},
        {"file:///home/%E7%AC%94%E8%AE%B0.hvault", "/home/笔记.hvault"},
        {"file://localhost/srv/a%20b.hvault", "/srv/a b.hvault"},
        {"file://LocalHost/srv/a.hvault", "/srv/a.hvault"},
        {"file:///a%FFb.hvault",
         "/a\xEF\xBF\xBD"
         "b.hvault"},
        {"file:///a%2Fb.hvault", "/a/b.hvault"},
        {"file:///bad%zz.hvault", "/bad%zz.hvault"},
        {"file:///trailing%2", "/trailing%2"},
        {"file:///a.hvault?query=1#part", "/a.hvault"},
        {"file://", "/"},
        // The scheme is not looked at.
        {"https://localhost/a%20b.hvault", "/a b.hvault"},
        // Another host or an address: the path part, still encoded.
        {"file://server/share/my%20notes.hvault", "/share/my%20notes.hvault"},
        {"file://192.168.1.2/a%20b.hvault", "/a%20b.hvault"},
        {"file://[::1]/a%20b.hvault", "/a%20b.hvault"},
        {"smb://user@server:445/a%20b.hvault", "/a%20b.hvault"},
        // Opaque URLs: the path part as written.
        {"mailto:a%20b.hvault", "a%20b.hvault"},
        // Not URLs at all.
        {"/home/user/a.hvault", std::nullopt},
        {"", std::nullopt},
        {"1file:///a.hvault", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_from_url(c.url), c.path) << c.url;
    }
}

}  // namespace
}  // namespace tolvenar::shell
