/*
 * Checks that text is well-formed UTF-8 and builds the error texts that record_form.h throws when
 * a result column cannot be decoded.
 */
#include "core/record_form.h"

namespace orvane {

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        uint32_t cp;
        // The high bits of the lead byte give the sequence length. Continuation bytes (0x80..0xBF)
        // and bytes from 0xF8 up are rejected as lead bytes.
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        else
            return false;
        if (end - p < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong forms, code points above U+10FFFF and surrogates. For example, C0 80
        // decodes to 0 with len 2, which is below 0x80, so it fails.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

DbError column_decode_error(std::string_view column, std::string_view description) {
    return DbError("error occurred while decoding column \"" + std::string(column) + "\": " + std::string(description));
}

static const char* sql_type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        // Any other type code, SQLITE_NULL included, is named NULL.
        default:
            return "NULL";
    }
}

std::string column_type_mismatch(int expected_type, int found_type) {
    return std::string("mismatched types; expected SQL type ") + sql_type_name(expected_type) + ", found " +
           sql_type_name(found_type);
}

}  // namespace orvane
