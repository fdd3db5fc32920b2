#include "vault/known_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "vault/posix_file.hpp"

namespace tolvenar::vault {

namespace {

std::mutex& files_lock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, FileStamp, std::less<>>& known_files() {
    static auto* files = new std::map<std::string, FileStamp, std::less<>>();
    return *files;
}

bool same_identity(const struct stat& status, dev_t device, ino_t inode) {
    return status.st_dev == device && status.st_ino == inode;
}

// The directory of a path and the name in it, for files that are not there.
struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

std::optional<Place> place_of(const std::string& path) {
    std::string directory = posix::directory_part(path);
    struct stat status {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Place{status.st_dev, status.st_ino, posix::name_part(path)};
}

}  // namespace

std::optional<FileStamp> read_file_stamp(std::string_view path) {
    const std::string name(path);
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return FileStamp{};
        }
        return std::nullopt;
    }
    return FileStamp{true,
                     status.st_dev,
                     status.st_ino,
                     static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

void remember_vault_file(std::string_view path, const FileStamp& stamp) {
    const std::lock_guard guard(files_lock());
    known_files().insert_or_assign(std::string(path), stamp);
}

bool vault_file_changed(std::string_view path) {
    std::optional<FileStamp> known;
    {
        const std::lock_guard guard(files_lock());
        const auto found = known_files().find(path);
        if (found == known_files().end()) {
            return false;
        }
        known = found->second;
    }
    const std::optional<FileStamp> now = read_file_stamp(path);
    return !now || *now != *known;
}

bool is_known_vault_file(std::string_view path) {
    const std::string target(path);
    struct stat target_status {};
    const bool target_exists = ::stat(target.c_str(), &target_status) == 0;
    const std::optional<Place> target_place = target_exists ? std::nullopt : place_of(target);

    std::map<std::string, FileStamp, std::less<>> files;
    {
        const std::lock_guard guard(files_lock());
        files = known_files();
    }
    for (const auto& [known_path, stamp] : files) {
        struct stat status {};
        const bool exists = ::stat(known_path.c_str(), &status) == 0;
        if (target_exists) {
            if ((exists && same_identity(target_status, status.st_dev, status.st_ino)) ||
                (stamp.exists && same_identity(target_status, stamp.device, stamp.inode))) {
                return true;
            }
        } else if (!exists && target_place) {
            const std::optional<Place> place = place_of(known_path);
            if (place && place->device == target_place->device &&
                place->inode == target_place->inode && place->name == target_place->name) {
                return true;
            }
        }
    }
    return false;
}

void forget_vault_files() {
    const std::lock_guard guard(files_lock());
    known_files().clear();
}

}  // namespace tolvenar::vault
