#include "vault/commands.hpp"

#include <cstdio>
#include <string>

#include "crypto/envelope.hpp"
#include "vault/arguments.hpp"
#include "vault/containers.hpp"
#include "vault/file_io.hpp"
#include "vault/pending_paths.hpp"

namespace tolvenar::vault::commands {

namespace {
Answer success(nlohmann::json value) {
    return {true, std::move(value)};
}
Answer failure(std::string text) {
    return {false, nlohmann::json(std::move(text))};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Seals `content` under `password` and writes "v1:" + envelope to `path`.
// The secrets are the caller's wiping buffers and go with them.
Answer seal_to_file(std::string_view path, const crypto::SecretBuffer& password,
                    const crypto::SecretBuffer& content, std::string_view failure_prefix) {
    Result<crypto::Bytes> envelope = crypto::encrypt_v1(content.text(), password.text());
    if (!envelope) {
        return failure(envelope.error());
    }
    Status written = write_file_replacing(path, {as_bytes(version_prefix), envelope.value()});
    if (!written) {
        return failure(std::string(failure_prefix) + written.error());
    }
    return success(true);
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
    return seal_to_file(resolve_vault_path(filename.value()), password.value(), content.value(),
                        "Failed to save vault: ");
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
    Result<std::vector<std::uint8_t>> data = read_whole_file(resolve_vault_path(filename.value()));
    if (!data) {
        return failure("Failed to read vault: " + data.error());
    }
    Result<std::string> opened = parse_and_decrypt_bytes(data.value(), password.value().text());
    if (!opened) {
        return failure(opened.error());
    }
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
    return seal_to_file(path.value(), password.value(), content.value(),
                        "Failed to export shared file: ");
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
