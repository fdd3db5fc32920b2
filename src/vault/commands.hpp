// The bodies of the eight commands. Each takes its arguments in order and
// gives exactly one answer.
#pragma once

#include "vault/dispatcher.hpp"

namespace tolvenar::vault::commands {

inline constexpr std::string_view log_tag = "[Frontend 穿透日志] ";

Answer save_vault(const CallArguments& arguments);
Answer load_vault(const CallArguments& arguments);
Answer export_shared_file(const CallArguments& arguments);
Answer check_vault_exists(const CallArguments& arguments);
Answer encrypt_secret(const CallArguments& arguments);
Answer decrypt_secret(const CallArguments& arguments);
Answer log_to_backend(const CallArguments& arguments);
Answer frontend_is_ready(const CallArguments& arguments);

}  // namespace tolvenar::vault::commands
