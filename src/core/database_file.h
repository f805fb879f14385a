#pragma once
// A database file chosen from outside the program (the file a restore brings
// back), and the checks its 100-byte header allows before anything is copied.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

class ChosenFile {
public:
    ChosenFile() = default;
    ~ChosenFile();
    ChosenFile(const ChosenFile&) = delete;
    ChosenFile& operator=(const ChosenFile&) = delete;

    // Opens `path` for reading without waiting (a FIFO or a device never
    // holds up the caller) and takes its length and first 100 bytes from the
    // one open descriptor. Returns why it cannot be taken (the operating
    // system's description, or that it is a folder, a device, a pipe or a
    // socket rather than a regular file), or "".
    std::string open(const std::string& path);

    // Copies the file's `length()` bytes to the start of `to_fd`. Returns the
    // operating system's description of a failure, or "".
    std::string copy_to(int to_fd) const;

    uintmax_t length() const { return length_; }
    const unsigned char* header() const { return header_; }
    size_t header_size() const { return header_size_; }

private:
    int fd_ = -1;
    uintmax_t length_ = 0;
    unsigned char header_[100] = {};
    size_t header_size_ = 0;
};

// How exactly the length of a database file must match its header.
enum class LengthRule {
    // Exactly the pages its header states (when the header's size field is
    // valid), else whole pages.
    stated,
    // Whole pages: the file may hold pages of a transaction that a rollback
    // journal beside it will undo.
    whole_pages,
};

// Why a file of `length` bytes whose first bytes are `header` (100, fewer
// when the file is shorter) is no whole SQLite database in UTF-8, or "".
// Checks the magic text, the page size, the text encoding and the length.
std::string header_refusal(const unsigned char* header, size_t header_size, uintmax_t length,
                           LengthRule rule = LengthRule::stated);

// The operating system's description of `err` with its number.
std::string os_error_text(int err);

}  // namespace orvane
