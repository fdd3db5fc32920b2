#include "vault/save_journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/user_directories.hpp"
#include "vault/placing_moments.hpp"

namespace tolvenar::vault {

namespace {
using posix::FileDescriptor;
using posix::io_error;

// An entry: this header, then the old contents. The state byte right after
// the first line turns from 'w' (being written over: put it back) to 'd'
// (the new contents are synced) before the entry is removed.
constexpr std::string_view magic = "tolvenar interrupted save 1\n";
constexpr char state_writing = 'w';
constexpr char state_done = 'd';
constexpr off_t state_offset = static_cast<off_t>(magic.size());
constexpr std::size_t copy_chunk = std::size_t{1} << 20;
constexpr std::size_t longest_header = magic.size() + 2 + 4 * 21 + PATH_MAX + 1;

struct Header {
    char state = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t old_size = 0;
    std::string path;
    std::size_t length = 0;
};

std::string header_text(char state, const std::string& path, const struct stat& status) {
    return std::string(magic) + state + "\n" + std::to_string(status.st_dev) + " " +
           std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " " +
           std::to_string(path.size()) + "\n" + path + "\n";
}

std::optional<Header> parse_header(std::string_view text) {
    if (!text.starts_with(magic) || text.size() < magic.size() + 2 ||
        text[magic.size() + 1] != '\n') {
        return std::nullopt;
    }
    Header header;
    header.state = text[magic.size()];
    const char* cursor = text.data() + magic.size() + 2;
    const char* const end = text.data() + text.size();
    std::uint64_t path_size = 0;
    for (std::uint64_t* field : {&header.device, &header.inode, &header.old_size, &path_size}) {
        auto [next, error] = std::from_chars(cursor, end, *field);
        if (error != std::errc() || next == end) {
            return std::nullopt;
        }
        const char expected = field == &path_size ? '\n' : ' ';
        if (*next != expected) {
            return std::nullopt;
        }
        cursor = next + 1;
    }
    if (static_cast<std::uint64_t>(end - cursor) < path_size + 1 || cursor[path_size] != '\n') {
        return std::nullopt;
    }
    header.path.assign(cursor, path_size);
    header.length = static_cast<std::size_t>(cursor + path_size + 1 - text.data());
    return header;
}

// A short name from the path and the file's identity; the entry itself
// holds the whole path, checked on reading.
std::string entry_name(const std::string& path, const struct stat& status) {
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char byte : path) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
    }
    char digits[17];
    auto [end, error] = std::to_chars(digits, digits + 16, hash, 16);
    (void)error;
    return std::string(digits, end) + "-" + std::to_string(status.st_dev) + "-" +
           std::to_string(status.st_ino) + ".save";
}

Result<std::string> canonical_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return io_error(errno);
    }
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

Status make_directories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return io_error(errno);
        }
        if (slash == std::string::npos) {
            return Done{};
        }
    }
}

// Keeps two saves of one file from interleaving. Where the filesystem has
// no locks (some network shares), the save goes on without one.
Status lock_exclusively(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
            return Done{};
        }
        if (errno != EINTR) {
            return io_error(errno);
        }
    }
    return Done{};
}

Status sync_file(int fd) {
    if (::fsync(fd) != 0) {
        return io_error(errno);
    }
    return Done{};
}

// Copies `size` bytes from `from` at `from_offset` to `to` at `to_offset`.
Status copy_range(int from, off_t from_offset, int to, off_t to_offset, std::uint64_t size,
                  std::vector<std::uint8_t>& buffer) {
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const std::span<std::uint8_t> piece(buffer.data(), length);
        const off_t step = static_cast<off_t>(done);
        if (Status read = posix::read_exactly_at(from, piece, from_offset + step); !read) {
            return read;
        }
        if (Status written = posix::write_all_at(to, piece, to_offset + step); !written) {
            return written;
        }
        done += length;
    }
    return Done{};
}

struct Entry {
    std::string directory;
    std::string name;
    std::string path() const { return directory + "/" + name; }
};

Entry entry_for(const std::string& canonical, const struct stat& status) {
    return {save_journal_directory(), entry_name(canonical, status)};
}

void remove_entry(const Entry& entry) {
    (void)::unlink(entry.path().c_str());
    posix::sync_directory(entry.directory);
}

