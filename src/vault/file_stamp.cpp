/*
 * Builds file stamps from stat results: device, inode, size, and the modification and
 * status-change times to the nanosecond.
 */
#include "vault/file_stamp.hpp"

#include <cerrno>
#include <string>

namespace tolvenar::vault {

FileStamp stamp_of(const struct stat& status) {
    return FileStamp{true,
                     status.st_dev,
                     status.st_ino,
                     static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                     static_cast<std::int64_t>(status.st_ctim.tv_sec),
                     static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

std::optional<FileStamp> read_file_stamp(std::string_view path) {
    const std::string name(path);
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        // Only a missing file gives an empty stamp (exists false) that a save can compare against.
        // Any other stat failure, such as ENOTDIR or EACCES, gives nothing.
        if (errno == ENOENT) {
            return FileStamp{};
        }
        return std::nullopt;
    }
    return stamp_of(status);
}

}  // namespace tolvenar::vault
