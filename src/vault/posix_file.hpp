// Small pieces of POSIX file handling shared by the vault's reading, its
// saves and the journal that protects saves written in place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tolvenar::vault::posix {

using Pieces = std::initializer_list<std::span<const std::uint8_t>>;

Error io_error(int error_number);

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the error a delayed write may surface here.
    int close_reporting();

  private:
    int fd_;
};

// Opens without waiting for the other end of a pipe or a device, then puts
// the descriptor back into blocking mode for the reads and writes.
Result<FileDescriptor> open_without_waiting(const std::string& path, int flags, mode_t mode = 0);

// One read, repeated when a signal interrupts it; 0 at the end of the file.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> into);
// Reads exactly `into.size()` bytes from `offset`; the end of the file first
// is an error.
Status read_exactly_at(int fd, std::span<std::uint8_t> into, off_t offset);

Status write_all(int fd, std::span<const std::uint8_t> bytes);
Status write_all_at(int fd, std::span<const std::uint8_t> bytes, off_t offset);
Status write_pieces(int fd, Pieces pieces);

std::uint64_t total_size(Pieces pieces);

// "dir/" for "dir/name" (empty for a bare name), and "name".
std::string directory_part(const std::string& path);
std::string name_part(const std::string& path);

// The name a plain open of `path` lands on, following symbolic links (a
// dangling one too) to the end; `exists` tells whether something other than
// a link is there, and `status` is its status then.
struct LinkTarget {
    std::string path;
    bool exists = false;
    struct stat status {};
};
Result<LinkTarget> follow_links(std::string path);

// Moves `from` to `to` only if nothing is at `to`: the rename that refuses
// to replace, or where the filesystem has none, a hard link and the removal
// of `from`. Answers 0, or the error number: EEXIST when something is
// there, and `from` then stays.
int move_into_place_if_absent(const std::string& from, const std::string& to);

// Best effort: makes a finished rename or unlink in the directory durable.
void sync_directory(const std::string& directory);

// Side files are named ".NAME.tmp-PID-N" beside the file they replace.
std::string side_file_name(const std::string& directory, std::string_view name);
// Removes the side files of `name` in `directory` whose process no longer
// runs: what a killed save leaves behind. Side files of running processes
// are in use and stay.
void remove_abandoned_side_files(const std::string& directory, std::string_view name);

}  // namespace tolvenar::vault::posix
