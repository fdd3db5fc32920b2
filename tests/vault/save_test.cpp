// Replacing vault files: permission bits, symbolic links, what a failed or
// killed save leaves behind, and paths that are not regular files.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "dispatch_support.hpp"
#include "test_support.hpp"
#include "vault/commands.hpp"
#include "vault/file_io.hpp"
#include "vault/save_journal.hpp"

namespace tolvenar::vault {
namespace {

using testing::call;
using testing::read_file;

const std::string changed_text(commands::file_changed_text);

class Saving : public testing::ScratchDirectory {
  protected:
    // Exits 0 when a save larger than the limit fails with the system's text.
    [[noreturn]] void save_under_file_size_limit() {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Answer answer = save("a.hvault", std::string(100000, 'n'));
        const bool expected =
            !answer.success && answer.value == "Failed to save vault: File too large (os error 27)";
        std::_Exit(expected ? 0 : 1);
    }

    Answer save(const std::string& name, const std::string& content) {
        return call("save_vault", {{"filename", name}, {"password", "pw"}, {"content", content}});
    }
    std::string load(const std::string& name) {
        return call("load_vault", {{"filename", name}, {"password", "pw"}})
            .value.get<std::string>();
    }
    mode_t mode_of(const std::string& name) {
        struct stat status {};
        EXPECT_EQ(::stat((directory_ / name).c_str(), &status), 0);
        return status.st_mode & 07777;
    }
};

TEST_F(Saving, ExistingFileKeepsItsPermissionBits) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
        const std::string name = "kept-" + std::to_string(mode) + ".hvault";
        ASSERT_TRUE(save(name, "old").success);
        ASSERT_EQ(::chmod((directory_ / name).c_str(), mode), 0);
        forget_vault_files();  // as at a new start: the mode change asks nothing then
        ASSERT_TRUE(save(name, "new").success);
        EXPECT_EQ(mode_of(name), mode) << name;
        EXPECT_EQ(load(name), "new");
    }
    EXPECT_EQ(entries().size(), 3u);
}

// A vault or an export is what an offline password guess needs: new ones are
// the owner's alone, whatever the umask lets through.
TEST_F(Saving, NewVaultsAndExportsAreTheOwnersAlone) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0277}}) {
        const mode_t previous = ::umask(mask);
        const std::string vault = "new-" + std::to_string(mask) + ".hvault";
        const std::string shared = "shared-" + std::to_string(mask) + ".hvault";
        const Answer saved = save(vault, "[]");
        const Answer exported = call(
            "export_shared_file", {{"filePath", shared}, {"tempPassword", "t"}, {"content", "[]"}});
        ::umask(previous);
        ASSERT_TRUE(saved.success) << saved.value;
        ASSERT_TRUE(exported.success) << exported.value;
        EXPECT_EQ(mode_of(vault), 0600u & ~mask) << vault;
        EXPECT_EQ(mode_of(shared), 0600u & ~mask) << shared;
    }
}

TEST_F(Saving, SymbolicLinkIsFollowedAndStaysALink) {
    std::filesystem::create_directory(directory_ / "real");
    ASSERT_TRUE(save("real/target.hvault", "old").success);
    std::filesystem::create_symlink("real/target.hvault", directory_ / "link.hvault");
    std::filesystem::create_symlink("real/fresh.hvault", directory_ / "dangling.hvault");

    ASSERT_TRUE(save("link.hvault", "through the link").success);
    EXPECT_TRUE(std::filesystem::is_symlink(directory_ / "link.hvault"));
    EXPECT_EQ(load("real/target.hvault"), "through the link");

    // A link to a file that does not exist yet creates that file.
    ASSERT_TRUE(save("dangling.hvault", "created").success);
    EXPECT_TRUE(std::filesystem::is_symlink(directory_ / "dangling.hvault"));
    EXPECT_EQ(load("real/fresh.hvault"), "created");
    EXPECT_EQ(entries("real"), (std::vector<std::string>{"fresh.hvault", "target.hvault"}));
}

