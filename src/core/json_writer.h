#pragma once
// Compact JSON text written straight into one growing string: no spaces, no
// line breaks, texts escaped the way every reply of the native core is.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class JsonWriter {
public:
    JsonWriter() { out_.reserve(128); }

    std::string& text() { return out_; }
    std::string take() { return std::move(out_); }

    void raw(std::string_view s) { out_.append(s); }
    void null() { out_.append("null"); }
    void boolean(bool b) { out_.append(b ? "true" : "false"); }

    void integer(int64_t v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    // A double quote, a backslash and U+0000..U+001F are escaped (\b \t \n \f \r
    // by letter, the rest as \u00xx in lower-case hex); everything else, the
    // slash, U+007F and non-ASCII included, is written as its bytes.
    void string(std::string_view s) {
        out_.push_back('"');
        size_t run = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.data() + run, i - run);
            run = i + 1;
            switch (c) {
                case '"':
                    out_.append("\\\"");
                    break;
                case '\\':
                    out_.append("\\\\");
                    break;
                case '\b':
                    out_.append("\\b");
                    break;
                case '\t':
                    out_.append("\\t");
                    break;
                case '\n':
                    out_.append("\\n");
                    break;
                case '\f':
                    out_.append("\\f");
                    break;
                case '\r':
                    out_.append("\\r");
                    break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    out_.append(esc, 6);
                }
            }
        }
        out_.append(s.data() + run, s.size() - run);
        out_.push_back('"');
    }

    void optional_integer(const std::optional<int64_t>& v) { v ? integer(*v) : null(); }
    void optional_string(const std::optional<std::string>& v) { v ? string(*v) : null(); }

    // Object and array punctuation; the caller places the commas.
    void key(std::string_view k) {
        string(k);
        out_.push_back(':');
    }
    void put(char c) { out_.push_back(c); }

private:
    std::string out_;
};

// One text as a JSON string value.
inline std::string json_string(std::string_view s) {
    JsonWriter w;
    w.string(s);
    return w.take();
}

}  // namespace orvane
