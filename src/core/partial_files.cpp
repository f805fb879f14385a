#include "core/partial_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/failure.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// Takes, without waiting, the lock that marks a private file as in use: the
// owner takes it for writing, a process clearing leftovers for reading (so
// two clearers never stop each other, and either stops the owner).
bool take_use_lock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void remove_with_side_files(const std::string& path) {
    std::error_code ignored;
    for (const char* suffix : kSideSuffixes) fs::remove(path + suffix, ignored);
    fs::remove(path, ignored);
}

}  // namespace

std::string database_stem(const std::string& db_path) {
    std::string base = db_path;
    while (base.size() >= 3 && base.compare(base.size() - 3, 3, ".db") == 0) base.resize(base.size() - 3);
    return base;
}

std::string restore_copy_prefix(const std::string& db_path) {
    return database_stem(db_path) + "_restore.partial-";
}

std::string backup_partial_prefix(const std::string& backup_path) {
    return backup_path + ".partial-";
}

PartialFile::PartialFile(const std::string& prefix) {
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        path_ = prefix + std::to_string(rd());
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            int err = errno;
            if (err == EEXIST && attempt < 100) continue;
            throw DbError(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
        }
        // Another process clearing leftovers may have found the new file
        // before it was locked, and be removing it: then take another name.
        struct stat opened {
        }, named{};
        if (take_use_lock(fd_, F_WRLCK) && fstat(fd_, &opened) == 0 && stat(path_.c_str(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            return;
        ::close(fd_);
        fd_ = -1;
        if (attempt >= 100) throw DbError("no private file could be created beside the database");
    }
}

PartialFile::~PartialFile() {
    if (!keep_) remove_with_side_files(path_);
    if (fd_ >= 0) ::close(fd_);
}

void clear_partial_files(const std::string& db_path) {
    const fs::path folder = fs::path(db_path).parent_path();
    const std::string stem = fs::path(database_stem(db_path)).filename().string();
    const std::string backup_start = stem + "_backup_";
    const std::string restore_start = stem + "_restore.partial-";
    std::error_code ec;
    std::vector<fs::path> owners, side_files;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = (name.starts_with(backup_start) && name.find(".partial-") != std::string::npos) ||
                          name.starts_with(restore_start);
        if (!ours) continue;
        bool side = false;
        for (const char* suffix : kSideSuffixes) side = side || name.ends_with(suffix);
        (side ? side_files : owners).push_back(it->path());
    }
    // Closing a descriptor drops every POSIX lock this process holds on the
    // file; these files are private to their owner, so no lock that shares
    // them with another connection can be lost that way.
    for (const fs::path& p : owners) {
        int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Removed while the lock is held, so that no owner can take it meanwhile.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && take_use_lock(fd, F_RDLCK))
            remove_with_side_files(p.string());
        ::close(fd);
    }
    for (const fs::path& p : side_files) {
        std::string owner = p.string();
        for (const char* suffix : kSideSuffixes)
            if (owner.ends_with(suffix)) owner.resize(owner.size() - std::strlen(suffix));
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(owner, ignored))) fs::remove(p, ignored);
    }
}

}  // namespace orvane
