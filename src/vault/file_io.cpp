#include "vault/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "crypto/memory_hint.hpp"

namespace tolvenar::vault {

namespace {
constexpr int max_symlink_hops = 40;

Error io_error(int error_number) {
    return make_error(io_error_text(error_number));
}

bool contains_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the error a delayed write may surface here.
    int close_reporting() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// One read, repeated when a signal interrupts it; 0 at the end of the file.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t got = ::read(fd, into.data(), into.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return io_error(errno);
        }
    }
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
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

Status write_pieces(int fd, std::initializer_list<std::span<const std::uint8_t>> pieces) {
    for (const auto& piece : pieces) {
        if (Status written = write_all(fd, piece); !written) {
            return written;
        }
    }
    return Done{};
}

// What a plain open-truncate-write does; used where renaming is not possible.
Status write_in_place(const std::string& path,
                      std::initializer_list<std::span<const std::uint8_t>> pieces) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) {
        return io_error(errno);
    }
    if (Status written = write_pieces(file.get(), pieces); !written) {
        return written;
    }
    if (const int error = file.close_reporting(); error != 0) {
        return io_error(error);
    }
    return Done{};
}

std::string directory_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        path = link.front() == '/' ? link : directory_part(path) + link;
    }
    return io_error(ELOOP);
}

std::string side_file_name(const Target& target) {
    static std::atomic<unsigned> counter{0};
    // Keep the side file's name within the system's limit for one component.
    const std::string name = name_part(target.path).substr(0, 100);
    return directory_part(target.path) + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

void sync_directory(const std::string& file_path) {
    const std::string directory = directory_part(file_path);
    FileDescriptor handle(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid()) {
        // The rename has happened; a directory that cannot be synced is not
        // a failed save.
        (void)::fsync(handle.get());
    }
}

Status replace_through_side_file(const Target& target,
                                 std::initializer_list<std::span<const std::uint8_t>> pieces) {
    std::string side;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        side = side_file_name(target);
        // A new file's mode comes from the umask, as a plain create would.
        fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    target.exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int error = errno;
        // The directory refuses new entries, but the file itself may be
        // writable: then write it the plain way rather than fail the save.
        if (target.exists && (error == EACCES || error == EPERM)) {
            return write_in_place(target.path, pieces);
        }
        return io_error(error);
    }
    FileDescriptor file(fd);
    auto fail = [&](Error error) -> Status {
        ::unlink(side.c_str());
        return error;
    };
    if (target.exists) {
        // Best effort: only a privileged process can hand the file back to
        // another owner. The mode is set after it, since a change of owner
        // clears the set-id bits.
        (void)::fchown(file.get(), target.status.st_uid, target.status.st_gid);
        if (::fchmod(file.get(), target.status.st_mode & 07777) != 0) {
            return fail(io_error(errno));
        }
    }
    if (Status written = write_pieces(file.get(), pieces); !written) {
        return fail(make_error(written.error()));
    }
    if (::fsync(file.get()) != 0) {
        return fail(io_error(errno));
    }
    if (const int error = file.close_reporting(); error != 0) {
        return fail(io_error(error));
    }
    if (::rename(side.c_str(), target.path.c_str()) != 0) {
        return fail(io_error(errno));
    }
    sync_directory(target.path);
    return Done{};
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
    FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return io_error(errno);
    }
    struct stat status {};
    std::size_t expected = 0;
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        expected = static_cast<std::size_t>(status.st_size);
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(expected);
    crypto::advise_large_buffer(bytes.data(), bytes.capacity());
    bytes.resize(expected);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The expected end: a small read tells whether the file grew
            // meanwhile, without enlarging the buffer for nothing.
            std::uint8_t probe[4096];
            const Result<std::size_t> got = read_some(file.get(), probe);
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
            read_some(file.get(), std::span(bytes.data() + filled, bytes.size() - filled));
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

Status write_file_replacing(std::string_view path,
                            std::initializer_list<std::span<const std::uint8_t>> pieces) {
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
        FileDescriptor probe(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC));
        if (!probe.valid()) {
            return io_error(errno);
        }
    }
    return replace_through_side_file(target, pieces);
}

bool path_exists(std::string_view path) {
    if (path.empty() || contains_nul(path)) {
        return false;
    }
    struct stat status {};
    return ::stat(std::string(path).c_str(), &status) == 0;
}

}  // namespace tolvenar::vault
