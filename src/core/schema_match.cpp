/*
 * Holds a database file from elsewhere against the schema this build creates, and copies its
 * records into that schema. our_schema builds the reference once by running migrate_schema on an
 * in-memory database and reading back its tables, columns and indexes. objects_not_ours and
 * columns_not_ours walk the other file and return the first difference as a sentence, or "" when
 * none is found. copy_our_records uses the same table and column lists to copy rows from an
 * attached database, then raises main's AUTOINCREMENT counters.
 */
#include "core/schema_match.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/schema.h"

namespace orvane {

namespace {

// A NULL column yields "", so callers never see a null pointer.
std::string column_text(const Statement& s, int column) {
    const unsigned char* text = sqlite3_column_text(s.handle(), column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// SQL names compare without regard to ASCII letter case.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

// This version's own schema, as init_db creates it on a new file: its
// tables in order of creation with their columns, and its indexes.
struct OurSchema {
    struct Table {
        std::string name;
        std::vector<std::string> columns;
    };
    struct Index {
        std::string name, table;
    };
    std::vector<Table> tables;
    std::vector<Index> indexes;

    const Table* table(std::string_view name) const {
        auto it = std::ranges::find_if(tables, [&](const Table& t) { return same_name(t.name, name); });
        return it == tables.end() ? nullptr : &*it;
    }
    // Both the index name and its table must match, so an index of ours placed on a different
    // table is not accepted.
    bool has_index(std::string_view name, std::string_view table) const {
        return std::ranges::any_of(
            indexes, [&](const Index& i) { return same_name(i.name, name) && same_name(i.table, table); });
    }
};

// The function-local static is initialised once, even with several threads calling. The ESCAPE
// makes "_" literal, so only names starting with "sqlite_" are skipped: sqlite_sequence and the
// automatic UNIQUE indexes. kSteps creates only tables and indexes, so every other row is an
// index.
const OurSchema& our_schema() {
    static const OurSchema schema = [] {
        OurSchema s;
        Connection c(":memory:");
        migrate_schema(c);
        Statement objects = c.prepare(
            "SELECT type, name, tbl_name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY rowid");
        while (objects.step()) {
            if (column_text(objects, 0) == "table")
                s.tables.push_back({column_text(objects, 1), {}});
            else
                s.indexes.push_back({column_text(objects, 1), column_text(objects, 2)});
        }
        for (auto& t : s.tables) {
            // Columns come back in declaration order, with ALTER-added ones last. companies
            // becomes id, name, org_category, owner_id, recovery_key, because its org_category
            // ALTER is dropped as a duplicate.
            Statement columns = c.prepare("SELECT name FROM pragma_table_xinfo(?)");
            columns.bind(1, t.name);
            while (columns.step()) t.columns.push_back(column_text(columns, 0));
        }
        return s;
    }();
    return schema;
}

}  // namespace

std::string unusable_table(std::string_view table, const std::string& detail) {
    return "its " + std::string(table) + " cannot be read, so it is not an Orvane database this version can use (" +
           detail + ")";
}

// Walks every object in creation order and returns a reason for the first one that is not
// accepted.
std::string objects_not_ours(Connection& c) {
    const OurSchema& ours = our_schema();
    Statement objects = c.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid");
    while (objects.step()) {
        const std::string type = column_text(objects, 0), name = column_text(objects, 1),
                          table = column_text(objects, 2), sql = column_text(objects, 3);
        // SQLite's own counter and statistics tables are allowed. The prefix test is
        // case-sensitive, while matching against our tables is not.
        if (type == "table" && (name == "sqlite_sequence" || name.starts_with("sqlite_stat"))) continue;
        // An automatic index is accepted only on a table of ours, for example the one behind
        // UNIQUE on companies.name.
        if (type == "index" && name.starts_with("sqlite_autoindex_") && ours.table(table)) continue;
        if (ours.table(name)) {
            // For example, a view named events gives "its events cannot be read … (it is a view,
            // not a table)".
            if (type != "table") return unusable_table(name, "it is a " + type + ", not a table");
            // "CREATE VIRTUAL" is 14 characters long. A shorter sql text gives a shorter
            // substring, which fails the length check in same_name.
            if (same_name(sql.substr(0, 14), "CREATE VIRTUAL")) return unusable_table(name, "it is a virtual table");
            continue;
        }
        if (type == "index" && ours.has_index(name, table)) continue;
        // Views, triggers and any table or index not in our list end up here.
        return "the file holds the " + type + " " + name + ", which is not part of an Orvane database";
    }
    return "";
}

// For each table of ours, reports the first missing column, then the first computed or unknown
// one. A table absent from c yields no rows, so its first column is reported missing, for example
// "no column found for name: id".
std::string columns_not_ours(Connection& c) {
    for (const auto& t : our_schema().tables) {
        Statement columns = c.prepare("SELECT name, hidden FROM pragma_table_xinfo(?)");
        columns.bind(1, t.name);
        std::vector<std::pair<std::string, int64_t>> found;
        while (columns.step()) found.emplace_back(column_text(columns, 0), sqlite3_column_int64(columns.handle(), 1));
        for (const auto& ours : t.columns)
            if (std::ranges::none_of(found, [&](const auto& f) { return same_name(f.first, ours); }))
                return unusable_table(t.name, "no column found for name: " + ours);
        for (const auto& [name, hidden] : found) {
            if (hidden != 0) return unusable_table(t.name, "its column " + name + " is computed, not stored");
            if (std::ranges::none_of(t.columns, [&](const auto& ours) { return same_name(name, ours); }))
                return "its " + t.name + " has the column " + name +
                       ", which this version does not know, so the file comes from a newer version or another "
                       "program";
        }
    }
    return "";
}

// Goes in creation order, so each table is filled after the tables its kSteps foreign keys point
// to. Any failed table returns at once. Rows already copied stay in the caller's transaction.
std::string copy_our_records(Connection& c, const std::string& from) {
    for (const auto& t : our_schema().tables) {
        std::string columns;
        // Builds, for example, "id", "name", "org_category", "owner_id", "recovery_key" for
        // companies, each name double-quoted.
        for (const auto& name : t.columns) columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
        const std::string copy_rows = "INSERT INTO main.\"" + t.name + "\" (" + columns + ") SELECT " + columns +
                                      " FROM \"" + from + "\".\"" + t.name + "\"";
        try {
            c.execute_script(copy_rows.c_str());
        } catch (const DbError& e) {
            return "its " + t.name + " cannot be taken over (" + e.what() + ")";
        }
    }
    // With no sqlite_sequence in from, there are no given ids to carry over.
    Statement counted = c.prepare("SELECT 1 FROM \"" + from + "\".sqlite_schema WHERE name = 'sqlite_sequence'");
    if (!counted.step()) return "";
    // from's highest integer seq for the same table name, or NULL. The "seq < NULL" test is then
    // not true, so such rows are left unchanged.
    const std::string given = "(SELECT max(s.seq) FROM \"" + from +
                              "\".sqlite_sequence s WHERE s.name = sqlite_sequence.name AND typeof(s.seq) = 'integer')";
    // Inserting explicit ids already moves main's counter to the highest copied id. This also
    // covers ids from gave to rows it later deleted: if from's seq is 12 and its rows stop at 10,
    // main goes to 12 and the next id is 13. The INSERT adds counters only for tables that exist
    // in main and have no row there yet.
    const std::string keep_ids_ahead =
        "UPDATE main.sqlite_sequence SET seq = " + given + " WHERE seq < " + given +
        ";"
        "INSERT INTO main.sqlite_sequence (name, seq) SELECT s.name, max(s.seq) FROM \"" +
        from +
        "\".sqlite_sequence s WHERE typeof(s.seq) = 'integer' "
        "AND s.name IN (SELECT name FROM main.sqlite_schema WHERE type = 'table') "
        "AND s.name NOT IN (SELECT name FROM main.sqlite_sequence) GROUP BY s.name;";
    // Not caught here, so a failure reaches the caller as DbError.
    c.execute_script(keep_ids_ahead.c_str());
    return "";
}

}  // namespace orvane
