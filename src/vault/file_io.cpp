#include "vault/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "crypto/memory_hint.hpp"
#include "vault/file_io_testing.hpp"
#include "vault/posix_file.hpp"
#include "vault/save_journal.hpp"

namespace tolvenar::vault {

namespace testing {
namespace {
std::function<void(PlacingMoment)>& placing_hook() {
    static auto* hook = new std::function<void(PlacingMoment)>();
    return *hook;
}
}  // namespace

void set_placing_hook(std::function<void(PlacingMoment)> hook) {
    placing_hook() = std::move(hook);
}

void run_placing_hook(PlacingMoment moment) {
    if (placing_hook()) {
        placing_hook()(moment);
    }
}
}  // namespace testing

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

// Errors that say this process may write the file but not replace it: the
// directory refuses new entries, or the rename is refused (a sticky
// directory, a file mounted on its own, another filesystem).
bool cannot_replace(int error) {
    return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV;
}

enum class SideFileOutcome { done, failed, cannot_replace };

struct SideFileResult {
    SideFileOutcome outcome;
    Status status = Done{};
    WriteOutcome written{};
};

// Whether the file at `path` is still the one a save may replace.
bool still_expected(const std::string& path, const WriteGuard& guard) {
    if (!guard.expected) {
        return true;
    }
    const std::optional<FileStamp> now = read_file_stamp(path);
    return now && *now == *guard.expected;
}

// The stamp of the file as written, taken before it moved into place, with
// the status change time the move itself sets. Anything else that changed
// meanwhile (a write by another program right after the move) is not taken
// as ours: the stamp written is kept, and the next save asks.
FileStamp stamp_after_move(const FileStamp& written, int kept) {
    struct stat status {};
    if (::fstat(kept, &status) != 0) {
        return written;
    }
    const FileStamp moved = stamp_of(status);
    FileStamp expected = written;
    expected.changed_seconds = moved.changed_seconds;
    expected.changed_nanoseconds = moved.changed_nanoseconds;
    return moved == expected ? moved : written;
}

SideFileResult replace_through_side_file(const posix::LinkTarget& target, Pieces pieces,
                                         const WriteGuard& guard) {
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
    auto refuse = [&](WriteOutcome::Kind why) -> SideFileResult {
        ::unlink(side.c_str());
        return {SideFileOutcome::done, Done{}, {why, {}}};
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
    struct stat written_status {};
    if (::fstat(file.get(), &written_status) != 0) {
        return fail(io_error(errno));
    }
    // Open past the close below, to read the file's own status once it has
    // moved into place.
    const FileDescriptor kept(::dup(file.get()));
    if (!kept.valid()) {
        return fail(io_error(errno));
    }
    if (const int error = file.close_reporting(); error != 0) {
        return fail(io_error(error));
    }
    testing::run_placing_hook(testing::PlacingMoment::before_placing);
    // The last look before the old file goes: sealing took a key derivation,
    // and another program may have written meanwhile.
    if (!still_expected(target.path, guard)) {
        return refuse(WriteOutcome::Kind::changed);
    }
    if (guard.only_new) {
        if (const int error = posix::move_into_place_if_absent(side, target.path); error != 0) {
            if (error == EEXIST) {
                return refuse(WriteOutcome::Kind::exists);
            }
            return fail(io_error(error));
        }
    } else if (::rename(side.c_str(), target.path.c_str()) != 0) {
        const int error = errno;
        if (target.exists && cannot_replace(error)) {
            return give_up();
        }
        return fail(io_error(error));
    }
    testing::run_placing_hook(testing::PlacingMoment::after_placing);
    // The file is in place; a directory that cannot be synced is not a
    // failed save.
    posix::sync_directory(directory);
    return {SideFileOutcome::done,
            Done{},
            {WriteOutcome::Kind::written, stamp_after_move(stamp_of(written_status), kept.get())}};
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
    if (replaced.outcome == SideFileOutcome::cannot_replace) {
        return write_in_place_with_journal(target.path, pieces, guard.expected);
    }
    if (!replaced.status) {
        return make_error(replaced.status.error());
    }
    return replaced.written;
}

Status write_file_replacing(std::string_view path, Pieces pieces) {
    WriteGuard anything;
    Result<WriteOutcome> written = write_file_guarded(path, pieces, anything);
    if (!written) {
        return make_error(written.error());
    }
    return Done{};
}

bool path_exists(std::string_view path) {
    if (path.empty() || contains_nul(path)) {
        return false;
    }
    struct stat status {};
    return ::stat(std::string(path).c_str(), &status) == 0;
}

}  // namespace tolvenar::vault
