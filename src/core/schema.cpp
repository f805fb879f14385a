/*
 * Creates or upgrades the database schema by running the fixed, ordered list kSteps, one statement
 * text at a time, through Connection::execute_script. Each step carries either a message prefix or
 * nullptr. With a prefix, its DbError becomes a CommandFailure that ends the run. With nullptr,
 * the failure is expected and dropped. init_db makes sure the storage folder exists, takes the
 * pool's write lease and runs migrate_schema on that connection, so the lease stays held for every
 * step. Steps are not wrapped in a transaction, so the steps before a failing one stay applied.
 */
#include "core/schema.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/failure.h"
#include "core/query.h"

namespace orvane {

namespace {

// What happens when a statement fails: the command ends with its text, or the
// failure is expected (a column or index that exists already) and dropped.
struct SchemaStep {
    // One SQL text, which execute_script may run as several statements.
    const char* sql;
    // When set, it is the start of the CommandFailure message, and the DbError's own text follows
    // it.
    const char* failure_text;  // nullptr: failure ignored
};

// Runs in this order. On an existing file, a step such as adding companies.org_category fails as a
// duplicate column and is dropped; on an older file that lacks the column, it adds it. The assets
// ALTER runs before assets is created, so on a new file it fails and is dropped, and the CREATE
// below already includes event_time. schema_match's our_schema reads the result of these steps in
// creation order, so adding or reordering steps changes what an imported file must match.
constexpr SchemaStep kSteps[] = {
    {"CREATE TABLE IF NOT EXISTS companies ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "name TEXT NOT NULL UNIQUE, "
     "org_category TEXT)",
     "Failed to create companies table: "},
    {"ALTER TABLE companies ADD COLUMN org_category TEXT", nullptr},
    {"ALTER TABLE companies ADD COLUMN owner_id INTEGER", nullptr},
    {"ALTER TABLE companies ADD COLUMN recovery_key TEXT", nullptr},
    {"ALTER TABLE assets ADD COLUMN event_time TEXT", nullptr},
    {"CREATE TABLE IF NOT EXISTS projects ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "company_id INTEGER NOT NULL, "
     "name TEXT NOT NULL, "
     "FOREIGN KEY (company_id) REFERENCES companies(id))",
     "Failed to create projects table: "},
    {"CREATE TABLE IF NOT EXISTS persons ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "name TEXT NOT NULL, "
     "role TEXT, "
     "department TEXT, "
     "phone TEXT, "
     "email TEXT, "
     "company_id INTEGER, "
     "FOREIGN KEY (company_id) REFERENCES companies(id))",
     "Failed to create persons table: "},
    {"CREATE TABLE IF NOT EXISTS events ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "title TEXT NOT NULL, "
     "event_type TEXT NOT NULL, "
     "description TEXT, "
     "status TEXT DEFAULT 'pending', "
     "event_time TEXT NOT NULL, "
     "company_id INTEGER, "
     "project_id INTEGER, "
     "person_id INTEGER, "
     "created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "updated_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "FOREIGN KEY (company_id) REFERENCES companies(id), "
     "FOREIGN KEY (project_id) REFERENCES projects(id), "
     "FOREIGN KEY (person_id) REFERENCES persons(id))",
     "Failed to create events table: "},
    {"CREATE TABLE IF NOT EXISTS assets ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "name TEXT NOT NULL, "
     "asset_type TEXT NOT NULL, "
     "responsible_person_id INTEGER, "
     "valid_until TEXT, "
     "event_time TEXT, "
     "notes TEXT, "
     "status TEXT DEFAULT 'active', "
     "company_id INTEGER, "
     "created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "updated_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "FOREIGN KEY (responsible_person_id) REFERENCES persons(id), "
     "FOREIGN KEY (company_id) REFERENCES companies(id))",
     "Failed to create assets table: "},
    {"CREATE TABLE IF NOT EXISTS attachments ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "file_name TEXT NOT NULL, "
     "file_path TEXT NOT NULL, "
     "file_type TEXT NOT NULL, "
     "asset_id INTEGER, "
     "event_id INTEGER, "
     "uploaded_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "FOREIGN KEY (asset_id) REFERENCES assets(id) ON DELETE CASCADE, "
     "FOREIGN KEY (event_id) REFERENCES events(id) ON DELETE CASCADE)",
     "Failed to create attachments table: "},
    {"CREATE TABLE IF NOT EXISTS relationships ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "event_id INTEGER, "
     "asset_id INTEGER, "
     "person_id INTEGER, "
     "attachment_id INTEGER, "
     "relation_type TEXT NOT NULL, "
     "FOREIGN KEY (event_id) REFERENCES events(id) ON DELETE CASCADE, "
     "FOREIGN KEY (asset_id) REFERENCES assets(id) ON DELETE CASCADE, "
     "FOREIGN KEY (person_id) REFERENCES persons(id), "
     "FOREIGN KEY (attachment_id) REFERENCES attachments(id) ON DELETE CASCADE)",
     "Failed to create relationships table: "},
    {"CREATE TABLE IF NOT EXISTS reminders ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "asset_id INTEGER, "
     "event_id INTEGER, "
     "reminder_date TEXT NOT NULL, "
     "days_before INTEGER DEFAULT 30, "
     "enabled INTEGER DEFAULT 1, "
     "is_triggered INTEGER DEFAULT 0, "
     "FOREIGN KEY (asset_id) REFERENCES assets(id) ON DELETE CASCADE, "
     "FOREIGN KEY (event_id) REFERENCES events(id) ON DELETE CASCADE)",
     "Failed to create reminders table: "},
    {"CREATE TABLE IF NOT EXISTS custom_types ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "company_id INTEGER, "
     "category TEXT NOT NULL CHECK(category IN ('asset','event')), "
     "name TEXT NOT NULL, "
     "icon TEXT, "
     "color TEXT, "
     "relation_rules TEXT, "
     "sort_order INTEGER DEFAULT 0, "
     "created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "UNIQUE(company_id, category, name), "
     "FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE)",
     "Failed to create custom_types table: "},
    {"CREATE TABLE IF NOT EXISTS entity_relationships ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "source_type TEXT NOT NULL, "
     "source_id INTEGER NOT NULL, "
     "target_type TEXT NOT NULL, "
     "target_id INTEGER NOT NULL, "
     "relation_label TEXT NOT NULL, "
     "relation_direction TEXT NOT NULL DEFAULT 'forward', "
     "is_auto INTEGER NOT NULL DEFAULT 0, "
     "company_id INTEGER, "
     "created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
     "FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE)",
     "Failed to create entity_relationships table: "},
    {"CREATE INDEX IF NOT EXISTS idx_er_source ON entity_relationships(source_type, source_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_er_target ON entity_relationships(target_type, target_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_er_company ON entity_relationships(company_id)", nullptr},
    {"CREATE TABLE IF NOT EXISTS history ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "object_type TEXT NOT NULL, "
     "object_id INTEGER NOT NULL, "
     "action TEXT NOT NULL, "
     "field TEXT NOT NULL DEFAULT '', "
     "old_value TEXT, "
     "new_value TEXT, "
     "operator TEXT NOT NULL DEFAULT 'System', "
     "reason TEXT, "
     "created_at TEXT DEFAULT CURRENT_TIMESTAMP)",
     "Failed to create history table: "},
    {"CREATE INDEX IF NOT EXISTS idx_history_object ON history(object_type, object_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_history_time ON history(created_at)", nullptr},
    // Lookups of links by their ends (and the cascading deletes that follow
    // them), and of an organisation's events.
    {"CREATE INDEX IF NOT EXISTS idx_relationships_event ON relationships(event_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_relationships_asset ON relationships(asset_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_relationships_person ON relationships(person_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_relationships_attachment ON relationships(attachment_id)", nullptr},
    {"CREATE INDEX IF NOT EXISTS idx_events_company ON events(company_id)", nullptr},
};

}  // namespace

// Stops at the first step that has a failure text and fails. Later steps are not run, and earlier
// ones are already committed.
void migrate_schema(Connection& c) {
    for (const SchemaStep& step : kSteps) {
        try {
            // Any DbError from this step, whether preparing or running it, ends up in the catch
            // below.
            c.execute_script(step.sql);
        } catch (const DbError& e) {
            // For example, a failing projects step gives "Failed to create projects table: error
            // returned from database: (code: N) …", where the rest is the DbError text.
            if (step.failure_text) throw CommandFailure(std::string(step.failure_text) + e.what());
        }
    }
}

// Schema work for the live database: the folder check comes first, then every step runs on one
// write lease.
void init_db(const AppState& state) {
    std::error_code ec;
    // When exists itself fails, it returns false and sets ec. ec is then overwritten by
    // create_directories, so only the creation outcome is checked.
    if (!std::filesystem::exists(state.storage_path, ec)) {
        std::filesystem::create_directories(state.storage_path, ec);
        if (ec) throw CommandFailure("Failed to create storage directory: " + ec.message());
    }
    // The first failing step names itself, also when it is the wait for a
    // connection.
    std::optional<Pool::WriteLease> writing;
    try {
        writing.emplace(state.pool->acquire_for_writing());
    } catch (const DbError& e) {
        // A failure to get the connection is reported with the first step's prefix, "Failed to
        // create companies table: ", so the message names the step that could not begin.
        throw CommandFailure(std::string(kSteps[0].failure_text) + e.what());
    }
    // The outer * opens the optional and the inner * reaches the leased Connection. The lease is
    // released only when init_db returns or throws.
    migrate_schema(**writing);
}

}  // namespace orvane
