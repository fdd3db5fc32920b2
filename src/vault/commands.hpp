// The bodies of the eight commands. Each takes its arguments in order and
// gives exactly one answer.
#pragma once

#include "vault/dispatcher.hpp"

namespace tolvenar::vault::commands {

inline constexpr std::string_view log_tag = "[Frontend 穿透日志] ";

// save_vault, when the file is not what this process last read or wrote
// there; the interface asks, then repeats the save with `overwrite` true.
inline constexpr std::string_view file_changed_text =
    "ERROR_FILE_CHANGED: The space file was changed by another program since it was opened or "
    "last saved.";
// save_vault, for a create (`create` true) or the first save of a space that
// was missing when it was opened, when a file is at the path by then.
inline constexpr std::string_view space_exists_text =
    "ERROR_SPACE_EXISTS: A space file already exists at this path; it was not replaced.";
// export_shared_file, when the chosen file is a vault file this process has
// opened or saved (a space not yet on disk included).
inline constexpr std::string_view export_onto_space_text =
    "ERROR_EXPORT_ONTO_SPACE: The chosen file is a space this program has opened or saved; "
    "choose another file.";

Answer save_vault(const CallArguments& arguments);
Answer load_vault(const CallArguments& arguments);
Answer export_shared_file(const CallArguments& arguments);
Answer check_vault_exists(const CallArguments& arguments);
Answer encrypt_secret(const CallArguments& arguments);
Answer decrypt_secret(const CallArguments& arguments);
Answer log_to_backend(const CallArguments& arguments);
Answer frontend_is_ready(const CallArguments& arguments);

}  // namespace tolvenar::vault::commands
