// The name a save dialog for one kind of file answers with: always ending in
// that kind's extension, so the file can be opened again.
#include "platform/save_name.hpp"

#include <gtest/gtest.h>

namespace tolvenar::platform {
namespace {

TEST(SaveName, AddsTheExtensionUnlessTheNameEndsInItExactly) {
    const struct {
        const char* chosen;
        const char* answered;
    } cases[] = {
        {"/home/user/work-note", "/home/user/work-note.hvault"},
        {"/home/user/work-note.hvault", "/home/user/work-note.hvault"},
        // Opened files are taken by their exact ending: another letter case,
        // another kind or a bare dot does not count.
        {"/home/user/work-note.HVAULT", "/home/user/work-note.HVAULT.hvault"},
        {"/home/user/work.note", "/home/user/work.note.hvault"},
        {"/home/user/work-note.", "/home/user/work-note..hvault"},
        {"/home/user/workhvault", "/home/user/workhvault.hvault"},
        {"/home/user/.hvault", "/home/user/.hvault"},
        {"/home/user/日记", "/home/user/日记.hvault"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(with_extension(each.chosen, "hvault"), each.answered) << each.chosen;
    }
}

TEST(SaveName, OnlyOneFilterWithOnePlainExtensionAsksForIt) {
    const auto options = [](const char* text) { return nlohmann::json::parse(text); };
    EXPECT_EQ(
        required_extension(options(
            R"({"filters": [{"name": "HushletVault Shared File", "extensions": ["hvault"]}]})")),
        "hvault");
    EXPECT_EQ(required_extension(options(R"({"filters": [{"extensions": ["tar.gz"]}]})")),
              "tar.gz");
    for (const char* text : {
             R"({})",
             R"([])",
             R"({"filters": []})",
             R"({"filters": {"extensions": ["hvault"]}})",
             R"({"filters": [{"extensions": ["hvault", "txt"]}]})",
             R"({"filters": [{"extensions": ["hvault"]}, {"extensions": ["txt"]}]})",
             R"({"filters": [{"extensions": []}]})",
             R"({"filters": [{"extensions": [7]}]})",
             R"({"filters": [{"extensions": ["*"]}]})",
             R"({"filters": [{"extensions": [""]}]})",
             R"({"filters": [{"extensions": [".hvault"]}]})",
             R"({"filters": [{"extensions": ["a/b"]}]})",
             R"({"filters": ["hvault"]})",
         }) {
        EXPECT_EQ(required_extension(options(text)), std::nullopt) << text;
    }
}

TEST(SaveName, FillsInTheFirstPlaceholderOnly) {
    EXPECT_EQ(fill_in("A file named “%s” already exists.", "a.hvault"),
              "A file named “a.hvault” already exists.");
    // A name holding a placeholder or a format sign is text, nothing more.
    EXPECT_EQ(fill_in("“%s” and %s", "%s%n"), "“%s%n” and %s");
    EXPECT_EQ(fill_in("no placeholder", "x"), "no placeholder");
}

}  // namespace
}  // namespace tolvenar::platform
