/*
 * Keeps a process-wide map from each vault path this process read or wrote to the stamp it saw,
 * behind one mutex. It also answers whether another path names one of those files. Lookups by path
 * are exact string matches. is_known_vault_file instead follows symbolic links and compares file
 * identity; for files not yet on disk it compares the parent directory's identity and the final
 * name.
 */
#include "vault/known_files.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "vault/posix_file.hpp"

namespace tolvenar::vault {

namespace {

std::mutex& files_lock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, FileStamp, std::less<>>& known_files() {
    // Allocated once and never deleted.
    static auto* files = new std::map<std::string, FileStamp, std::less<>>();
    return *files;
}

bool same_identity(const struct stat& status, dev_t device, ino_t inode) {
    return status.st_dev == device && status.st_ino == inode;
}

// Where a path leads once its symbolic links are followed: the file there,
// or, when nothing is there yet, the directory and the name it would have.
struct Destination {
    bool exists = false;
    struct stat status {};
    dev_t directory_device = 0;
    ino_t directory_inode = 0;
    std::string name;
    bool placed = false;  // the directory and name are known
};

Destination destination_of(const std::string& path) {
    Destination destination;
    // A link that cannot be followed (a loop, a directory that may not be
    // searched) is taken as it stands.
    Result<posix::LinkTarget> followed = posix::follow_links(path);
    const std::string end = followed ? followed.value().path : path;
    if (::stat(end.c_str(), &destination.status) == 0) {
        destination.exists = true;
        return destination;
    }
    const std::string directory = posix::directory_part(end);
    struct stat status {};
    // An empty directory part means the name is relative to the working directory.
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) == 0) {
        destination.directory_device = status.st_dev;
        destination.directory_inode = status.st_ino;
        destination.name = posix::name_part(end);
        destination.placed = true;
    }
    return destination;
}

}  // namespace

void remember_vault_file(std::string_view path, const FileStamp& stamp) {
    const std::lock_guard guard(files_lock());
    known_files().insert_or_assign(std::string(path), stamp);
}

std::optional<FileStamp> remembered_vault_file(std::string_view path) {
    const std::lock_guard guard(files_lock());
    const auto found = known_files().find(path);
    if (found == known_files().end()) {
        return std::nullopt;
    }
    return found->second;
}

bool is_known_vault_file(std::string_view path) {
    const Destination target = destination_of(std::string(path));

    // The map is copied under the lock and walked without it, so the stat calls for each entry
    // never hold the lock.
    std::map<std::string, FileStamp, std::less<>> files;
    {
        const std::lock_guard guard(files_lock());
        files = known_files();
    }
    for (const auto& [known_path, stamp] : files) {
        const Destination known = destination_of(known_path);
        // An existing target matches by device and inode, either of what the known path leads to
        // now or of the remembered stamp. A file renamed since it was saved is therefore still
        // found. A target not yet on disk matches only a known path that is also absent, in the
        // same directory under the same name.
        if (target.exists) {
            if ((known.exists &&
                 same_identity(target.status, known.status.st_dev, known.status.st_ino)) ||
                (stamp.exists && same_identity(target.status, stamp.device, stamp.inode))) {
                return true;
            }
        } else if (!known.exists && target.placed && known.placed &&
                   known.directory_device == target.directory_device &&
                   known.directory_inode == target.directory_inode && known.name == target.name) {
            return true;
        }
    }
    return false;
}

void forget_vault_files() {
    const std::lock_guard guard(files_lock());
    known_files().clear();
}

}  // namespace tolvenar::vault
