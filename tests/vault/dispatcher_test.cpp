/*
 * Drives the vault commands through dispatch_command by name with JSON arguments, and each fixture
 * test runs in a fresh scratch working directory. The tests check save and load round trips, the
 * exact failure text each command answers with, and how paths are resolved for export and
 * existence checks. They also cover sealing and opening standalone secrets and the line the log
 * command prints. Every answer carries a success flag and a JSON value that holds either the
 * result or the error text.
 */
#include "vault/dispatcher.hpp"

#include <gtest/gtest.h>

#include "crypto/envelope.hpp"
#include "dispatch_support.hpp"
#include "test_support.hpp"
#include "vault/containers.hpp"

namespace tolvenar::vault {
namespace {

using nlohmann::json;
using testing::call;
using testing::read_file;

// Adds nothing to the scratch-directory fixture; the SecretCommands and LogToBackend tests do not
// use it and touch no files.
class Commands : public testing::ScratchDirectory {};

const std::string decryption_failed(crypto::decryption_failed_text);

TEST_F(Commands, SaveThenLoadRoundTrips) {
    // The non-ASCII title checks that content bytes pass through save and load unchanged.
    const std::string content = R"([{"id":"1","title":"手记","content":"<p>x</p>"}])";
    const Answer saved = call(
        "save_vault", {{"filename", "notes.hvault"}, {"password", "pw"}, {"content", content}});
    EXPECT_TRUE(saved.success) << saved.value;
    EXPECT_EQ(saved.value, true);

    const std::string file = read_file(directory_ / "notes.hvault");
    // A file is 63 bytes longer than its content: the 3-byte "v1:" label plus 60 bytes of envelope
    // around the plaintext. This matches the 65-byte envelope of a 5-byte plaintext in the
    // container tests.
    EXPECT_EQ(file.size(), content.size() + 63);
    EXPECT_EQ(file.substr(0, 3), "v1:");

    // Relative and absolute names reach the same file.
    for (const std::string& name :
         {std::string("notes.hvault"), (directory_ / "notes.hvault").string()}) {
        const Answer loaded = call("load_vault", {{"filename", name}, {"password", "pw"}});
        EXPECT_TRUE(loaded.success) << loaded.value;
        EXPECT_EQ(loaded.value, content);
    }
    // Passwords compare case-sensitively. A wrong one answers failure with the decryption text,
    // not a read error.
    const Answer wrong = call("load_vault", {{"filename", "notes.hvault"}, {"password", "pW"}});
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.value, decryption_failed);
}

TEST_F(Commands, LoadPassesReaderTextsThrough) {
    // Reader errors arrive unchanged, without the "Failed to read vault:" wrapper that file-system
    // errors get.
    testing::write_file(directory_ / "newer.hvault", "v2:" + std::string(80, 'x'));
    testing::write_file(directory_ / "short.hvault", "v1:");
    EXPECT_EQ(call("load_vault", {{"filename", "newer.hvault"}, {"password", "pw"}}).value,
              newer_version_text);
    EXPECT_EQ(call("load_vault", {{"filename", "short.hvault"}, {"password", "pw"}}).value,
              "Data too short");
}

TEST_F(Commands, FileFailureTexts) {
    struct Case {
        std::string command;
        json arguments;
        std::string text;
    };
    // The explicit length keeps the embedded NUL inside the name.
    const std::string nul_name("a\0b.hvault", 10);
    // OS errors appear as their message plus "(os error N)" after a prefix that depends on the
    // command. An empty name is the working directory for save and load but a missing path for
    // export. A name containing a NUL gets its own text.
    const Case cases[] = {
        {"load_vault",
         {{"filename", "missing.hvault"}, {"password", "pw"}},
         "Failed to read vault: No such file or directory (os error 2)"},
        {"save_vault",
         {{"filename", "no/such/dir/a.hvault"}, {"password", "pw"}, {"content", "[]"}},
         "Failed to save vault: No such file or directory (os error 2)"},
        {"save_vault",
         {{"filename", ""}, {"password", "pw"}, {"content", "[]"}},
         "Failed to save vault: Is a directory (os error 21)"},
        {"load_vault",
         {{"filename", ""}, {"password", "pw"}},
         "Failed to read vault: Is a directory (os error 21)"},
        {"save_vault",
         {{"filename", nul_name}, {"password", "pw"}, {"content", "[]"}},
         "Failed to save vault: file name contained an unexpected NUL byte"},
        {"load_vault",
         {{"filename", nul_name}, {"password", "pw"}},
         "Failed to read vault: file name contained an unexpected NUL byte"},
        {"export_shared_file",
         {{"filePath", "gone/x.hvault"}, {"tempPassword", "t"}, {"content", "[]"}},
         "Failed to export shared file: No such file or directory (os error 2)"},
        {"export_shared_file",
         {{"filePath", ""}, {"tempPassword", "t"}, {"content", "[]"}},
         "Failed to export shared file: No such file or directory (os error 2)"},
        {"save_vault",
         {{"filename", "plain/x.hvault"}, {"password", "pw"}, {"content", "[]"}},
         "Failed to save vault: Not a directory (os error 20)"},
    };
    testing::write_file(directory_ / "plain", "a file, not a directory");
    for (const auto& item : cases) {
        const Answer answer = call(item.command, item.arguments);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.value, item.text) << item.command << " " << item.arguments.dump();
    }
    // After all these failures only the plain file remains, so no failed save or export leaves a
    // file or side file behind.
    EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
}