// With the vault locked (its status then is `status`): restores the old
// contents an entry left behind, then removes the entry, and answers the
// rewrite when there was one. An entry that is not this file's is left alone.
Result<std::optional<OwnRewrite>> settle_entry(int vault, const std::string& canonical,
                                               const struct stat& status, const Entry& entry) {
    FileDescriptor journal(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!journal.valid()) {
        if (errno == ENOENT) {
            return std::optional<OwnRewrite>();
        }
        return io_error(errno);
    }
    struct stat journal_status {};
    if (::fstat(journal.get(), &journal_status) != 0) {
        return io_error(errno);
    }
    std::string text(std::min<std::size_t>(longest_header, journal_status.st_size), '\0');
    if (Status read = posix::read_exactly_at(
            journal.get(), {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, 0);
        !read) {
        return make_error(read.error());
    }
    const std::optional<Header> header = parse_header(text);
    if (!header || header->path != canonical ||
        header->device != static_cast<std::uint64_t>(status.st_dev) ||
        header->inode != static_cast<std::uint64_t>(status.st_ino) ||
        header->length + header->old_size != static_cast<std::uint64_t>(journal_status.st_size)) {
        return std::optional<OwnRewrite>();
    }
    std::optional<OwnRewrite> rewrite;
    if (header->state == state_writing) {
        std::vector<std::uint8_t> buffer(copy_chunk);
        if (Status copied = copy_range(journal.get(), static_cast<off_t>(header->length), vault, 0,
                                       header->old_size, buffer);
            !copied) {
            return make_error(copied.error());
        }
        if (::ftruncate(vault, static_cast<off_t>(header->old_size)) != 0) {
            return io_error(errno);
        }
        if (Status synced = sync_file(vault); !synced) {
            return make_error(synced.error());
        }
        // Without the file's status now, the rewrite is not vouched for: the
        // next save asks.
        if (struct stat after{}; ::fstat(vault, &after) == 0) {
            rewrite = OwnRewrite{stamp_of(status), stamp_of(after)};
        }
    }
    remove_entry(entry);
    return rewrite;
}

// Writes the entry under a side name and renames it into place, synced.
Status write_entry(int vault, const std::string& canonical, const struct stat& status,
                   const Entry& entry, std::vector<std::uint8_t>& buffer) {
    if (Status made = make_directories(entry.directory); !made) {
        return made;
    }
    posix::remove_abandoned_side_files(entry.directory + "/", entry.name);
    const std::string side = posix::side_file_name(entry.directory + "/", entry.name);
    FileDescriptor journal(::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!journal.valid()) {
        return io_error(errno);
    }
    auto fail = [&](Status failure) {
        ::unlink(side.c_str());
        return failure;
    };
    const std::string header = header_text(state_writing, canonical, status);
    if (Status written = posix::write_all(
            journal.get(), {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
        !written) {
        return fail(written);
    }
    if (Status copied = copy_range(vault, 0, journal.get(), static_cast<off_t>(header.size()),
                                   static_cast<std::uint64_t>(status.st_size), buffer);
        !copied) {
        return fail(copied);
    }
    if (Status synced = sync_file(journal.get()); !synced) {
        return fail(synced);
    }
    if (const int error = journal.close_reporting(); error != 0) {
        return fail(io_error(error));
    }
    if (::rename(side.c_str(), entry.path().c_str()) != 0) {
        return fail(io_error(errno));
    }
    posix::sync_directory(entry.directory);
    return Done{};
}

Status mark_done(const Entry& entry) {
    FileDescriptor journal(::open(entry.path().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!journal.valid()) {
        return io_error(errno);
    }
    const std::uint8_t done = state_done;
    if (Status written = posix::write_all_at(journal.get(), {&done, 1}, state_offset); !written) {
        return written;
    }
    return sync_file(journal.get());
}

// Claims the disk space of the new contents without changing the file, so a
// full disk is found before anything is overwritten. Filesystems that cannot
// reserve go on unreserved: the entry still puts the old contents back.
Status reserve(int fd, std::uint64_t size) {
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
            return Done{};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EOPNOTSUPP || errno == ENOSYS) {
            return Done{};
        }
        return io_error(errno);
    }
}

Status overwrite(int fd, posix::Pieces pieces) {
    off_t offset = 0;
    for (const auto& piece : pieces) {
        if (Status written = posix::write_all_at(fd, piece, offset); !written) {
            return written;
        }
        offset += static_cast<off_t>(piece.size());
    }
    if (::ftruncate(fd, offset) != 0) {
        return io_error(errno);
    }
    return sync_file(fd);
}

// Opens the regular file at `path` for reading and writing, locked against
// other saves of it.
Result<FileDescriptor> open_locked(const std::string& path, struct stat& status) {
    Result<FileDescriptor> opened = posix::open_without_waiting(path, O_RDWR);
    if (!opened) {
        return opened;
    }
    FileDescriptor vault = std::move(opened).value();
    if (Status locked = lock_exclusively(vault.get()); !locked) {
        return make_error(locked.error());
    }
    if (::fstat(vault.get(), &status) != 0) {
        return io_error(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return io_error(EINVAL);
    }
    return vault;
}

// Once the last look has found the expected file, every later change to it
// is this save's own, whatever the save answers: the expectation follows the
// file as the save leaves it.
void expect_as_left(int vault, std::optional<FileStamp>& expected) {
    struct stat now {};
    if (expected && ::fstat(vault, &now) == 0) {
        expected = stamp_of(now);
    }
}
}  // namespace

void follow_own_rewrite(std::optional<FileStamp>& expected, const OwnRewrite& rewrite) {
    if (expected == rewrite.before) {
        expected = rewrite.after;
    }
}

std::string save_journal_directory() {
    return application_data_directory(application_identifier) + "/interrupted-saves";
}

Result<WriteOutcome> write_in_place_with_journal(const std::string& path, posix::Pieces pieces,
                                                 std::optional<FileStamp>& expected) {
    std::vector<std::uint8_t> buffer(copy_chunk);
    struct stat status {};
    Result<FileDescriptor> opened = open_locked(path, status);
    if (!opened) {
        return make_error(opened.error());
    }
    const int vault = opened.value().get();
    Result<std::string> canonical = canonical_path(path);
    if (!canonical) {
        return make_error(canonical.error());
    }
    const Entry entry = entry_for(canonical.value(), status);
    // A save killed earlier comes first: its old contents are the last good ones.
    Result<std::optional<OwnRewrite>> settled =
        settle_entry(vault, canonical.value(), status, entry);
    if (!settled) {
        return make_error(settled.error());
    }
    if (settled.value()) {
        follow_own_rewrite(expected, *settled.value());
    }
    if (::fstat(vault, &status) != 0) {
        return io_error(errno);
    }
    if (Status kept = write_entry(vault, canonical.value(), status, entry, buffer); !kept) {
        return make_error(kept.error());
    }
    placing_moment_reached(PlacingMoment::before_placing);
    // The last look before the first byte is overwritten: the file opened
    // must still be the one expected, and still the one at the path.
    if (expected) {
        struct stat now {};
        if (::fstat(vault, &now) != 0 || stamp_of(now) != *expected ||
            read_file_stamp(path) != expected) {
            remove_entry(entry);
            return WriteOutcome{WriteOutcome::Kind::changed, {}};
        }
    }
    const std::uint64_t new_size = posix::total_size(pieces);
    if (new_size > static_cast<std::uint64_t>(status.st_size)) {
        if (Status reserved = reserve(vault, new_size); !reserved) {
            // Gives back what a reservation cut short may hold past the end.
            (void)::ftruncate(vault, status.st_size);
            expect_as_left(vault, expected);
            remove_entry(entry);
            return make_error(reserved.error());
        }
    }
    Status written = overwrite(vault, pieces);
    struct stat written_status {};
    if (written && ::fstat(vault, &written_status) != 0) {
        written = io_error(errno);
    }
    if (written) {
        written = mark_done(entry);
    }
    if (!written) {
        // Puts the old contents back; if even that fails the entry stays for
        // the next load or save.
        (void)settle_entry(vault, canonical.value(), status, entry);
        expect_as_left(vault, expected);
        return make_error(written.error());
    }
    remove_entry(entry);
    return WriteOutcome{WriteOutcome::Kind::written, stamp_of(written_status)};
}

Result<std::optional<OwnRewrite>> restore_interrupted_save(const std::string& path,
                                                           const struct stat& status) {
    Result<std::string> canonical = canonical_path(path);
    if (!canonical) {
        return std::optional<OwnRewrite>();  // nothing a save here could have left
    }
    const Entry entry = entry_for(canonical.value(), status);
    // A save killed while it was still copying the old contents leaves only
    // an unfinished copy under a side name, which nothing needs.
    posix::remove_abandoned_side_files(entry.directory + "/", entry.name);
    struct stat entry_status {};
    if (::lstat(entry.path().c_str(), &entry_status) != 0) {
        return std::optional<OwnRewrite>();
    }
    struct stat locked_status {};
    Result<FileDescriptor> opened = open_locked(path, locked_status);
    if (!opened) {
        return make_error(opened.error());
    }
    if (locked_status.st_dev != status.st_dev || locked_status.st_ino != status.st_ino) {
        return std::optional<OwnRewrite>();
    }
    return settle_entry(opened.value().get(), canonical.value(), locked_status, entry);
}

}  // namespace tolvenar::vault
