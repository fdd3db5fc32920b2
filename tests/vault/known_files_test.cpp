// A save that finds its vault file changed by another program asks first,
// and an export never lands on a space's own file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "dispatch_support.hpp"
#include "vault/commands.hpp"

namespace tolvenar::vault {
namespace {

using testing::call;
using testing::read_file;
using testing::write_file;

const std::string changed_text(commands::file_changed_text);
const std::string onto_space_text(commands::export_onto_space_text);

class KnownFiles : public testing::ScratchDirectory {
  protected:
    Answer save(const std::string& name, const std::string& content, bool overwrite = false) {
        nlohmann::json arguments = {{"filename", name}, {"password", "pw"}, {"content", content}};
        if (overwrite) {
            arguments["overwrite"] = true;
        }
        return call("save_vault", arguments);
    }
    Answer load(const std::string& name) {
        return call("load_vault", {{"filename", name}, {"password", "pw"}});
    }
    Answer export_to(const std::string& path) {
        return call("export_shared_file",
                    {{"filePath", path}, {"tempPassword", "share"}, {"content", "[\"one\"]"}});
    }
    // What another program does (tolvenar-cmd, a second instance, a sync
    // tool): seals a whole new file elsewhere and moves it into place.
    void write_elsewhere(const std::string& name, const std::string& content) {
        ASSERT_TRUE(save(".other", content).success);
        std::filesystem::rename(directory_ / ".other", directory_ / name);
    }
    void change(int how) {
        const std::filesystem::path file = directory_ / "a.hvault";
        if (how == 0) {
            write_elsewhere("a.hvault", "[\"theirs\"]");
        } else if (how == 1) {
            write_file(file, read_file(file) + "x");  // same inode, new size
        } else {
            std::filesystem::remove(file);
        }
    }
};

TEST_F(KnownFiles, SaveAfterLoadWritesWhileTheFileIsUnchanged) {
    ASSERT_TRUE(save("a.hvault", "[1]").success);
    ASSERT_TRUE(load("a.hvault").success);
    EXPECT_TRUE(save("a.hvault", "[2]").success);
    EXPECT_TRUE(save("a.hvault", "[3]").success);  // its own save is no change
    EXPECT_EQ(load("a.hvault").value, "[3]");
}

// Replaced (a new inode), rewritten in place (same inode, new size), and
// removed: each is refused until the caller says overwrite.
TEST_F(KnownFiles, SaveRefusesAFileChangedAfterLoad) {
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how == 0 ? "replaced" : how == 1 ? "rewritten in place" : "removed");
        ASSERT_TRUE(save("a.hvault", "[1]").success);
        ASSERT_TRUE(load("a.hvault").success);
        change(how);
        const bool existed = std::filesystem::exists(directory_ / "a.hvault");
        const std::string before = existed ? read_file(directory_ / "a.hvault") : "";
        const Answer refused = save("a.hvault", "[\"mine\"]");
        EXPECT_FALSE(refused.success);
        EXPECT_EQ(refused.value, changed_text);
        EXPECT_EQ(std::filesystem::exists(directory_ / "a.hvault"), existed);
        if (existed) {
            EXPECT_EQ(read_file(directory_ / "a.hvault"), before);
        }
        EXPECT_TRUE(save("a.hvault", "[\"mine\"]", /*overwrite=*/true).success);
        EXPECT_EQ(load("a.hvault").value, "[\"mine\"]");
    }
}

TEST_F(KnownFiles, AFileMissingAtLoadThatAppearsBeforeTheFirstSaveIsAChange) {
    EXPECT_FALSE(load("new.hvault").success);
    write_elsewhere("new.hvault", "[\"theirs\"]");
    EXPECT_EQ(save("new.hvault", "[\"mine\"]").value, changed_text);
    EXPECT_EQ(load("new.hvault").value, "[\"theirs\"]");
}

TEST_F(KnownFiles, AFileMissingAtLoadIsCreatedByTheFirstSave) {
    EXPECT_FALSE(load("new.hvault").success);
    EXPECT_TRUE(save("new.hvault", "[\"mine\"]").success);
}

TEST_F(KnownFiles, AWrongPasswordRemembersNothing) {
    ASSERT_TRUE(save("a.hvault", "[1]").success);
    ASSERT_TRUE(load("a.hvault").success);
    write_elsewhere("a.hvault", "[2]");
    EXPECT_FALSE(call("load_vault", {{"filename", "a.hvault"}, {"password", "wrong"}}).success);
    EXPECT_EQ(save("a.hvault", "[3]").value, changed_text);
}

TEST_F(KnownFiles, OnlyATrueOverwriteFlagOverwrites) {
    ASSERT_TRUE(save("a.hvault", "[1]").success);
    ASSERT_TRUE(load("a.hvault").success);
    write_elsewhere("a.hvault", "[2]");
    for (const nlohmann::json& flag :
         {nlohmann::json("true"), nlohmann::json(1), nlohmann::json(false)}) {
        EXPECT_EQ(call("save_vault", {{"filename", "a.hvault"},
                                      {"password", "pw"},
                                      {"content", "[3]"},
                                      {"overwrite", flag}})
                      .value,
                  changed_text);
    }
}

// However the path is written, the export target that is the open space's
// file is refused and the file keeps the whole space.
TEST_F(KnownFiles, ExportOntoTheOpenSpaceIsRefusedHoweverThePathIsWritten) {
    std::filesystem::create_directory(directory_ / "sub");
    ASSERT_TRUE(save("space.hvault", "[\"a\",\"b\"]").success);
    ASSERT_TRUE(load("space.hvault").success);
    std::filesystem::create_hard_link(directory_ / "space.hvault", directory_ / "hard.hvault");
    std::filesystem::create_symlink(directory_ / "space.hvault", directory_ / "soft.hvault");
    const std::string before = read_file(directory_ / "space.hvault");
    for (const std::string& path :
         {(directory_ / "space.hvault").string(), std::string("space.hvault"),
          std::string("./sub/../space.hvault"), (directory_ / "hard.hvault").string(),
          std::string("soft.hvault")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(export_to(path).value, onto_space_text);
        EXPECT_EQ(read_file(directory_ / "space.hvault"), before);
    }
    EXPECT_TRUE(save("space.hvault", "[\"a\",\"b\",\"c\"]").success);
}

TEST_F(KnownFiles, ExportOntoTheNameOfANewSpaceNotYetSavedIsRefused) {
    EXPECT_FALSE(load("new.hvault").success);
    EXPECT_EQ(export_to("./new.hvault").value, onto_space_text);
    EXPECT_FALSE(std::filesystem::exists(directory_ / "new.hvault"));
}

TEST_F(KnownFiles, ExportElsewhereStillWrites) {
    ASSERT_TRUE(save("space.hvault", "[]").success);
    ASSERT_TRUE(load("space.hvault").success);
    write_file(directory_ / "old-share.hvault", "x");
    EXPECT_TRUE(export_to("share.hvault").success);
    EXPECT_TRUE(export_to("old-share.hvault").success);
    EXPECT_TRUE(save("space.hvault", "[1]").success);
}

}  // namespace
}  // namespace tolvenar::vault
