/*
 * Tests that verify_minisign accepts signatures made by the minisign command-line tool and returns
 * their trusted comment, and that every kind of mismatch raises SignatureError with an exact
 * message. The fixture makes two key pairs in a temporary directory and writes the payload to disk
 * before each test, so every signature covers exactly the bytes the test later passes in. The
 * failing cases come from real signatures that are then altered line by line or byte by byte. Key
 * parsing is checked on its three accepted forms and on malformed text.
 */
#include "shell/minisign.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "signing_tools.h"
#include "support/test_app.h"

namespace orvane::shell {
namespace {

using testing::MinisignKeys;

// Members initialise in declaration order, so temp must come first: both key pairs run minisign
// inside its directory from their constructors.
class Minisign : public ::testing::Test {
protected:
    orvane::testing::TempDir temp;
    MinisignKeys keys{temp.path(), "release"};
    MinisignKeys other{temp.path(), "other"};
    std::filesystem::path file = temp.path() / "package.bin";
    const std::string payload = std::string("#!/bin/sh\necho new\n") + std::string(4096, 'x');

    void SetUp() override { testing::write_text(file, payload); }
};

// getline drops each '\n', and a trailing newline adds no empty last element, so a signature file
// gives four lines: untrusted comment, signature, trusted comment, global signature.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& sig, size_t index, const std::string& line) {
    std::vector<std::string> lines = lines_of(sig);
    // at() throws std::out_of_range for an index past the last line, so a case aimed at a missing
    // line fails loudly.
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST_F(Minisign, AcceptsGoodSignaturesInEveryForm) {
    const MinisignPublicKey key = parse_minisign_public_key(keys.config_form());
    const std::string prehashed = keys.sign(file, "timestamp:1 file:package.bin");
    const std::string legacy = keys.sign(file, "legacy comment", true);
    EXPECT_EQ(verify_minisign(payload, prehashed, key), "timestamp:1 file:package.bin");
    EXPECT_EQ(verify_minisign(payload, legacy, key), "legacy comment");
    // Base64 of the whole signature file text is accepted as well as the plain text.
    EXPECT_EQ(verify_minisign(payload, testing::base64(prehashed), key), "timestamp:1 file:package.bin");
    // The key's other accepted forms: the file text and its key line alone.
    const std::string pub_text = testing::read_text(keys.pub);
    // Drops the untrusted comment line and keeps the base64 key line. If there were no '\n', npos
    // + 1 wraps to 0 and the whole text is kept.
    const std::string key_line = pub_text.substr(pub_text.find('\n') + 1);
    for (const std::string& form : {pub_text, key_line}) {
        MinisignPublicKey k = parse_minisign_public_key(form);
        EXPECT_EQ(k.key_id, key.key_id);
        EXPECT_EQ(k.key, key.key);
    }
}

TEST_F(Minisign, RefusesEveryKindOfMismatch) {
    const MinisignPublicKey key = parse_minisign_public_key(keys.config_form());
    const std::string good = keys.sign(file, "release 2.0.2");
    const std::string good_legacy = keys.sign(file, "release 2.0.2", true);
    const std::string by_other = other.sign(file, "release 2.0.2");
    std::string tampered = payload;
    // Flips the low bit of byte 10, the 'e' of "echo", turning it into 'd'.
    tampered[10] ^= 1;

    // A signature line with our key id but another key's signature bytes.
    const std::string raw = decode_base64(lines_of(good).at(1));
    const std::string forged = raw.substr(0, 10) + decode_base64(lines_of(by_other).at(1)).substr(10);

    struct Case {
        const char* name;
        std::string data;
        std::string signature;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"tampered payload", tampered, good, "the signature does not match the downloaded data"},
        {"tampered payload, legacy", tampered, good_legacy, "the signature does not match the downloaded data"},
        {"signed by another key", payload, by_other, "the signature was made with another key (key id mismatch)"},
        {"another key's signature under our key id", payload, with_line(good, 1, testing::base64(forged)),
         "the signature does not match the downloaded data"},
        {"changed trusted comment", payload, with_line(good, 2, "trusted comment: release 9.9.9"),
         "the trusted comment does not match its signature"},
        {"missing global signature", payload, with_line(good, 3, ""), "invalid signature: malformed signature file"},
        {"not a signature", payload, "hello", "invalid signature: neither a signature file nor base64 of one"},
        {"unknown algorithm", payload, with_line(good, 1, testing::base64("Xx" + raw.substr(2))),
         "unsupported signature algorithm"},
    };
    // ADD_FAILURE is reached only if verify_minisign returns normally. An exception other than
    // SignatureError escapes and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            verify_minisign(c.data, c.signature, key);
            ADD_FAILURE() << "accepted";
        } catch (const SignatureError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// The inputs are: empty text, text with characters outside base64, a comment with no key line,
// "Ed" with 10 bytes where 40 (key id plus key) are needed, and the right 42-byte length with an
// unknown algorithm.
TEST(MinisignKey, RefusesMalformedKeys) {
    for (const std::string& text :
         {std::string(""), std::string("not base64!"), testing::base64("untrusted comment: x\n"),
          testing::base64("Ed" + std::string(10, 'k')), testing::base64("Xy" + std::string(40, 'k'))}) {
        EXPECT_THROW(parse_minisign_public_key(text), SignatureError) << text;
    }
}

}  // namespace
}  // namespace orvane::shell
