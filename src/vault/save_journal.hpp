// Saves written over the vault file itself, for where no side file can take
// its place (a directory that refuses new entries, a rename the system
// refuses, an owner a replacement could not keep). Before the first byte is
// overwritten, a synced copy of the old file goes to the application's data
// directory; it is dropped once the new contents are synced and put back
// when the save fails or is killed, at the latest by the next load or save
// of that file.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "common/result.hpp"
#include "vault/file_stamp.hpp"
#include "vault/posix_file.hpp"

namespace tolvenar::vault {

// "<application data directory>/interrupted-saves".
std::string save_journal_directory();

// A rewrite of a file by this process itself: its stamp right before and
// right after.
struct OwnRewrite {
    FileStamp before;
    FileStamp after;
};

// An expectation that held right before this process's own rewrite of the
// file holds right after it: the rewrite is no other program's change.
void follow_own_rewrite(std::optional<FileStamp>& expected, const OwnRewrite& rewrite);

// Replaces the contents of the existing regular file at `path` in place. A
// full disk is refused before anything is overwritten (the new size is
// reserved first); any other failure puts the old contents back. With
// `expected`, the file must still be that one (and still be at `path`) right
// before its first byte is overwritten; otherwise nothing is written. Every
// rewrite of the expected file by this save itself, whatever the answer (the
// repair of an earlier save cut short, a failure rolled back), moves
// `expected` on to the file as it was left.
Result<WriteOutcome> write_in_place_with_journal(const std::string& path, posix::Pieces pieces,
                                                 std::optional<FileStamp>& expected);

// Puts back the old contents of the regular file at `path` (whose status is
// `status`) when a save in place was cut short, and answers that rewrite.
// Nothing to do is the usual case and costs one look-up.
Result<std::optional<OwnRewrite>> restore_interrupted_save(const std::string& path,
                                                           const struct stat& status);

}  // namespace tolvenar::vault
