#include "vault/commands.hpp"

#include <cstdio>
#include <string>

#include "crypto/envelope.hpp"
#include "vault/arguments.hpp"
#include "vault/containers.hpp"
#include "vault/file_io.hpp"
#include "vault/known_files.hpp"
#include "vault/pending_paths.hpp"

namespace tolvenar::vault::commands {

namespace {
Answer success(nlohmann::json value) {
    return {true, std::move(value)};
}
Answer failure(std::string text) {
    return {false, nlohmann::json(std::move(text))};
}

// An optional flag member: only a JSON true counts.
bool flag(const CallArguments& arguments, std::string_view key) {
    const auto* object = std::get_if<nlohmann::json>(&arguments);
    if (object == nullptr || !object->is_object()) {
        return false;
    }
    const auto member = object->find(key);
    return member != object->end() && member->is_boolean() && member->get<bool>();
}

bool is_missing_file_text(std::string_view text) {
    return text.ends_with("(os error 2)");
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Seals `content` under `password` and writes "v1:" + envelope to `path`
// as `guard` allows (and moves its expectation on past the write's own
// rewrites); a failed write's text follows `failure_prefix`. The secrets are
// the caller's wiping buffers and go with them.
Result<WriteOutcome> seal_to_file(std::string_view path, const crypto::SecretBuffer& password,
                                  const crypto::SecretBuffer& content, WriteGuard& guard,
                                  std::string_view failure_prefix) {
    Result<crypto::Bytes> envelope = crypto::encrypt_v1(content.text(), password.text());
    if (!envelope) {
        return make_error(envelope.error());
    }
    Result<WriteOutcome> written =
        write_file_guarded(path, {as_bytes(version_prefix), envelope.value()}, guard);
    if (!written) {
        return make_error(std::string(failure_prefix) + written.error());
    }
    return written;
}
}  // namespace

Answer save_vault(const CallArguments& arguments) {
    Result<std::string> filename = take_text(arguments, "save_vault", "filename");
    if (!filename) {
        return failure(filename.error());
    }
    Result<crypto::SecretBuffer> password = take_secret(arguments, "save_vault", "password");
    if (!password) {
        return failure(password.error());
    }
    Result<crypto::SecretBuffer> content = take_secret(arguments, "save_vault", "content");
    if (!content) {
        return failure(content.error());
    }
    const std::string path = resolve_vault_path(filename.value());
    const std::optional<FileStamp> known = remembered_vault_file(path);
    // A create, or the first save of a space that was missing when it was
    // opened: whatever appeared at the path since is someone's space, and
    // is never replaced, whatever the caller says.
    const bool only_new = flag(arguments, "create") || (known && !known->exists);
    WriteGuard guard{std::nullopt, only_new};
    if (only_new) {
        const std::optional<FileStamp> now = read_file_stamp(path);
        if (now && now->exists) {
            return failure(std::string(space_exists_text));
        }
    } else if (known && !flag(arguments, "overwrite")) {
        // Another program wrote the file since this process read or wrote
        // it: nothing is written unless the caller says to overwrite it.
        if (read_file_stamp(path) != known) {
            return failure(std::string(file_changed_text));
        }
        guard.expected = known;
    }
    Result<WriteOutcome> written =
        seal_to_file(path, password.value(), content.value(), guard, "Failed to save vault: ");
    // A save that fails or is refused may still have rewritten the file
    // itself (a save in place rolled back, the repair of one cut short):
    // what this process knows of the file follows, so that the next save
    // does not take that for another program's write.
    if (guard.expected && guard.expected != known) {
        remember_vault_file(path, *guard.expected);
    }
    if (!written) {
        return failure(written.error());
    }
    switch (written.value().kind) {
        case WriteOutcome::Kind::changed:
            return failure(std::string(file_changed_text));
        case WriteOutcome::Kind::exists:
            return failure(std::string(space_exists_text));
        case WriteOutcome::Kind::written:
            break;
    }
    remember_vault_file(path, written.value().stamp);
    return success(true);
}

Answer load_vault(const CallArguments& arguments) {
    Result<std::string> filename = take_text(arguments, "load_vault", "filename");
    if (!filename) {
        return failure(filename.error());
    }
    Result<crypto::SecretBuffer> password = take_secret(arguments, "load_vault", "password");
    if (!password) {
        return failure(password.error());
    }
    const std::string path = resolve_vault_path(filename.value());
    Result<FileContents> data = read_whole_file(path);
    if (!data) {
        if (is_missing_file_text(data.error())) {
            // The space starts empty; a file that appears before its first
            // save was made by someone else.
            remember_vault_file(path, FileStamp{});
        }
        return failure("Failed to read vault: " + data.error());
    }
    Result<std::string> opened =
        parse_and_decrypt_bytes(data.value().bytes, password.value().text());
    if (!opened) {
        return failure(opened.error());
    }
    remember_vault_file(path, data.value().stamp);
    return success(std::move(opened).value());
}

Answer export_shared_file(const CallArguments& arguments) {
    Result<std::string> path = take_text(arguments, "export_shared_file", "filePath");
    if (!path) {
        return failure(path.error());
    }
    Result<crypto::SecretBuffer> password =
        take_secret(arguments, "export_shared_file", "tempPassword");
    if (!password) {
        return failure(password.error());
    }
    Result<crypto::SecretBuffer> content = take_secret(arguments, "export_shared_file", "content");
    if (!content) {
        return failure(content.error());
    }
    // An export written over a space's own file would leave that space
    // holding only what was exported, under the share password.
    if (is_known_vault_file(path.value())) {
        return failure(std::string(export_onto_space_text));
    }
    WriteGuard anything;
    Result<WriteOutcome> written = seal_to_file(path.value(), password.value(), content.value(),
                                                anything, "Failed to export shared file: ");
    if (!written) {
        return failure(written.error());
    }
    return success(true);
}

Answer check_vault_exists(const CallArguments& arguments) {
    Result<std::string> path = take_text(arguments, "check_vault_exists", "path");
    if (!path) {
        return failure(path.error());
    }
    return success(path_exists(path.value()));
}

Answer encrypt_secret(const CallArguments& arguments) {
    Result<crypto::SecretBuffer> plaintext = take_secret(arguments, "encrypt_secret", "plaintext");
    if (!plaintext) {
        return failure(plaintext.error());
    }
    Result<crypto::SecretBuffer> key = take_secret(arguments, "encrypt_secret", "key");
    if (!key) {
        return failure(key.error());
    }
    Result<crypto::Bytes> envelope =
        crypto::encrypt_v1(plaintext.value().text(), key.value().text());
    if (!envelope) {
        return failure(envelope.error());
    }
    return success(make_sealed_secret_text(envelope.value()));
}

Answer decrypt_secret(const CallArguments& arguments) {
    Result<std::string> ciphertext = take_text(arguments, "decrypt_secret", "ciphertext");
    if (!ciphertext) {
        return failure(ciphertext.error());
    }
    Result<crypto::SecretBuffer> key = take_secret(arguments, "decrypt_secret", "key");
    if (!key) {
        return failure(key.error());
    }
    Result<std::string> opened = parse_and_decrypt_string(ciphertext.value(), key.value().text());
    if (!opened) {
        return failure(opened.error());
    }
    return success(std::move(opened).value());
}

Answer log_to_backend(const CallArguments& arguments) {
    Result<std::string> message = take_text(arguments, "log_to_backend", "message");
    if (!message) {
        return failure(message.error());
    }
    std::string line;
    line.reserve(log_tag.size() + message.value().size() + 1);
    line += log_tag;
    line += message.value();
    line += '\n';
    // Nobody waits for this answer; output that cannot be written is dropped.
    (void)std::fwrite(line.data(), 1, line.size(), stdout);
    (void)std::fflush(stdout);
    return success(nullptr);
}

Answer frontend_is_ready(const CallArguments&) {
    nlohmann::json paths = nlohmann::json::array();
    for (std::string& path : drain_pending_paths()) {
        paths.push_back(std::move(path));
    }
    return success(std::move(paths));
}

}  // namespace tolvenar::vault::commands
