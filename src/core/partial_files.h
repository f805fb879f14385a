#pragma once
// Files a backup or a restore keeps beside the database while it works (the
// backup being written, a restore's private copy and its rebuilt database),
// and the clearing of those that an interrupted process left behind.
//
// Each such file is created under a lock held for as long as its owner uses
// it (an open-file-description lock on its first byte, which SQLite never
// locks). The kernel drops the lock when the owner ends, also under kill -9,
// so a leftover is known by its lock being free, whatever its age.
#include <string>

namespace orvane {

class PartialFile {
public:
    // Creates a new, empty file named `prefix` followed by a random number,
    // and locks it. Throws DbError with the operating system's description.
    explicit PartialFile(const std::string& prefix);
    // Removes the file with what SQLite kept beside it (-journal, -wal, -shm),
    // then lets go of the lock.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return path_; }
    // The open, locked file, for writing its content.
    int fd() const { return fd_; }
    // Keeps the file: the destructor only lets go of the lock.
    void keep() { keep_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool keep_ = false;
};

// The database path with every trailing ".db" removed: the start of the
// names of every file that backups and restores put beside it.
std::string database_stem(const std::string& db_path);

// The name start of a restore's private files ("…/events_restore.partial-").
std::string restore_copy_prefix(const std::string& db_path);
// The name start of a backup's file while it is written, given the backup's
// path ("…/events_backup_20240301_081500.db.partial-").
std::string backup_partial_prefix(const std::string& backup_path);

// Removes the private files of backups and restores beside the database that
// no process uses any more (their lock can be taken), with their -journal,
// -wal and -shm files; a -journal, -wal or -shm whose file is gone goes too.
// Everything else stays. Failures are ignored. Runs at start-up and before
// every backup.
void clear_partial_files(const std::string& db_path);

}  // namespace orvane
