/*
 * Turns one verified request into exactly one BridgeReply. Capability::admit classifies the name.
 * Program commands go to the Dispatcher, and platform commands go to the front door's
 * PlatformCommands once their JSON body has been parsed. It also makes and checks the per-run
 * bridge key with libsodium and percent-decodes path segments for the URI front door.
 */
#include "shell/bridge.h"

#include <sodium.h>

#include <stdexcept>

namespace orvane::shell {

BridgeReply BridgeReply::error(std::string_view text) {
    // Serialises the text as a JSON string; the replace handler turns invalid UTF-8 into U+FFFD
    // instead of throwing, so any error text still yields a reply.
    return {400, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string make_bridge_key() {
    // sodium_init returns 0, or 1 when already initialised; only a negative result means libsodium
    // is unusable.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    // sodium_bin2hex writes 64 digits plus a terminating NUL into the 65-byte buffer; the string
    // keeps only the digits.
    return std::string(hex, sizeof bytes * 2);
}

bool bridge_key_matches(std::string_view presented, std::string_view key) {
    // An empty run key never matches. The length check comes first because sodium_memcmp only
    // compares two buffers of the same length.
    if (key.empty() || presented.size() != key.size()) return false;
    return sodium_memcmp(presented.data(), key.data(), key.size()) == 0;
}

void Bridge::handle(std::string_view name, std::string_view body, std::string_view window_label, BridgeDone done) {
    Admission admission = capability_.admit(name, window_label);
    switch (admission.kind) {
        case Admission::Kind::Refused:
            done(BridgeReply::error(admission.refusal));
            return;
        case Admission::Kind::Own: {
            bool started = dispatcher_.dispatch(std::string(name), std::string(body), [done](Reply reply) {
                done(reply.ok ? BridgeReply::value(std::move(reply.body)) : BridgeReply::error(reply.body));
            });
            // dispatch returns false when the dispatcher has no command of that name, and the
            // reply is then sent from here.
            if (!started) done(BridgeReply::error(command_not_found_text(name)));
            return;
        }
        case Admission::Kind::Platform: {
            nlohmann::json args = nlohmann::json::object();
            // A body that is empty or only whitespace keeps args as the empty object {}.
            if (body.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                // Parsing without exceptions yields a discarded value on malformed JSON, which is
                // answered with an error reply.
                args = nlohmann::json::parse(body, nullptr, false);
                if (args.is_discarded()) {
                    done(BridgeReply::error("invalid JSON arguments for command " + std::string(name)));
                    return;
                }
            }
            if (!platform_.run(admission.component, admission.command, args, done)) {
                done(BridgeReply::error("Command " + admission.command + " not found"));
            }
            return;
        }
    }
}

std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it: in "a%2" the "%2" is copied as it is, and "%zz"
        // fails the hex test and is copied too.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex(text[i + 1]);
            int lo = hex(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace orvane::shell
