#include "vault/side_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "vault/placing_moments.hpp"

namespace tolvenar::vault {

namespace {
using posix::FileDescriptor;
using posix::io_error;

SideFileResult placed(const FileStamp& stamp) {
    return {.outcome = SideFileResult::Outcome::placed, .stamp = stamp};
}
SideFileResult refused(WriteOutcome::Kind why) {
    return {.outcome = SideFileResult::Outcome::refused, .refusal = why};
}
SideFileResult cannot_replace() {
    return {.outcome = SideFileResult::Outcome::cannot_replace};
}
SideFileResult failed(Error error) {
    return {.outcome = SideFileResult::Outcome::failed, .failure = std::move(error)};
}

// Errors that say this process may write the file but not replace it: the
// directory refuses new entries, or the rename is refused (a sticky
// directory, a file mounted on its own, another filesystem).
bool refuses_new_entries(int error) {
    return error == EACCES || error == EPERM;
}
bool refuses_rename(int error) {
    return refuses_new_entries(error) || error == EBUSY || error == EXDEV;
}

// Whether the file at `path` is still the one a save may replace.
bool still_expected(const std::string& path, const WriteGuard& guard) {
    if (!guard.expected) {
        return true;
    }
    const std::optional<FileStamp> now = read_file_stamp(path);
    return now && *now == *guard.expected;
}

// A new file beside the target. It is removed again on every way out but
// the one where it takes the target's place.
class SideFile {
  public:
    SideFile() = default;
    ~SideFile() {
        if (!path_.empty() && !placed_) {
            ::unlink(path_.c_str());
        }
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // Creates a side file of a name no other save uses; 0, or the error
    // number.
    int create(const std::string& directory, const std::string& name) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string side = posix::side_file_name(directory, name);
            // A vault or export holds what an offline password guess needs,
            // so a new one is the owner's alone (less the umask); a replaced
            // file gets its old mode.
            FileDescriptor file(
                ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (file.valid()) {
                path_ = side;
                file_ = std::move(file);
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    // Gives the side file the owner, group and mode of the file it replaces;
    // false when the owner and group cannot be kept. Only a privileged
    // process can hand a file to another owner or to a group it is not in.
    Result<bool> take_owner_and_mode(const struct stat& target) {
        (void)::fchown(file_.get(), target.st_uid, target.st_gid);
        struct stat status {};
        if (::fstat(file_.get(), &status) != 0) {
            return io_error(errno);
        }
        if (status.st_uid != target.st_uid || status.st_gid != target.st_gid) {
            return false;
        }
        // After the owner, since a change of owner clears the set-id bits.
        if (::fchmod(file_.get(), target.st_mode & 07777) != 0) {
            return io_error(errno);
        }
        return true;
    }

    // Writes the pieces, flushes them to the disk and closes the file;
    // answers its stamp as written.
    Result<FileStamp> write(posix::Pieces pieces) {
        if (Status written = posix::write_pieces(file_.get(), pieces); !written) {
            return make_error(written.error());
        }
        if (::fsync(file_.get()) != 0) {
            return io_error(errno);
        }
        struct stat status {};
        if (::fstat(file_.get(), &status) != 0) {
            return io_error(errno);
        }
        // Open past the close, to read the file's own status once it has
        // moved into place.
        kept_ = FileDescriptor(::dup(file_.get()));
        if (!kept_.valid()) {
            return io_error(errno);
        }
        if (const int error = file_.close_reporting(); error != 0) {
            return io_error(error);
        }
        return stamp_of(status);
    }

    // Renames the side file over `target`, or with `only_new` only where
    // nothing is there; 0, or the error number (EEXIST for something there).
    int move_to(const std::string& target, bool only_new) {
        int error = 0;
        if (only_new) {
            error = posix::move_into_place_if_absent(path_, target);
        } else if (::rename(path_.c_str(), target.c_str()) != 0) {
            error = errno;
        }
        placed_ = error == 0;
        return error;
    }

    // The stamp of the file as written, with the status change time the
    // move itself sets. Anything else that changed meanwhile (a write by
    // another program right after the move) is not taken as ours: the stamp
    // written is kept, and the next save asks.
    FileStamp stamp_after_move(const FileStamp& written) const {
        struct stat status {};
        if (::fstat(kept_.get(), &status) != 0) {
            return written;
        }
        const FileStamp moved = stamp_of(status);
        FileStamp expected = written;
        expected.changed_seconds = moved.changed_seconds;
        expected.changed_nanoseconds = moved.changed_nanoseconds;
        return moved == expected ? moved : written;
    }

  private:
    std::string path_;
    FileDescriptor file_;
    FileDescriptor kept_;
    bool placed_ = false;
};
}  // namespace

SideFileResult replace_through_side_file(const posix::LinkTarget& target, posix::Pieces pieces,
                                         const WriteGuard& guard) {
    const std::string directory = posix::directory_part(target.path);
    const std::string name = posix::name_part(target.path);
    posix::remove_abandoned_side_files(directory, name);
    SideFile side;
    if (const int error = side.create(directory, name); error != 0) {
        return target.exists && refuses_new_entries(error) ? cannot_replace()
                                                           : failed(io_error(error));
    }
    if (target.exists) {
        // A replacement that cannot keep the owner and group is not made.
        Result<bool> kept = side.take_owner_and_mode(target.status);
        if (!kept) {
            return failed(make_error(kept.error()));
        }
        if (!kept.value()) {
            return cannot_replace();
        }
    }
    Result<FileStamp> written = side.write(pieces);
    if (!written) {
        return failed(make_error(written.error()));
    }
    placing_moment_reached(PlacingMoment::before_placing);
    // The last look before the old file goes: sealing took a key derivation,
    // and another program may have written meanwhile.
    if (!still_expected(target.path, guard)) {
        return refused(WriteOutcome::Kind::changed);
    }
    if (const int error = side.move_to(target.path, guard.only_new); error != 0) {
        if (guard.only_new && error == EEXIST) {
            return refused(WriteOutcome::Kind::exists);
        }
        if (!guard.only_new && target.exists && refuses_rename(error)) {
            return cannot_replace();
        }
        return failed(io_error(error));
    }
    placing_moment_reached(PlacingMoment::after_placing);
    // The file is in place; a directory that cannot be synced is not a
    // failed save.
    posix::sync_directory(directory);
    return placed(side.stamp_after_move(written.value()));
}

}  // namespace tolvenar::vault
