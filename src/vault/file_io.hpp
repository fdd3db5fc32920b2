// Whole-file reading and writing for vault and export files, with the I/O
// error texts the commands answer behind their own prefixes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "vault/file_stamp.hpp"

namespace tolvenar::vault {

inline constexpr std::string_view nul_in_path_text = "file name contained an unexpected NUL byte";
inline constexpr std::string_view short_write_text = "failed to write whole buffer";

// The system's description of an error number, then " (os error N)".
std::string io_error_text(int error_number);

// The working directory with `filename` appended literally; an absolute
// `filename` stands alone. Without a working directory the base is ".".
std::string resolve_vault_path(std::string_view filename);

struct FileContents {
    std::vector<std::uint8_t> bytes;
    // The file's stamp as read, from the descriptor the bytes came through.
    FileStamp stamp;
};

// Reads a whole regular file (symbolic links followed). Opening never waits
// for a pipe or device, and anything but a regular file is refused, so the
// read always ends. A save in place of this file that was cut short is first
// undone (see save_journal.hpp); the stamp is taken after that repair and
// before the first byte is read.
Result<FileContents> read_whole_file(std::string_view path);

// Replaces the file at `path` with the pieces, one after the other. The new
// contents go to a side file in the same directory that is flushed and then
// renamed over the target, so a failure part-way leaves the old file as it
// was and no side file behind; side files that killed saves of this name
// left behind are removed. Where the file may be written but not replaced
// (the directory refuses new entries, the rename is refused, or the
// replacement could not keep the owner and group), it is written in place
// under the protection of the save journal. An existing file keeps its
// permission bits; a new one gets 0600 less the umask. A symbolic link is
// followed and the file it names is replaced. Devices and pipes are written
// in place; a pipe without a reader fails at once.
//
// `guard` says what may be replaced; its conditions are checked again right
// before the new file takes the old one's place (before the rename, or the
// first byte written in place), and a refusal leaves the file untouched. A
// file that must be new is brought into place only where none is (a rename
// that does not replace), so one that appears meanwhile is never replaced.
// The answer holds the stamp of the file as written, from its own
// descriptor, not read from the path again. Whatever the answer, a rewrite
// of the expected file by this save itself (the repair of a save in place
// that was cut short, a save in place rolled back) moves `guard.expected` on
// to the file as it was left, so that the caller's memory of the file does
// not take that rewrite for another program's.
Result<WriteOutcome> write_file_guarded(std::string_view path,
                                        std::initializer_list<std::span<const std::uint8_t>> pieces,
                                        WriteGuard& guard);

// True when the status of `path` (following symbolic links) can be read.
bool path_exists(std::string_view path);

}  // namespace tolvenar::vault
