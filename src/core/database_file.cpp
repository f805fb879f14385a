#include "core/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

ChosenFile::~ChosenFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Why a file of this kind is no database file, or "".
const char* kind_refusal(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "the chosen path is a folder, not a database file";
    if (S_ISFIFO(mode)) return "the chosen path is a pipe, not a database file";
    if (S_ISSOCK(mode)) return "the chosen path is a socket, not a database file";
    return "the chosen path is a device, not a database file";
}

}  // namespace

std::string ChosenFile::open(const std::string& path) {
    // Looked at before it is opened (opening a device can act on it), and
    // again once open (the path may have changed meanwhile).
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return os_error_text(errno);
    if (*kind_refusal(st.st_mode)) return kind_refusal(st.st_mode);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return os_error_text(errno);
    if (fstat(fd_, &st) != 0) return os_error_text(errno);
    if (*kind_refusal(st.st_mode)) return kind_refusal(st.st_mode);
    length_ = uintmax_t(st.st_size);
    while (header_size_ < sizeof header_) {
        ssize_t n = pread(fd_, header_ + header_size_, sizeof header_ - header_size_, off_t(header_size_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_error_text(errno);
        if (n == 0) break;
        header_size_ += size_t(n);
    }
    return "";
}

std::string ChosenFile::copy_to(int to_fd) const {
    std::vector<char> buffer(1 << 20);
    uintmax_t done = 0;
    while (done < length_) {
        const size_t want = size_t(std::min<uintmax_t>(buffer.size(), length_ - done));
        ssize_t got = pread(fd_, buffer.data(), want, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error_text(errno);
        if (got == 0) break;  // shorter than it was: the copy's own check tells
        for (ssize_t put = 0; put < got;) {
            ssize_t n = pwrite(to_fd, buffer.data() + put, size_t(got - put), off_t(done) + put);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return os_error_text(errno);
            put += n;
        }
        done += uintmax_t(got);
    }
    return "";
}

// The header states the page size (bytes 16-17), the text encoding (56-59)
// and, when the size field is valid (bytes 28-31, valid while the change
// counter at 24 equals the "version valid for" number at 92), the page count.
std::string header_refusal(const unsigned char* header, size_t header_size, uintmax_t length, LengthRule rule) {
    if (length == 0) return "the file is empty, not a database";
    static const char kMagic[] = "SQLite format 3";  // and its terminating zero
    if (header_size < 100 || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return "the file is not a SQLite database";
    auto be = [&](size_t at, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v << 8 | header[at + i];
        return v;
    };
    uint64_t page_size = be(16, 2);
    if (page_size == 1) page_size = 65536;
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0)
        return "the file is not a SQLite database";
    // 0 is a database without any table yet, which holds no text.
    switch (be(56, 4)) {
        case 0:
        case 1:
            break;
        case 2:
            return "the file's text is in UTF-16le, but an Orvane database is in UTF-8";
        case 3:
            return "the file's text is in UTF-16be, but an Orvane database is in UTF-8";
        default:
            return "the file states no known text encoding, so it is not a SQLite database";
    }
    const uint64_t page_count = be(28, 4);
    const bool count_valid = rule == LengthRule::stated && page_count != 0 && be(24, 4) == be(92, 4);
    if (count_valid ? length == page_size * page_count : length % page_size == 0) return "";
    std::string stated = count_valid ? std::to_string(page_count) + " pages of " + std::to_string(page_size) +
                                           " bytes (" + std::to_string(page_size * page_count) + " bytes)"
                                     : "whole pages of " + std::to_string(page_size) + " bytes";
    return "the file is " + std::to_string(length) + " bytes long but its header states " + stated +
           ", so it is cut short or damaged";
}

}  // namespace orvane
