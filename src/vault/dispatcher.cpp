#include "vault/dispatcher.hpp"

#include <array>
#include <new>
#include <utility>

#include "crypto/envelope.hpp"
#include "vault/commands.hpp"

namespace tolvenar::vault {

namespace {
using Body = Answer (*)(const CallArguments&);

constexpr std::array<std::pair<std::string_view, Body>, 8> command_table{{
    {"save_vault", commands::save_vault},
    {"load_vault", commands::load_vault},
    {"export_shared_file", commands::export_shared_file},
    {"check_vault_exists", commands::check_vault_exists},
    {"encrypt_secret", commands::encrypt_secret},
    {"decrypt_secret", commands::decrypt_secret},
    {"log_to_backend", commands::log_to_backend},
    {"frontend_is_ready", commands::frontend_is_ready},
}};

constexpr std::string_view save_arguments[] = {"filename", "password", "content"};
constexpr std::string_view load_arguments[] = {"filename", "password"};
constexpr std::string_view export_arguments[] = {"filePath", "tempPassword", "content"};
constexpr std::string_view exists_arguments[] = {"path"};
constexpr std::string_view encrypt_arguments[] = {"plaintext", "key"};
constexpr std::string_view decrypt_arguments[] = {"ciphertext", "key"};
constexpr std::string_view log_arguments[] = {"message"};

constexpr std::array<CommandSignature, 8> signatures{{
    {"save_vault", save_arguments},
    {"load_vault", load_arguments},
    {"export_shared_file", export_arguments},
    {"check_vault_exists", exists_arguments},
    {"encrypt_secret", encrypt_arguments},
    {"decrypt_secret", decrypt_arguments},
    {"log_to_backend", log_arguments},
    {"frontend_is_ready", {}},
}};
static_assert(signatures.size() == command_table.size());
}  // namespace

std::span<const CommandSignature> command_signatures() {
    return signatures;
}

bool dispatch_command(Call call) {
    for (const auto& [name, body] : command_table) {
        if (name != call.name) {
            continue;
        }
        Answer answer;
        try {
            answer = body(call.arguments);
        } catch (const std::bad_alloc&) {
            // The secrets taken so far are wiping buffers and were released
            // on the way out; the caller still gets its one answer.
            answer = Answer{false, nlohmann::json(crypto::out_of_memory_text)};
        }
        call.respond(std::move(answer));
        return true;
    }
    return false;
}

}  // namespace tolvenar::vault
