// Replacing vault files: permission bits, symbolic links, and what a failed
// save leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "dispatch_support.hpp"
#include "test_support.hpp"
#include "vault/file_io.hpp"

namespace tolvenar::vault {
namespace {

using testing::call;
using testing::read_file;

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
    ASSERT_TRUE(save("a.hvault", "old").success);
    ASSERT_EQ(::chmod((directory_ / "a.hvault").c_str(), 0600), 0);
    ASSERT_TRUE(save("a.hvault", "new").success);
    EXPECT_EQ(mode_of("a.hvault"), 0600u);
    EXPECT_EQ(load("a.hvault"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.hvault"});
}

TEST_F(Saving, NewFileGetsTheModeLessTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        const mode_t previous = ::umask(mask);
        const std::string name = "new-" + std::to_string(mask) + ".hvault";
        const Answer answer = save(name, "[]");
        ::umask(previous);
        ASSERT_TRUE(answer.success) << answer.value;
        EXPECT_EQ(mode_of(name), 0666u & ~mask) << name;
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
    Result<std::vector<std::uint8_t>> status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status);
    const std::string text(status.value().begin(), status.value().end());
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace tolvenar::vault
