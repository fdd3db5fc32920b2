// A save that finds its vault file changed by another program asks first, a
// create never replaces a file, and an export never lands on a space's own
// file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "dispatch_support.hpp"
#include "vault/commands.hpp"

namespace tolvenar::vault {
namespace {

using testing::call;
using testing::read_file;
using testing::write_file;

const std::string changed_text(commands::file_changed_text);
const std::string exists_text(commands::space_exists_text);
const std::string onto_space_text(commands::export_onto_space_text);

using testing::PlacingHook;
using vault::testing::PlacingMoment;

class KnownFiles : public testing::ScratchDirectory {
  protected:
    Answer save(const std::string& name, const std::string& content, bool overwrite = false) {
        nlohmann::json arguments = {{"filename", name}, {"password", "pw"}, {"content", content}};
        if (overwrite) {
            arguments["overwrite"] = true;
        }
        return call("save_vault", arguments);
    }
    Answer create(const std::string& name, const std::string& password) {
        return call("save_vault", {{"filename", name},
                                   {"password", password},
                                   {"content", "[\"" + password + "\"]"},
                                   {"create", true}});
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
        ASSERT_TRUE(save(".other", content, /*overwrite=*/true).success);
        std::filesystem::rename(directory_ / ".other", directory_ / name);
    }
    enum class Change { replaced, rewritten, removed, rewritten_keeping_size_and_time };
    void change(Change how) {
        const std::filesystem::path file = directory_ / "a.hvault";
        switch (how) {
            case Change::replaced:
                write_elsewhere("a.hvault", "[\"theirs\"]");
                break;
            case Change::rewritten:
                write_file(file, read_file(file) + "x");  // same inode, new size
                break;
            case Change::removed:
                std::filesystem::remove(file);
                break;
            case Change::rewritten_keeping_size_and_time:
                rewrite_keeping_size_and_time(file);
                break;
        }
    }
    // As `touch -r` after an edit, or `rsync --inplace -t`: the same size and
    // modification time, other bytes. Only the status change time tells.
    static void rewrite_keeping_size_and_time(const std::filesystem::path& file) {
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        // File times come from the coarse clock: wait until it has moved on.
        for (timespec now{};
             ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
             (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec <= before.st_ctim.tv_nsec);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::string bytes = read_file(file);
        bytes.back() = static_cast<char>(bytes.back() ^ 1);
        write_file(file, bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
};

TEST_F(KnownFiles, SaveAfterLoadWritesWhileTheFileIsUnchanged) {
    ASSERT_TRUE(save("a.hvault", "[1]").success);
    ASSERT_TRUE(load("a.hvault").success);
    EXPECT_TRUE(save("a.hvault", "[2]").success);
    EXPECT_TRUE(save("a.hvault", "[3]").success);  // its own save is no change
    EXPECT_EQ(load("a.hvault").value, "[3]");
}

// Replaced (a new inode), rewritten in place (same inode, new size),
// removed, or rewritten keeping size and modification time: each is refused
// until the caller says overwrite, whether it happened before the save, while
// the save sealed (after its first look), or right after the last save put
// its file in place (before that save took the file's stamp).
TEST_F(KnownFiles, SaveRefusesAFileChangedAfterLoad) {
    enum class When { before_save, while_sealing, right_after_last_save };
    const std::pair<Change, const char*> changes[] = {
        {Change::replaced, "replaced"},
        {Change::rewritten, "rewritten in place"},
        {Change::removed, "removed"},
        {Change::rewritten_keeping_size_and_time, "rewritten keeping size and time"},
    };
    const std::pair<When, const char*> moments[] = {
        {When::before_save, "before the save"},
        {When::while_sealing, "while the save seals"},
        {When::right_after_last_save, "right after the last save"},
    };
    for (const auto& [how, how_name] : changes) {
        for (const auto& [when, when_name] : moments) {
            if (how == Change::rewritten_keeping_size_and_time &&
                when == When::right_after_last_save) {
                // The move into place sets the status change time too, and in
                // the instant after it such a rewrite looks the same.
                continue;
            }
            SCOPED_TRACE(std::string(how_name) + ", " + when_name);
            ASSERT_TRUE(save("a.hvault", "[1]").success);
            ASSERT_TRUE(load("a.hvault").success);
            bool existed = false;
            std::string theirs;
            auto change_it = [&, how = how] {
                change(how);
                existed = std::filesystem::exists(directory_ / "a.hvault");
                theirs = existed ? read_file(directory_ / "a.hvault") : "";
            };
            {
                std::optional<PlacingHook> hook;
                if (when == When::right_after_last_save) {
                    hook.emplace(PlacingMoment::after_placing, change_it);
                    ASSERT_TRUE(save("a.hvault", "[2]").success);
                } else if (when == When::while_sealing) {
                    hook.emplace(PlacingMoment::before_placing, change_it);
                } else {
                    change_it();
                }
                EXPECT_EQ(save("a.hvault", "[\"mine\"]").value, changed_text);
                if (hook) {
                    EXPECT_TRUE(hook->fired());
                }
            }
            EXPECT_EQ(std::filesystem::exists(directory_ / "a.hvault"), existed);
            if (existed) {
                EXPECT_EQ(read_file(directory_ / "a.hvault"), theirs);
            }
            EXPECT_EQ(entries(),
                      existed ? std::vector<std::string>{"a.hvault"} : std::vector<std::string>{});
            EXPECT_TRUE(save("a.hvault", "[\"mine\"]", /*overwrite=*/true).success);
            EXPECT_EQ(load("a.hvault").value, "[\"mine\"]");
        }
    }
}

// A create, and the first save of a space that was missing when it was
// opened, write nothing over a file that appeared meanwhile: before the
// save began, or while it sealed (a second instance's create of the same
// file, another program's write), after every check a save could make.
TEST_F(KnownFiles, ACreateNeverReplacesAFileThatAppeared) {
    struct Case {
        const char* name;
        bool missing_at_load;  // else the create flag
        bool while_sealing;    // else before the save
        bool by_second_create;
    };
    const Case cases[] = {
        {"create, file there first", false, false, false},
        {"create, second create meanwhile", false, true, true},
        {"create, other program meanwhile", false, true, false},
        {"missing at load, file there first", true, false, false},
        {"missing at load, second create meanwhile", true, true, true},
        {"missing at load, other program meanwhile", true, true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        forget_vault_files();
        std::filesystem::remove(directory_ / "new.hvault");
        auto appear = [&] {
            if (each.by_second_create) {
                ASSERT_TRUE(create("new.hvault", "theirs").success);
            } else {
                ASSERT_TRUE(call("save_vault", {{"filename", ".other"},
                                                {"password", "theirs"},
                                                {"content", "[\"theirs\"]"}})
                                .success);
                std::filesystem::rename(directory_ / ".other", directory_ / "new.hvault");
            }
        };
        if (each.missing_at_load) {
            ASSERT_FALSE(load("new.hvault").success);
        }
        std::optional<PlacingHook> hook;
        if (each.while_sealing) {
            hook.emplace(PlacingMoment::before_placing, appear);
        } else {
            appear();
        }
        const Answer answer = each.missing_at_load ? save("new.hvault", "[\"mine\"]", true)
                                                   : create("new.hvault", "pw");
        EXPECT_EQ(answer.value, exists_text);
        if (hook) {
            EXPECT_TRUE(hook->fired());
            hook.reset();
        }
        EXPECT_EQ(call("load_vault", {{"filename", "new.hvault"}, {"password", "theirs"}}).value,
                  "[\"theirs\"]");
        EXPECT_EQ(entries(), std::vector<std::string>{"new.hvault"});
    }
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
    std::filesystem::create_hard_link(directory_ / "space.hvault", directory_ / "hard.hvault");
    std::filesystem::create_symlink(directory_ / "space.hvault", directory_ / "soft.hvault");
    ASSERT_TRUE(load("space.hvault").success);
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

// A space not yet on disk, reached by its name, through a symbolic link to
// it (from another folder, through a second link), or named by the link it
// was opened through: the export is refused and creates no file.
TEST_F(KnownFiles, ExportOntoTheNameOfANewSpaceNotYetSavedIsRefused) {
    std::filesystem::create_directory(directory_ / "sub");
    std::filesystem::create_symlink("new.hvault", directory_ / "soft.hvault");
    std::filesystem::create_symlink("../soft.hvault", directory_ / "sub/twice.hvault");
    std::filesystem::create_symlink("sub/later.hvault", directory_ / "opened-by-link.hvault");
    EXPECT_FALSE(load("new.hvault").success);
    EXPECT_FALSE(load("opened-by-link.hvault").success);
    for (const char* path :
         {"./new.hvault", "soft.hvault", "sub/twice.hvault", "sub/later.hvault"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(export_to(path).value, onto_space_text);
    }
    EXPECT_FALSE(std::filesystem::exists(directory_ / "new.hvault"));
    EXPECT_FALSE(std::filesystem::exists(directory_ / "sub/later.hvault"));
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
