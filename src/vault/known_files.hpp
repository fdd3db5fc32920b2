// What each vault file looked like when this process last read or wrote it,
// so that a save can tell whether another program changed the file since
// (a second instance, a sync tool, a script), and an export can refuse to
// land on a space's own file. Process-wide, behind a lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvenar::vault {

// The identity and the last write of a file; `exists` false for a path with
// nothing there. The status time (ctime) is left out: making a hard link or
// changing the mode touches it without changing what the file holds.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of what `path` names now (symbolic links followed); nothing when
// the status cannot be read for another reason than a missing file.
std::optional<FileStamp> read_file_stamp(std::string_view path);

// Remembers `stamp` as what the vault file at `path` holds as far as this
// process knows.
void remember_vault_file(std::string_view path, const FileStamp& stamp);

// True when this process remembers `path` and the file there is no longer
// what it remembers (written, replaced, created or removed by someone else,
// or no longer readable).
bool vault_file_changed(std::string_view path);

// True when `path` names the same file as a vault file this process has read
// or written: the same device and inode however the path is written (another
// spelling, a hard link, a symbolic link), or, for a file not there yet, the
// same name in the same directory.
bool is_known_vault_file(std::string_view path);

// Forgets every file (for tests).
void forget_vault_files();

}  // namespace tolvenar::vault
