#include "vault/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "crypto/memory_hint.hpp"
#include "vault/posix_file.hpp"
#include "vault/save_journal.hpp"

namespace tolvenar::vault {

namespace {
using posix::FileDescriptor;
using posix::io_error;
using posix::Pieces;

constexpr int max_symlink_hops = 40;

bool contains_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

// Why a vault path that is not a regular file is not read.
Error not_a_regular_file(mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "character device"
                       : S_ISBLK(mode)  ? "block device"
                       : S_ISSOCK(mode) ? "socket"
                                        : "special file";
    return make_error(std::string("Not a regular file: ") + kind);
}

// What a plain open-truncate-write does, for devices and pipes: a pipe that
// nobody reads fails at once instead of waiting for a reader.
Status write_in_place(const std::string& path, Pieces pieces) {
    Result<FileDescriptor> file =
        posix::open_without_waiting(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!file) {
        return make_error(file.error());
    }
    if (Status written = posix::write_pieces(file.value().get(), pieces); !written) {
        return written;
    }
    if (const int error = file.value().close_reporting(); error != 0) {
        return io_error(error);
    }
    return Done{};
}

struct Target {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Follows symbolic links to the file a plain open would write.
Result<Target> find_target(std::string path) {
    for (int hop = 0; hop <= max_symlink_hops; ++hop) {
        Target target{path};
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
        if (length == 0) {
            return io_error(ENOENT);
        }
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : posix::directory_part(path) + link;
    }
    return io_error(ELOOP);
}

// Errors that say this process may write the file but not replace it: the
// directory refuses new entries, or the rename is refused (a sticky
// directory, a file mounted on its own, another filesystem).
bool cannot_replace(int error) {
    return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV;
}

enum class SideFileOutcome { replaced, failed, cannot_replace };

struct SideFileResult {
    SideFileOutcome outcome;
    Status status = Done{};
};

SideFileResult replace_through_side_file(const Target& target, Pieces pieces) {
    const std::string directory = posix::directory_part(target.path);
    const std::string name = posix::name_part(target.path);
    posix::remove_abandoned_side_files(directory, name);
    std::string side;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        side = posix::side_file_name(directory, name);
        // A vault or export holds what an offline password guess needs, so a
        // new one is the owner's alone (less the umask); a replaced file gets
        // its old mode below.
        fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int error = errno;
        if (target.exists && (error == EACCES || error == EPERM)) {
            return {SideFileOutcome::cannot_replace};
        }
        return {SideFileOutcome::failed, io_error(error)};
    }
    FileDescriptor file(fd);
    auto fail = [&](Error error) -> SideFileResult {
        ::unlink(side.c_str());
        return {SideFileOutcome::failed, std::move(error)};
    };
    auto give_up = [&]() -> SideFileResult {
        ::unlink(side.c_str());
        return {SideFileOutcome::cannot_replace};
    };
    if (target.exists) {
        // Only a privileged process can hand a file to another owner or to a
        // group it is not in; a replacement that cannot keep both is not
        // made. The mode is set after it, since a change of owner clears the
        // set-id bits.
        (void)::fchown(file.get(), target.status.st_uid, target.status.st_gid);
        struct stat side_status {};
        if (::fstat(file.get(), &side_status) != 0) {
            return fail(io_error(errno));
        }
        if (side_status.st_uid != target.status.st_uid ||
            side_status.st_gid != target.status.st_gid) {
            return give_up();
        }
        if (::fchmod(file.get(), target.status.st_mode & 07777) != 0) {
            return fail(io_error(errno));
        }
    }
    if (Status written = posix::write_pieces(file.get(), pieces); !written) {
        return fail(make_error(written.error()));
    }
    if (::fsync(file.get()) != 0) {
        return fail(io_error(errno));
    }
    if (const int error = file.close_reporting(); error != 0) {
        return fail(io_error(error));
    }
    if (::rename(side.c_str(), target.path.c_str()) != 0) {
        const int error = errno;
        if (target.exists && cannot_replace(error)) {
            return give_up();
        }
        return fail(io_error(error));
    }
    // The rename has happened; a directory that cannot be synced is not a
    // failed save.
    posix::sync_directory(directory);
    return {SideFileOutcome::replaced};
}
}  // namespace

std::string io_error_text(int error_number) {
    char buffer[256];
    const char* description = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

std::string resolve_vault_path(std::string_view filename) {
    if (!filename.empty() && filename.front() == '/') {
        return std::string(filename);
    }
    std::string base = ".";
    std::string directory(PATH_MAX, '\0');
    if (::getcwd(directory.data(), directory.size()) != nullptr) {
        directory.resize(std::strlen(directory.c_str()));
        base = std::move(directory);
    }
    if (!filename.empty() && base.back() != '/') {
        base += '/';
    } else if (filename.empty()) {
        return base;
    }
    base += filename;
    return base;
}

Result<std::vector<std::uint8_t>> read_whole_file(std::string_view path) {
    if (contains_nul(path)) {
        return make_error(std::string(nul_in_path_text));
    }
    const std::string name(path);
    // Devices and pipes are refused before they are opened: opening some
    // of them has effects of its own.
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
        return not_a_regular_file(status.st_mode);
    }
    Result<FileDescriptor> opened = posix::open_without_waiting(name, O_RDONLY);
    if (!opened) {
        return make_error(opened.error());
    }
    const FileDescriptor& file = opened.value();
    if (::fstat(file.get(), &status) != 0) {
        return io_error(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return io_error(EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return not_a_regular_file(status.st_mode);
    }
    if (Status restored = restore_interrupted_save(name, status); !restored) {
        return make_error(restored.error());
    }
    if (::fstat(file.get(), &status) != 0) {
        return io_error(errno);
    }
    const auto expected = static_cast<std::size_t>(status.st_size);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(expected);
    crypto::advise_large_buffer(bytes.data(), bytes.capacity());
    bytes.resize(expected);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The expected end: a small read tells whether the file grew
            // meanwhile (files under /proc report no size at all), without
            // enlarging the buffer for nothing.
            std::uint8_t probe[4096];
            const Result<std::size_t> got = posix::read_some(file.get(), probe);
            if (!got) {
                return make_error(got.error());
            }
            if (got.value() == 0) {
                break;
            }
            bytes.insert(bytes.end(), probe, probe + got.value());
            filled += got.value();
            bytes.resize(bytes.size() + std::max<std::size_t>(bytes.size() / 2, sizeof probe));
            continue;
        }
        const Result<std::size_t> got =
            posix::read_some(file.get(), std::span(bytes.data() + filled, bytes.size() - filled));
        if (!got) {
            return make_error(got.error());
        }
        if (got.value() == 0) {
            break;
        }
        filled += got.value();
    }
    bytes.resize(filled);
    return bytes;
}

Status write_file_replacing(std::string_view path, Pieces pieces) {
    if (contains_nul(path)) {
        return make_error(std::string(nul_in_path_text));
    }
    if (path.empty()) {
        return io_error(ENOENT);
    }
    if (path.back() == '/') {
        // Only a directory can be named so; let the system say what it says.
        return write_in_place(std::string(path), pieces);
    }
    Result<Target> found = find_target(std::string(path));
    if (!found) {
        return make_error(found.error());
    }
    const Target& target = found.value();
    if (target.exists) {
        if (S_ISDIR(target.status.st_mode)) {
            return io_error(EISDIR);
        }
        if (!S_ISREG(target.status.st_mode)) {
            return write_in_place(target.path, pieces);
        }
        // Refuse what a plain write would refuse (a read-only file, say)
        // before anything is created.
        FileDescriptor probe(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!probe.valid()) {
            return io_error(errno);
        }
        // A save in place that was killed is undone first, so that what it
        // kept of the old file does not outlive the file it belongs to.
        if (Status restored = restore_interrupted_save(target.path, target.status); !restored) {
            return restored;
        }
    }
    SideFileResult replaced = replace_through_side_file(target, pieces);
    if (replaced.outcome == SideFileOutcome::cannot_replace) {
        return write_in_place_with_journal(target.path, pieces);
    }
    return replaced.status;
}

bool path_exists(std::string_view path) {
    if (path.empty() || contains_nul(path)) {
        return false;
    }
    struct stat status {};
    return ::stat(std::string(path).c_str(), &status) == 0;
}

}  // namespace tolvenar::vault
