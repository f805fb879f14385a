/*
 * Every record operation here walks RecordForm<R>::fields, where each entry pairs a name with a
 * member pointer held in a variant. std::visit hands over the member, and if constexpr chooses the
 * conversion by the member's type. The order of the table sets the order of JSON keys, of field
 * reads from a row, and of positions in an argument array. write_record and its two wrappers build
 * reply text. RowReader resolves column indexes once per statement and then fills records row by
 * row. record_from_json fills a value-initialised record from a command argument.
 */
#pragma once
// The generic record operations, driven by each record's field table
// (records.h): JSON writing, reading from a result row by column name, and
// reading from a command argument.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/failure.h"
#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/records.h"
#include "core/sqlite.h"

namespace orvane {

// The condition depends on the template argument, so the static_assert fires only when a branch
// with an unsupported member type is instantiated.
template <class T>
struct always_false : std::false_type {};

// ---- writing ---------------------------------------------------------------

// Appends the record as one JSON object, every field in declaration order.
template <class R>
void write_record(JsonWriter& w, const R& r) {
    w.put('{');
    bool first = true;
    for (const auto& f : RecordForm<R>::fields) {
        // A comma goes before every field except the first, so an empty field table gives "{}".
        if (!first) w.put(',');
        first = false;
        w.key(f.name);
        std::visit(
            [&](auto member) {
                // A const reference, so the field is read without a copy.
                const auto& v = r.*member;
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, int64_t>)
                    w.integer(v);
                else if constexpr (std::is_same_v<V, OptInt>)
                    w.optional_integer(v);
                else if constexpr (std::is_same_v<V, std::string>)
                    w.string(v);
                else if constexpr (std::is_same_v<V, OptText>)
                    w.optional_string(v);
                else if constexpr (std::is_same_v<V, bool>)
                    w.boolean(v);
                else
                    static_assert(always_false<V>::value);
            },
            f.member);
    }
    w.put('}');
}

template <class R>
std::string record_json(const R& r) {
    JsonWriter w;
    write_record(w, r);
    return w.take();
}

template <class R>
std::string records_json(const std::vector<R>& list) {
    JsonWriter w;
    w.put('[');
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) w.put(',');
        write_record(w, list[i]);
    }
    w.put(']');
    return w.take();
}

// ---- reading rows -------------------------------------------------------------

bool is_valid_utf8(std::string_view s);
// "error occurred while decoding column \"NAME\": DESCRIPTION"
DbError column_decode_error(std::string_view column, std::string_view description);
// "mismatched types; expected SQL type X, found Y"
std::string column_type_mismatch(int expected_type, int found_type);

// Reads records of type R from the rows of one statement, finding each
// field's column by exact name once, on the first row.
template <class R>
class RowReader {
public:
    explicit RowReader(const Statement& stmt) : stmt_(stmt.handle()) {
        // A name with no column is not an error here; read throws for it when a row is read.
        for (size_t i = 0; i < RecordForm<R>::fields.size(); ++i)
            columns_[i] = stmt.column_index(RecordForm<R>::fields[i].name);
    }

    // Fills `r` from the current row, field by field in declaration order;
    // the first missing column or undecodable value throws DbError.
    void read(R& r) const {
        for (size_t i = 0; i < RecordForm<R>::fields.size(); ++i) {
            const auto& f = RecordForm<R>::fields[i];
            int col = columns_[i];
            if (col < 0) throw DbError("no column found for name: " + std::string(f.name));
            // The type is checked for every row, because one column can hold values of different
            // SQLite types from row to row.
            int type = sqlite3_column_type(stmt_, col);
            std::visit(
                [&](auto member) {
                    auto& v = r.*member;
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, OptInt> || std::is_same_v<V, bool>) {
                        // NULL gives an empty OptInt, and 0 or false for a plain integer or flag.
                        if (type == SQLITE_NULL) {
                            if constexpr (std::is_same_v<V, OptInt>)
                                v.reset();
                            else
                                v = V{};
                            return;
                        }
                        if (type != SQLITE_INTEGER)
                            throw column_decode_error(f.name, column_type_mismatch(SQLITE_INTEGER, type));
                        int64_t x = sqlite3_column_int64(stmt_, col);
                        // Only the low 32 bits count: 4294967296 (2^32) reads as false, and 3
                        // reads as true.
                        if constexpr (std::is_same_v<V, bool>)
                            v = static_cast<uint32_t>(x) != 0;
                        else
                            v = x;
                    } else {
                        if (type == SQLITE_NULL) {
                            if constexpr (std::is_same_v<V, OptText>)
                                v.reset();
                            else
                                v.clear();
                            return;
                        }
                        if (type != SQLITE_TEXT)
                            throw column_decode_error(f.name, column_type_mismatch(SQLITE_TEXT, type));
                        // column_text is called before column_bytes, so the length is that of the
                        // text form. The pointer stays valid only until the statement moves on,
                        // and the assign below copies it.
                        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
                        std::string_view text(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
                        // Rejected text is never stored into the field.
                        if (!is_valid_utf8(text)) throw column_decode_error(f.name, "invalid utf-8 sequence");
                        if constexpr (std::is_same_v<V, OptText>) {
                            // Assigning into a string that already exists reuses its capacity when
                            // one record is read into again and again, as fetch_all_json does.
                            if (v)
                                v->assign(text);
                            else
                                v.emplace(text);
                        } else {
                            v.assign(text);
                        }
                    }
                },
                f.member);
        }
    }

