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
#include "vault/side_file.hpp"

namespace tolvenar::vault {

namespace {
using posix::FileDescriptor;
using posix::io_error;
using posix::Pieces;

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
Result<WriteOutcome> write_in_place(const std::string& path, Pieces pieces) {
    Result<FileDescriptor> file =
        posix::open_without_waiting(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!file) {
        return make_error(file.error());
    }
    if (Status written = posix::write_pieces(file.value().get(), pieces); !written) {
        return make_error(written.error());
    }
    struct stat status {};
    if (::fstat(file.value().get(), &status) != 0) {
        return io_error(errno);
    }
    if (const int error = file.value().close_reporting(); error != 0) {
        return io_error(error);
    }
    return WriteOutcome{WriteOutcome::Kind::written, stamp_of(status)};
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

Result<FileContents> read_whole_file(std::string_view path) {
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
    if (Result<std::optional<OwnRewrite>> restored = restore_interrupted_save(name, status);
        !restored) {
        return make_error(restored.error());
    }
    // After the repair, which rewrites the file, and before the first byte:
    // a write that lands during the read makes the next save ask.
    if (::fstat(file.get(), &status) != 0) {
        return io_error(errno);
    }
    const FileStamp stamp = stamp_of(status);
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
    return FileContents{std::move(bytes), stamp};
}

Result<WriteOutcome> write_file_guarded(std::string_view path, Pieces pieces, WriteGuard& guard) {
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
    Result<posix::LinkTarget> found = posix::follow_links(std::string(path));
    if (!found) {
        return make_error(found.error());
    }
    const posix::LinkTarget& target = found.value();
    if (target.exists) {
        if (guard.only_new) {
            return WriteOutcome{WriteOutcome::Kind::exists, {}};
        }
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
        // kept of the old file does not outlive the file it belongs to. The
        // old contents it puts back are no other program's change.
        Result<std::optional<OwnRewrite>> restored =
            restore_interrupted_save(target.path, target.status);
        if (!restored) {
            return make_error(restored.error());
        }
        if (restored.value()) {
            follow_own_rewrite(guard.expected, *restored.value());
        }
    }
    SideFileResult replaced = replace_through_side_file(target, pieces, guard);
    switch (replaced.outcome) {
        case SideFileResult::Outcome::placed:
            return WriteOutcome{WriteOutcome::Kind::written, replaced.stamp};
        case SideFileResult::Outcome::refused:
            return WriteOutcome{replaced.refusal, {}};
        case SideFileResult::Outcome::cannot_replace:
            return write_in_place_with_journal(target.path, pieces, guard.expected);
        case SideFileResult::Outcome::failed:
            break;
    }
    return replaced.failure;
}

bool path_exists(std::string_view path) {
    if (path.empty() || contains_nul(path)) {
        return false;
    }
    struct stat status {};
    return ::stat(std::string(path).c_str(), &status) == 0;
}

}  // namespace tolvenar::vault