TEST_F(Commands, ExportUsesItsPathAsGivenAndOpensAsAVaultFile) {
    // The export path is resolved against the working directory, and the result loads as an
    // ordinary vault with the temporary password.
    std::filesystem::create_directory(directory_ / "out");
    const Answer exported =
        call("export_shared_file",
             {{"filePath", "out/share.hvault"}, {"tempPassword", "temp"}, {"content", "[1]"}});
    EXPECT_TRUE(exported.success) << exported.value;
    EXPECT_EQ(exported.value, true);
    EXPECT_EQ(call("load_vault", {{"filename", "out/share.hvault"}, {"password", "temp"}}).value,
              "[1]");
}

TEST_F(Commands, CheckVaultExists) {
    testing::write_file(directory_ / "file.hvault", "x");
    std::filesystem::create_directory(directory_ / "folder");
    std::filesystem::create_symlink(directory_ / "nowhere", directory_ / "dangling");
    std::filesystem::create_symlink(directory_ / "file.hvault", directory_ / "link");
    // Existence follows symbolic links and counts directories. A dangling link, an empty name, a
    // name containing a NUL and a path through a regular file all answer false, yet success is
    // true in every case.
    const std::pair<std::string, bool> cases[] = {
        {"file.hvault", true},    {(directory_ / "file.hvault").string(), true},
        {"folder", true},         {"link", true},
        {"dangling", false},      {"", false},
        {"missing", false},       {std::string("file.hvault\0x", 13), false},
        {"file.hvault/x", false},
    };
    for (const auto& [path, exists] : cases) {
        const Answer answer = call("check_vault_exists", {{"path", path}});
        EXPECT_TRUE(answer.success);
        EXPECT_EQ(answer.value, exists) << path;
    }
}

TEST(SecretCommands, EncryptAndDecryptSecret) {
    const Answer empty = call("encrypt_secret", {{"plaintext", ""}, {"key", "k"}});
    ASSERT_TRUE(empty.success);
    const std::string text = empty.value.get<std::string>();
    // An empty plaintext still seals to a 60-byte envelope, whose 20 groups of three bytes give 80
    // symbols; with "v1:" that makes 83.
    EXPECT_EQ(text.size(), 83u);
    EXPECT_EQ(text.substr(0, 3), "v1:");
    EXPECT_EQ(call("decrypt_secret", {{"ciphertext", text}, {"key", "k"}}).value, "");

    const Answer sealed = call("encrypt_secret", {{"plaintext", "密码 123"}, {"key", "k"}});
    ASSERT_TRUE(sealed.success);
    // "密码 123" is 10 UTF-8 bytes, so its 70-byte envelope becomes 4 * 24 = 96 symbols, plus the
    // prefix for 99.
    EXPECT_EQ(sealed.value.get<std::string>().size(), 3 + 4 * ((10 + 60 + 2) / 3));
    EXPECT_EQ(call("decrypt_secret", {{"ciphertext", sealed.value}, {"key", "k"}}).value,
              "密码 123");

    const Answer other = call("decrypt_secret", {{"ciphertext", sealed.value}, {"key", "K"}});
    EXPECT_FALSE(other.success);
    EXPECT_EQ(other.value, decryption_failed);
    // Base64 errors come back prefixed with "Invalid Base64 format: ".
    EXPECT_EQ(call("decrypt_secret", {{"ciphertext", "v1:QQ"}, {"key", "k"}}).value,
              "Invalid Base64 format: Invalid padding");
}

TEST(SecretCommands, SealedTextMatchesTheKnownAnswer) {
    const auto& vectors = tolvenar::testing::known_vectors();
    for (const auto& vector : vectors) {
        // Pinning the salt and nonce makes sealing deterministic, so the answer must equal the
        // stored text byte for byte.
        tolvenar::testing::FixedRandom random({vector.salt, vector.nonce});
        const Answer sealed =
            call("encrypt_secret", {{"plaintext", vector.plaintext}, {"key", vector.password}});
        EXPECT_EQ(sealed.value, vector.sealed_secret_text) << vector.name;
    }
}

TEST(SecretCommands, FailedRandomSourceIsAnsweredAsAnError) {
    // With no blocks to hand out, the source fails on its first draw, and its message becomes the
    // command's error.
    tolvenar::testing::FixedRandom random({});
    const Answer answer = call("encrypt_secret", {{"plaintext", "x"}, {"key", "k"}});
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.value, "test random source exhausted");
}

TEST(LogToBackend, PrintsOneTaggedLineAndAnswersNull) {
    // The printed line is the fixed tag, one space, the message unchanged and one newline, even
    // for an empty message. Leading and trailing spaces and embedded newlines are kept.
    const std::pair<std::string, std::string> cases[] = {
        {"", "[Frontend 穿透日志] \n"},
        {"  ready ", "[Frontend 穿透日志]   ready \n"},
        {"two\nlines", "[Frontend 穿透日志] two\nlines\n"},
    };
    for (const auto& [message, line] : cases) {
        ::testing::internal::CaptureStdout();
        const Answer answer = call("log_to_backend", {{"message", message}});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
        EXPECT_TRUE(answer.success);
        // Logging answers success with a JSON null value.
        EXPECT_TRUE(answer.value.is_null());
    }
}

}  // namespace
}  // namespace tolvenar::vault
