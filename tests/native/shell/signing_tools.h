/*
 * Test helpers for files and signing: whole-file binary read and write, shell commands that must
 * succeed, a standard base64 encoder, and MinisignKeys. MinisignKeys creates a passwordless key
 * pair when constructed and signs files on demand, returning the signature file's text. Everything
 * is inline so several test files can include the header.
 */
#pragma once
// Throwaway signing material made with Debian's `minisign` and `openssl`
// command-line tools, for the signature and updater tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "shell/minisign.h"

namespace orvane::shell::testing {

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    // trunc clears any earlier, longer contents of the file.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void run_or_throw(const std::string& command) {
    // Output is discarded. Any nonzero status, including a missing tool, throws with the command
    // in the message.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Encodes 3 bytes into 4 characters with '=' padding; empty input gives an empty string. Example:
// "Ed" skips the loop and takes the two-byte branch, with v = 0x456400 giving indices 17, 22, 16
// and so "RWQ=".
inline std::string base64(const std::string& bytes) {
    std::string out;
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte is cast through unsigned char so values of 0x80 or above are not sign-extended
        // into the upper bits.
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// A minisign key pair in `dir`/NAME.pub and `dir`/NAME.key (no password).
struct MinisignKeys {
    std::filesystem::path pub;
    std::filesystem::path sec;

    MinisignKeys(const std::filesystem::path& dir, const std::string& name)
        : pub(dir / (name + ".pub")), sec(dir / (name + ".key")) {
        // -G generates a key pair, -W sets no password, and -f overwrites existing key files.
        run_or_throw("minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() + "'");
    }
    // The public key as the compiled configuration carries it.
    std::string config_form() const { return base64(read_text(pub)); }

    // Signs `file`; returns the text of the signature file.
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy = false) const {
        // minisign writes the signature beside the file as FILE.minisig. Removing it first ensures
        // the text read back comes from this call.
        const std::filesystem::path sig = file.string() + ".minisig";
        std::filesystem::remove(sig);
        // -l makes a legacy signature and -t sets the trusted comment.
        run_or_throw("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec.string() + "' -m '" +
                     file.string() + "' -t '" + trusted_comment + "'");
        return read_text(sig);
    }
};

}  // namespace orvane::shell::testing
