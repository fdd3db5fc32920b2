// Replacing a regular file with a new one written beside it: the new contents
// go to a side file in the same directory, which is flushed and then renamed
// over the target, so a failure part-way leaves the old file as it was and no
// side file behind.
#pragma once

#include "common/result.hpp"
#include "vault/file_stamp.hpp"
#include "vault/posix_file.hpp"

namespace tolvenar::vault {

// How a replacement through a side file ended.
struct SideFileResult {
    enum class Outcome {
        placed,          // the new file has taken the target's place
        refused,         // the guard said no: the target is untouched
        cannot_replace,  // the target may be written but not replaced
        failed,          // the target is untouched
    };
    Outcome outcome = Outcome::failed;
    FileStamp stamp{};                                         // placed: the file as written
    WriteOutcome::Kind refusal = WriteOutcome::Kind::changed;  // refused: why
    Error failure{};                                           // failed: why
};

// Replaces the file `target` leads to with the pieces, as `guard` allows;
// its conditions are checked again right before the rename. An existing
// target keeps its owner, group and permission bits, or is not replaced
// (cannot_replace); a new one gets 0600 less the umask. Side files that
// killed saves of this name left behind are removed first.
SideFileResult replace_through_side_file(const posix::LinkTarget& target, posix::Pieces pieces,
                                         const WriteGuard& guard);

}  // namespace tolvenar::vault
