/*
 * Routes a named call to one of eight command bodies and answers it exactly once. The command
 * table pairs each name with its body and the argument keys it reads. The signatures array is
 * built from that table at compile time, in the same order, so command_signatures lists the
 * commands in the order dispatch_command compares them. dispatch_command runs the first entry
 * whose name matches, hands its answer to the call's responder and returns true. An unmatched name
 * returns false without responding.
 */
#include "vault/dispatcher.hpp"

#include <array>
#include <new>
#include <utility>

#include "crypto/envelope.hpp"
#include "vault/commands.hpp"

namespace tolvenar::vault {

namespace {
using Body = Answer (*)(const CallArguments&);

constexpr std::string_view save_arguments[] = {"filename", "password", "content"};
constexpr std::string_view load_arguments[] = {"filename", "password"};
constexpr std::string_view export_arguments[] = {"filePath", "tempPassword", "content"};
constexpr std::string_view exists_arguments[] = {"path"};
constexpr std::string_view encrypt_arguments[] = {"plaintext", "key"};
constexpr std::string_view decrypt_arguments[] = {"ciphertext", "key"};
constexpr std::string_view log_arguments[] = {"message"};

struct Command {
    std::string_view name;
    Body body;
    std::span<const std::string_view> arguments;
};

constexpr std::array<Command, 8> command_table{{
    {"save_vault", commands::save_vault, save_arguments},
    {"load_vault", commands::load_vault, load_arguments},
    {"export_shared_file", commands::export_shared_file, export_arguments},
    {"check_vault_exists", commands::check_vault_exists, exists_arguments},
    {"encrypt_secret", commands::encrypt_secret, encrypt_arguments},
    {"decrypt_secret", commands::decrypt_secret, decrypt_arguments},
    {"log_to_backend", commands::log_to_backend, log_arguments},
    {"frontend_is_ready", commands::frontend_is_ready, {}},
}};

// Built by a constexpr lambda from command_table itself, so its count and order always follow the
// table. frontend_is_ready contributes an empty argument span.
constexpr auto signatures = [] {
    std::array<CommandSignature, command_table.size()> result{};
    for (std::size_t index = 0; index < command_table.size(); ++index) {
        result[index] = {command_table[index].name, command_table[index].arguments};
    }
    return result;
}();
}  // namespace

std::span<const CommandSignature> command_signatures() {
    return signatures;
}

bool dispatch_command(Call call) {
    for (const Command& command : command_table) {
        if (command.name != call.name) {
            continue;
        }
        Answer answer;
        try {
            // Only std::bad_alloc becomes a failure answer here; any other exception leaves
            // dispatch_command without a response.
            answer = command.body(call.arguments);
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