TEST_F(Saving, FailedSealWritesNothingAndKeepsTheOldFile) {
    ASSERT_TRUE(save("a.hvault", "old").success);
    const std::string before = read_file(directory_ / "a.hvault");
    tolvenar::testing::FixedRandom exhausted({});
    EXPECT_FALSE(save("a.hvault", "new").success);
    EXPECT_FALSE(save("b.hvault", "new").success);
    EXPECT_EQ(read_file(directory_ / "a.hvault"), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.hvault"});
}

TEST_F(Saving, WriteIntoADeviceHappensInPlace) {
    const Answer answer = call(
        "export_shared_file", {{"filePath", "/dev/null"}, {"tempPassword", "t"}, {"content", "x"}});
    EXPECT_TRUE(answer.success) << answer.value;
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(Saving, SaveCutShortByAFileSizeLimitLeavesTheOldFileAndNoSideFile) {
    ASSERT_TRUE(save("a.hvault", "old contents").success);
    const std::string before = read_file(directory_ / "a.hvault");
    // The limit applies to the whole process, so the save runs in a child.
    EXPECT_EXIT(save_under_file_size_limit(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(directory_ / "a.hvault"), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.hvault"});
    EXPECT_EQ(load("a.hvault"), "old contents");
}

TEST(IoErrorText, SystemDescriptionThenTheNumber) {
    EXPECT_EQ(io_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_text(13), "Permission denied (os error 13)");
    EXPECT_EQ(io_error_text(28), "No space left on device (os error 28)");
}

TEST(ResolveVaultPath, AppendsToTheWorkingDirectoryLiterally) {
    const std::string base = std::filesystem::current_path().string();
    EXPECT_EQ(resolve_vault_path("a.hvault"), base + "/a.hvault");
    EXPECT_EQ(resolve_vault_path("../x/./a.hvault"), base + "/../x/./a.hvault");
    EXPECT_EQ(resolve_vault_path("/abs/a.hvault"), "/abs/a.hvault");
    EXPECT_EQ(resolve_vault_path(""), base);
}

}  // namespace
}  // namespace tolvenar::vault

namespace tolvenar::vault {
namespace {

TEST(ReadWholeFile, ReadsPastAReportedSizeThatIsWrong) {
    // Files under /proc report a size of 0 but have contents.
    Result<FileContents> status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status);
    const std::string text(status.value().bytes.begin(), status.value().bytes.end());
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace tolvenar::vault

namespace tolvenar::vault {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A pid that no process has: a child that has already been reaped.
pid_t finished_process() {
    const pid_t child = ::fork();
    if (child == 0) {
        std::_Exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

class OddPaths : public testing::ScratchDirectory {
  protected:
    // A hang shows as the test process killed by the alarm, not as a slow pass.
    void SetUp() override {
        ScratchDirectory::SetUp();
        ::alarm(20);
    }
    void TearDown() override {
        ::alarm(0);
        ScratchDirectory::TearDown();
    }
};

TEST_F(OddPaths, LoadsAnswerAtOnceForWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo((directory_ / "pipe.hvault").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", directory_ / "zero.hvault");
    std::filesystem::create_directory(directory_ / "folder.hvault");
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.hvault", "Failed to read vault: Not a regular file: named pipe (FIFO)"},
        {"zero.hvault", "Failed to read vault: Not a regular file: character device"},
        {"folder.hvault", "Failed to read vault: Is a directory (os error 21)"},
    };
    for (const auto& [name, expected] : cases) {
        const Answer answer = call("load_vault", {{"filename", name}, {"password", "pw"}});
        EXPECT_FALSE(answer.success) << name;
        EXPECT_EQ(answer.value, expected) << name;
    }
}

TEST_F(OddPaths, SaveIntoAPipeWithoutAReaderFailsAtOnce) {
    ASSERT_EQ(::mkfifo((directory_ / "pipe.hvault").c_str(), 0600), 0);
    const Answer answer =
        call("save_vault", {{"filename", "pipe.hvault"}, {"password", "pw"}, {"content", "x"}});
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.value, "Failed to save vault: No such device or address (os error 6)");
}

TEST_F(Saving, RemovesTheSideFilesOfKilledSavesOfTheSameName) {
    ASSERT_TRUE(save("a.hvault", "old").success);
    const std::string gone = std::to_string(finished_process());
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> left_behind = {
        ".a.hvault.tmp-" + gone + "-0",     // a killed save of this vault
        ".a.hvault.tmp-" + running + "-3",  // a save still running
        ".b.hvault.tmp-" + gone + "-0",     // another vault's
        ".a.hvault.tmp-notes",              // not a side file's name
    };
    for (const std::string& name : left_behind) {
        std::ofstream(directory_ / name) << "sealed";
    }
    ASSERT_TRUE(save("a.hvault", "new").success);
    EXPECT_EQ(load("a.hvault"), "new");
    std::vector<std::string> expected = {"a.hvault", left_behind[1], left_behind[2],
                                         left_behind[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

// Saves written in place, as where the directory refuses new entries; the
// copy of the old file lives in a data directory inside the scratch one.
class InPlaceSaving : public Saving {
  protected:
    void SetUp() override {
        Saving::SetUp();
        const char* previous = std::getenv("XDG_DATA_HOME");
        previous_data_home_ = previous == nullptr ? "" : previous;
        had_data_home_ = previous != nullptr;
        ::setenv("XDG_DATA_HOME", (directory_ / "data").c_str(), 1);
        std::filesystem::create_directory(directory_ / "vaults");
    }
    void TearDown() override {
        if (had_data_home_) {
            ::setenv("XDG_DATA_HOME", previous_data_home_.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        Saving::TearDown();
    }

    // Writes a sealed vault in place until the file-size limit kills the
    // process part-way through the new contents.
    [[noreturn]] void save_in_place_killed_part_way(const std::string& path) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit = {16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string contents(100000, 'n');
        std::optional<FileStamp> anything;
        (void)write_in_place_with_journal(path, {bytes_of(contents)}, anything);
        std::_Exit(0);
    }

    // Another instance's save in place, killed once it has kept the old file
    // and before it overwrites a byte: the file is as it was, and the copy
    // of it waits to be put back.
    [[noreturn]] void save_in_place_killed_before_the_first_byte(const std::string& path) {
        const testing::PlacingHook hook(testing::PlacingMoment::before_placing,
                                        [] { ::raise(SIGKILL); });
        std::optional<FileStamp> anything;
        (void)write_in_place_with_journal(path, {bytes_of("v1:theirs")}, anything);
        std::_Exit(0);
    }

    // Runs `steps` in a child process that permission bits stop (root runs
    // them as an unprivileged user), so that a directory without write
    // permission refuses new entries and every save into it is written in
    // place; the test fails with the child.
    void as_unprivileged_user(const std::function<void()>& steps) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0) {
                constexpr uid_t nobody = 65534;
                for (const auto& owned : {directory_, directory_ / "vaults"}) {
                    if (::chown(owned.c_str(), nobody, nobody) != 0) {
                        std::_Exit(100);
                    }
                }
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                    ::setuid(nobody) != 0) {
                    std::_Exit(100);
                }
            }
            steps();
            std::fflush(stdout);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    std::vector<std::string> journal_entries() {
        const std::filesystem::path journal = save_journal_directory();
        std::vector<std::string> names;
        if (std::filesystem::exists(journal)) {
            for (const auto& entry : std::filesystem::directory_iterator(journal)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    std::string previous_data_home_;
    bool had_data_home_ = false;
};

TEST_F(InPlaceSaving, KeepsTheFileAndLeavesNoCopy) {
    ASSERT_TRUE(save("vaults/a.hvault", "old").success);
    ASSERT_EQ(::chmod((directory_ / "vaults/a.hvault").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat((directory_ / "vaults/a.hvault").c_str(), &before), 0);
    const std::string path = (directory_ / "vaults/a.hvault").string();
    const std::string bigger(5000, 'b');
    const std::string smaller = "v1:short";
    std::optional<FileStamp> anything;
    ASSERT_TRUE(write_in_place_with_journal(path, {bytes_of(bigger)}, anything));
    EXPECT_EQ(read_file(path), bigger);
    ASSERT_TRUE(write_in_place_with_journal(
        path, {bytes_of(smaller.substr(0, 3)), bytes_of(smaller.substr(3))}, anything));
    EXPECT_EQ(read_file(path), smaller);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(mode_of("vaults/a.hvault"), 0640u);
    EXPECT_EQ(entries("vaults"), std::vector<std::string>{"a.hvault"});
    EXPECT_EQ(journal_entries(), std::vector<std::string>{});
}

TEST_F(InPlaceSaving, AKilledSaveIsUndoneByTheNextLoad) {
    ASSERT_TRUE(save("vaults/a.hvault", "old").success);
    const std::string path = (directory_ / "vaults/a.hvault").string();
    EXPECT_EXIT(save_in_place_killed_part_way(path), ::testing::KilledBySignal(SIGXFSZ), "");
    ASSERT_EQ(std::filesystem::file_size(path), 16384u);  // cut off mid-way
    EXPECT_EQ(journal_entries().size(), 1u);

    EXPECT_EQ(load("vaults/a.hvault"), "old");
    EXPECT_EQ(journal_entries(), std::vector<std::string>{});
    EXPECT_EQ(entries("vaults"), std::vector<std::string>{"a.hvault"});
    // The repair rewrote the file; the load remembers it as repaired, so the
    // next save does not take the repair for another program's write.
    EXPECT_TRUE(save("vaults/a.hvault", "after the repair").success);
}

// The last look comes right before the first byte is overwritten: a change
// after the save began leaves the other program's file and no copy behind.
TEST_F(InPlaceSaving, WritesNothingOverAFileChangedBeforeTheFirstByte) {
    ASSERT_TRUE(save("vaults/a.hvault", "old").success);
    const std::string path = (directory_ / "vaults/a.hvault").string();
    std::optional<FileStamp> expected = read_file_stamp(path);
    ASSERT_TRUE(expected && expected->exists);
    const std::string mine = "v1:mine";
    {
        const testing::PlacingHook hook(testing::PlacingMoment::before_placing,
                                        [&] { testing::write_file(path, "theirs, in place"); });
        const Result<WriteOutcome> refused =
            write_in_place_with_journal(path, {bytes_of(mine)}, expected);
        ASSERT_TRUE(refused) << refused.error();
        EXPECT_EQ(refused.value().kind, WriteOutcome::Kind::changed);
    }
    EXPECT_EQ(read_file(path), "theirs, in place");
    EXPECT_EQ(journal_entries(), std::vector<std::string>{});

    std::optional<FileStamp> now = read_file_stamp(path);
    const Result<WriteOutcome> written = write_in_place_with_journal(path, {bytes_of(mine)}, now);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written.value().kind, WriteOutcome::Kind::written);
    EXPECT_EQ(read_file(path), mine);
    EXPECT_EQ(read_file_stamp(path), written.value().stamp);
}

TEST_F(InPlaceSaving, AKilledSaveIsUndoneBeforeTheNextSave) {
    ASSERT_TRUE(save("vaults/a.hvault", "old").success);
    const std::string path = (directory_ / "vaults/a.hvault").string();
    EXPECT_EXIT(save_in_place_killed_part_way(path), ::testing::KilledBySignal(SIGXFSZ), "");
    forget_vault_files();  // the next save comes from a new process, as after a crash
    ASSERT_TRUE(save("vaults/a.hvault", "newer").success);
    EXPECT_EQ(load("vaults/a.hvault"), "newer");
    EXPECT_EQ(journal_entries(), std::vector<std::string>{});
}

// Putting back what a save cut short kept of the file rewrites the file, but
// changes nothing another program would: the save that does it goes on. A
// write by another program after the repair still stops it.
TEST_F(InPlaceSaving, RepairingAnInterruptedSaveIsNoOtherProgramsChange) {
    const std::string path = (directory_ / "vaults/a.hvault").string();
    for (const bool changed_after_the_repair : {false, true}) {
        SCOPED_TRACE(changed_after_the_repair ? "changed after the repair" : "unchanged");
        ASSERT_TRUE(save("vaults/a.hvault", "old").success);
        const std::string before = read_file(path);
        EXPECT_EXIT(save_in_place_killed_before_the_first_byte(path),
                    ::testing::KilledBySignal(SIGKILL), "");
        ASSERT_EQ(journal_entries().size(), 1u);
        ASSERT_EQ(read_file(path), before);

        std::optional<testing::PlacingHook> theirs;
        if (changed_after_the_repair) {
            theirs.emplace(testing::PlacingMoment::before_placing,
                           [&] { testing::write_file(path, "theirs, in place"); });
        }
        const Answer answer = save("vaults/a.hvault", "mine");
        EXPECT_EQ(journal_entries(), std::vector<std::string>{});
        if (changed_after_the_repair) {
            EXPECT_EQ(answer.value, changed_text);
            EXPECT_EQ(read_file(path), "theirs, in place");
        } else {
            EXPECT_TRUE(answer.success) << answer.value;
            EXPECT_EQ(load("vaults/a.hvault"), "mine");
        }
    }
}

// A save in place that fails is rolled back: the old contents go back over
// the file, which the next save must not take for another program's write.
// Another program's write after the rollback still stops it.
TEST_F(InPlaceSaving, ARolledBackSaveIsNoOtherProgramsChange) {
    as_unprivileged_user([&] {
        const std::string path = (directory_ / "vaults/a.hvault").string();
        ASSERT_TRUE(save("vaults/a.hvault", "old").success);
        const std::string before = read_file(path);
        ASSERT_EQ(::chmod((directory_ / "vaults").c_str(), 0555), 0);
        rlimit unlimited{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        {
            // Once the old file is kept: the new contents no longer fit.
            const testing::PlacingHook limit(testing::PlacingMoment::before_placing, [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small = {16384, unlimited.rlim_max};
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
            EXPECT_EQ(save("vaults/a.hvault", std::string(100000, 'n')).value,
                      "Failed to save vault: File too large (os error 27)");
            EXPECT_TRUE(limit.fired());
        }
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        EXPECT_EQ(read_file(path), before);
        EXPECT_EQ(journal_entries(), std::vector<std::string>{});

        const Answer after = save("vaults/a.hvault", "after the rollback");
        EXPECT_TRUE(after.success) << after.value;
        testing::write_file(path, read_file(path) + "x");  // another program, in place
        EXPECT_EQ(save("vaults/a.hvault", "mine").value, changed_text);
    });
    ::chmod((directory_ / "vaults").c_str(), 0755);
}

}  // namespace
}  // namespace tolvenar::vault
