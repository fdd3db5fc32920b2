// What a vault file looked like at one moment, and what a save may write
// over: the file it last saw there, or nothing at all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvenar::vault {

// The identity, the last write and the last status change of a file;
// `exists` false for a path with nothing there. The status change time
// (ctime) is the one no program can set back: a rewrite in place that puts
// the old size and modification time back (touch -r, rsync --inplace -t)
// still moves it. Making a hard link or changing the mode moves it too, so
// a save after either asks first.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const struct stat& status);

// The stamp of what `path` names now (symbolic links followed); nothing when
// the status cannot be read for another reason than a missing file.
std::optional<FileStamp> read_file_stamp(std::string_view path);

// What a save may replace. Both conditions are checked again right before
// the new contents take the file's place.
struct WriteGuard {
    // The file must still be this one; nothing: whatever is there.
    std::optional<FileStamp> expected;
    // Nothing may be at the path: the new file is brought into place only
    // where none is, never over one that appeared meanwhile.
    bool only_new = false;
};

struct WriteOutcome {
    enum class Kind {
        written,
        changed,  // the file is no longer `expected`: nothing was written
        exists,   // `only_new`, and a file is there: nothing was written
    };
    Kind kind = Kind::written;
    // The file as written, from its own descriptor.
    FileStamp stamp;
};

}  // namespace tolvenar::vault
