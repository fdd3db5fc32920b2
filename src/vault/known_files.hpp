// What each vault file looked like when this process last read or wrote it,
// so that a save can tell whether another program changed the file since
// (a second instance, a sync tool, a script), and an export can refuse to
// land on a space's own file. Process-wide, behind a lock.
#pragma once

#include <optional>
#include <string_view>

#include "vault/file_stamp.hpp"

namespace tolvenar::vault {

// Remembers `stamp` as what the vault file at `path` holds as far as this
// process knows; a stamp that does not exist says the space was missing
// when it was opened, so its first save must not replace a file.
void remember_vault_file(std::string_view path, const FileStamp& stamp);

// What this process remembers of `path`, if anything.
std::optional<FileStamp> remembered_vault_file(std::string_view path);

// True when `path` names the same file as a vault file this process has read
// or written: the same device and inode however the path is written (another
// spelling, a hard link, a symbolic link), or, for a file not there yet, the
// same name in the same directory once symbolic links (dangling ones too)
// are followed on both sides.
bool is_known_vault_file(std::string_view path);

// Forgets every file (for tests).
void forget_vault_files();

}  // namespace tolvenar::vault
