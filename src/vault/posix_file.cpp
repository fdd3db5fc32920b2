/*
 * Low-level POSIX file helpers used by the vault's reads, saves and save journal. FileDescriptor
 * owns one descriptor and closes it when it goes out of scope or is replaced. The read and write
 * helpers repeat calls that a signal interrupts and keep going until the whole span is done. The
 * path helpers split names and follow symbolic links. Saves build side file names with
 * side_file_name and rename them into place. remove_abandoned_side_files clears away side files
 * whose process has exited.
 */
#include "vault/posix_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <utility>

#include "vault/file_io.hpp"

namespace tolvenar::vault::posix {

namespace {
// Keeps a side file's name within the system's limit for one component.
constexpr std::size_t side_name_stem = 100;
// follow_links loops while hop <= this, so it makes 41 lstat calls before it answers ELOOP.
constexpr int max_symlink_hops = 40;

// For "notes.vault" this gives ".notes.vault.tmp-". Names longer than 100 bytes are cut, so two
// names that share their first 100 bytes also share a prefix.
std::string side_file_prefix(std::string_view name) {
    return "." + std::string(name.substr(0, side_name_stem)) + ".tmp-";
}

// The PID of "PID-N", or 0 when the text is not of that form.
pid_t side_file_process(std::string_view rest) {
    // "1234-7" gives dash 4, process 1234 and counter 7, so the answer is 1234. "-7", "1234-",
    // "0-7" and "1234-7x" all give 0. The counter is parsed only to check the form.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) {
        return 0;
    }
    long process = 0;
    const char* const pid_end = rest.data() + dash;
    if (auto [end, error] = std::from_chars(rest.data(), pid_end, process);
        error != std::errc() || end != pid_end || process <= 0) {
        return 0;
    }
    unsigned long counter = 0;
    const char* const rest_end = rest.data() + rest.size();
    if (auto [end, error] = std::from_chars(pid_end + 1, rest_end, counter);
        error != std::errc() || end != rest_end) {
        return 0;
    }
    return static_cast<pid_t>(process);
}
}  // namespace

Error io_error(int error_number) {
    return make_error(io_error_text(error_number));
}

// Errors from this close are dropped; close_reporting is the way to see them.
FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

// The self-check matters: without it, a self-move would close the descriptor and then take -1 in
// its place.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::close_reporting() {
    // fd_ is cleared even when close fails, so the destructor never closes the number a second
    // time.
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

Result<FileDescriptor> open_without_waiting(const std::string& path, int flags, mode_t mode) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer. If clearing the flag fails, the
    // destructor closes the file on the error path.
    FileDescriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
    if (!file.valid()) {
        return io_error(errno);
    }
    const int status_flags = ::fcntl(file.get(), F_GETFL);
    if (status_flags < 0 || ::fcntl(file.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        return io_error(errno);
    }
    return file;
}

Result<std::size_t> read_some(int fd, std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t got = ::read(fd, into.data(), into.size());
        // A result of 0 means end of file, or an empty span.
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return io_error(errno);
        }
    }
}

Status read_exactly_at(int fd, std::span<std::uint8_t> into, off_t offset) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(fd, into.data() + done, into.size() - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return io_error(errno);
        }
        // Without this check, a file that has shrunk would make the loop spin forever.
        if (got == 0) {
            return io_error(EIO);  // the file is shorter than it was a moment ago
        }
        done += static_cast<std::size_t>(got);
    }
    return Done{};
}

namespace {

// Writes every byte through `write_some(data, size, done)`, which answers what
// one system call wrote; interrupted calls are repeated.
template <typename WriteSome>
Status write_every_byte(std::span<const std::uint8_t> bytes, WriteSome write_some) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // `done` is passed so that a positional writer can work out its offset. A write of 0 bytes
        // ends with short_write_text instead of looping.
        const ssize_t written = write_some(bytes.data() + done, bytes.size() - done, done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return io_error(errno);
        }
        if (written == 0) {
            return make_error(std::string(short_write_text));
        }
        done += static_cast<std::size_t>(written);
    }
    return Done{};
}

}  // namespace

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    // Plain write moves the file offset itself, so the lambda ignores `done`.
    return write_every_byte(bytes, [fd](const std::uint8_t* data, std::size_t size, std::size_t) {
        return ::write(fd, data, size);
    });
}

Status write_all_at(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    return write_every_byte(
        bytes, [fd, offset](const std::uint8_t* data, std::size_t size, std::size_t done) {
            // pwrite leaves the descriptor's own offset unchanged.
            return ::pwrite(fd, data, size, offset + static_cast<off_t>(done));
        });
}

Status write_pieces(int fd, Pieces pieces) {
    for (const auto& piece : pieces) {
        if (Status written = write_all(fd, piece); !written) {
            return written;
        }
    }
    return Done{};
}

std::uint64_t total_size(Pieces pieces) {
    std::uint64_t size = 0;
    for (const auto& piece : pieces) {
        size += piece.size();
    }
    return size;
}

// "a/b/c" gives "a/b/" here and "c" from name_part. "a/b/" gives an empty name.
std::string directory_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<LinkTarget> follow_links(std::string path) {
    // Each pass checks one name. "dir/link" pointing to "next" continues at "dir/next", while an
    // absolute target replaces the whole path. A missing name ends the walk with exists false and
    // that name as the path.
    for (int hop = 0; hop <= max_symlink_hops; ++hop) {
        LinkTarget target{path};
        if (::lstat(path.c_str(), &target.status) != 0) {
            if (errno == ENOENT) {
                return target;  // a new file (or a missing directory, found later)
            }
            return io_error(errno);
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return target;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            return io_error(errno);
        }
        // An empty link target has no name to follow.
        if (length == 0) {
            return io_error(ENOENT);
        }
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : directory_part(path) + link;
    }
    return io_error(ELOOP);
}

int move_into_place_if_absent(const std::string& from, const std::string& to) {
    // When something is already at `to`, this answers EEXIST, and the link fallback does the same.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
    // A filesystem without that rename (a network share, say): a new name
    // for the same file is made only where none is, then the old one goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    (void)::unlink(from.c_str());
    return 0;
}

void sync_directory(const std::string& directory) {
    // An empty directory is the current one, which matches directory_part's answer for a bare
    // name.
    FileDescriptor handle(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid()) {
        (void)::fsync(handle.get());
    }
}

std::string side_file_name(const std::string& directory, std::string_view name) {
    // The process ID separates processes and the shared atomic counter separates threads, giving
    // names like ".notes.vault.tmp-1234-0".
    static std::atomic<unsigned> counter{0};
    return directory + side_file_prefix(name) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

void remove_abandoned_side_files(const std::string& directory, std::string_view name) {
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) {
        return;
    }
    const std::string prefix = side_file_prefix(name);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entry_name(entry->d_name);
        if (!entry_name.starts_with(prefix)) {
            continue;
        }
        const pid_t process = side_file_process(entry_name.substr(prefix.size()));
        // kill with signal 0 only probes. Success, or an error such as EPERM, means a process with
        // that ID exists, so only ESRCH counts as gone. A reused process ID therefore keeps the
        // file.
        if (process == 0 || process == self || ::kill(process, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat status {};
        // Without following links, only regular files are removed; a directory or symbolic link
        // with a matching name is left in place.
        if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            (void)::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace tolvenar::vault::posix