    R read() const {
        // Value-initialised, so the record starts from defined values before read fills it.
        R r{};
        read(r);
        return r;
    }

private:
    sqlite3_stmt* stmt_;
    // One index per field, in the order of the field table; a negative index means no column was
    // found.
    std::array<int, RecordForm<R>::fields.size()> columns_{};
};

// ---- reading command arguments ----------------------------------------------

// The record in an argument value: an object read by key, an array by
// position. Throws ArgDetail with the reader's description.
template <class R>
R record_from_json(const Json& v) {
    using Form = RecordForm<R>;
    // n is known at compile time, so seen can be a std::array.
    constexpr size_t n = Form::fields.size();
    R r{};
    auto convert = [&](const Field<R>& f, const Json& value) {
        std::visit(
            [&](auto member) {
                auto& out = r.*member;
                using V = std::decay_t<decltype(out)>;
                if constexpr (std::is_same_v<V, int64_t>)
                    out = json_to_i64(value);
                else if constexpr (std::is_same_v<V, bool>)
                    out = json_to_flag(value);
                else if constexpr (std::is_same_v<V, std::string>)
                    out = json_to_text(value);
                else if constexpr (std::is_same_v<V, OptInt>) {
                    if (value.is_null())
                        out.reset();
                    else
                        out = json_to_i64(value);
                } else if constexpr (std::is_same_v<V, OptText>) {
                    if (value.is_null())
                        out.reset();
                    else
                        out = json_to_text(value);
                }
            },
            f.member);
    };
    // Only optional members may be left out of an object; any other missing field fails.
    auto required = [](const Field<R>& f) {
        return std::visit(
            [](auto member) {
                using V = std::decay_t<decltype(std::declval<R&>().*member)>;
                return !(std::is_same_v<V, OptInt> || std::is_same_v<V, OptText>);
            },
            f.member);
    };

    if (v.is_object()) {
        // Keys that name no field are skipped. Each key is matched by a linear search, and the
        // first field with that name takes it.
        std::array<bool, n> seen{};
        // nlohmann's object keeps its keys in ascending byte order.
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            for (size_t i = 0; i < n; ++i) {
                if (Form::fields[i].name == key) {
                    convert(Form::fields[i], it.value());
                    seen[i] = true;
                    break;
                }
            }
        }
        // A missing optional field keeps the empty value it got from r{}.
        for (size_t i = 0; i < n; ++i)
            if (!seen[i] && required(Form::fields[i]))
                throw ArgDetail("missing field `" + std::string(Form::fields[i].name) + "`");
        return r;
    }
    if (v.is_array()) {
        for (size_t i = 0; i < n; ++i) {
            // Fields are taken by position. With three fields and a two-element array, the first
            // two are converted and then index 2 throws "invalid length 2, expected struct NAME
            // with 3 elements".
            if (i >= v.size())
                throw ArgDetail("invalid length " + std::to_string(v.size()) + ", expected struct " +
                                std::string(Form::name) + " with " + std::to_string(n) + " elements");
            convert(Form::fields[i], v[i]);
        }
        // A longer array is checked only after every field is converted: four elements for three
        // fields gives "invalid length 4".
        if (v.size() > n)
            throw ArgDetail("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
        return r;
    }
    // Reached for anything other than an object or an array, such as a number, a string or null.
    throw ArgDetail("invalid type: " + describe_json(v) + ", expected struct " + std::string(Form::name));
}

}  // namespace orvane
