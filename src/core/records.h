/*
 * Declares the plain structs that hold each record and, for each one, a compile-time RecordForm
 * whose `fields` array pairs an external name with a pointer to the struct's member. Generic code
 * iterates a form's fields and visits each Field's variant to reach the member with its own type,
 * so a member added to a struct is not reached through the form until it also gets an entry there.
 * ArgumentRecords is a pack of types rather than a list of values, so code can expand over every
 * argument-carrying record at compile time.
 */
#pragma once
// The records of the system and their field tables. Each record is described
// once, as an ordered table of fields; row reading, JSON writing, argument
// reading and the audit comparison all walk that table (record_form.h).
//
// A field's kind follows from its member's type:
//   int64_t -> required integer     std::optional<int64_t>     -> optional integer
//   std::string -> required text    std::optional<std::string> -> optional text
//   bool -> flag
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane {

using OptInt = std::optional<int64_t>;
using OptText = std::optional<std::string>;

// Describes one member of R. Both the name and the member pointer are constant expressions, so
// every form's table is built at compile time, and the names point at string literals with static
// storage.
template <class R>
struct Field {
    std::string_view name;
    // The active alternative records the member's kind. Index 0 is int64_t, 1 is OptInt, 2 is
    // string, 3 is OptText and 4 is bool, chosen by the variant's converting constructor from the
    // pointer's exact type. A member of any other type, such as int or double, matches no
    // alternative, so its table entry fails to compile. A value-initialized Field holds
    // alternative 0 with a null member pointer and an empty name.
    std::variant<int64_t R::*, OptInt R::*, std::string R::*, OptText R::*, bool R::*> member;
};

// Specialised once per record: `name` ("Company"), `fields`, in declaration
// order, and for a record that commands read from their arguments,
// `argument`: the name of the argument that carries it ("company").
template <class R>
struct RecordForm;

struct Company {
    // Every record that has an id holds it as an optional integer, so a record can carry no id at
    // all.
    OptInt id;
    std::string name;
    OptText org_category;
    OptInt owner_id;
    OptText recovery_key;
};

struct Person {
    OptInt id;
    std::string name;
    OptText role;
    OptText department;
    OptText phone;
    OptText email;
    OptInt company_id;
};

struct Event {
    OptInt id;
    std::string title;
    std::string event_type;
    OptText description;
    std::string status;
    std::string event_time;
    OptInt company_id;
    OptInt project_id;
    OptInt person_id;
    OptText created_at;
    OptText updated_at;
};

struct Asset {
    OptInt id;
    std::string name;
    std::string asset_type;
    OptInt responsible_person_id;
    OptText valid_until;
    OptText event_time;
    OptText notes;
    std::string status;
    OptInt company_id;
    OptText created_at;
    OptText updated_at;
};

struct Attachment {
    OptInt id;
    std::string file_name;
    std::string file_path;
    std::string file_type;
    OptInt asset_id;
    OptInt event_id;
    OptText uploaded_at;
};

struct Relationship {
    OptInt id;
    OptInt event_id;
    OptInt asset_id;
    OptInt person_id;
    OptInt attachment_id;
    std::string relation_type;
};

struct Reminder {
    OptInt id;
    OptInt asset_id;
    OptInt event_id;
    std::string reminder_date;
    // Default member initializers give days_before, enabled and is_triggered fixed values even
    // when a Reminder is default-initialized rather than value-initialized. The optional members
    // start empty either way.
    int64_t days_before = 0;
    bool enabled = false;
    bool is_triggered = false;
};

struct CustomType {
    OptInt id;
    OptInt company_id;
    std::string category;
    std::string name;
    OptText icon;
    OptText color;
    OptText relation_rules;
    OptInt sort_order;
    OptText created_at;
};

struct EntityRelationship {
    OptInt id;
    std::string source_type;
    // source_id and target_id are required integers, unlike the optional ids elsewhere, and start
    // at 0.
    int64_t source_id = 0;
    std::string target_type;
    int64_t target_id = 0;
    std::string relation_label;
    std::string relation_direction;
    bool is_auto = false;
    OptInt company_id;
    OptText created_at;
};

struct HistoryRecord {
    OptInt id;
    std::string object_type;
    // A required integer with a default of 0, like the non-optional integers in EntityRelationship
    // and Reminder.
    int64_t object_id = 0;
    std::string action;
    std::string field;
    OptText old_value;
    OptText new_value;
    // The trailing underscore is needed because operator is a C++ keyword. The form still gives
    // the field the external name "operator".
    std::string operator_;
    OptText reason;
    OptText created_at;
};

// This is the only record without an id field. company_id is a required integer here, not an
// optional one.
struct RecoveryRequest {
    int64_t company_id = 0;
    std::string recovery_key;
    std::string new_owner_name;
    OptText new_owner_title;
    OptText new_owner_phone;
    OptText new_owner_email;
};

template <>
struct RecordForm<Company> {
    static constexpr std::string_view name = "Company";
    static constexpr std::string_view argument = "company";
    // The entries follow Company's member order, and the array bound must equal the entry count.
    // With a shorter list, the trailing Fields are value-initialized, leaving an empty name and a
    // null member pointer. A longer list fails to compile.
    static constexpr std::array<Field<Company>, 5> fields{{
        {"id", &Company::id},
        {"name", &Company::name},
        {"org_category", &Company::org_category},
        {"owner_id", &Company::owner_id},
        {"recovery_key", &Company::recovery_key},
    }};
};

template <>
struct RecordForm<Person> {
    static constexpr std::string_view name = "Person";
    // As with Company, the argument is the record's name in lower case. Event, Asset, Attachment,
    // Relationship and Reminder follow the same pattern.
    static constexpr std::string_view argument = "person";
    static constexpr std::array<Field<Person>, 7> fields{{
        {"id", &Person::id},
        {"name", &Person::name},
        {"role", &Person::role},
        {"department", &Person::department},
        {"phone", &Person::phone},
        {"email", &Person::email},
        {"company_id", &Person::company_id},
    }};
};

template <>
struct RecordForm<Event> {
    static constexpr std::string_view name = "Event";
    static constexpr std::string_view argument = "event";
    static constexpr std::array<Field<Event>, 11> fields{{
        {"id", &Event::id},
        {"title", &Event::title},
        {"event_type", &Event::event_type},
        {"description", &Event::description},
        {"status", &Event::status},
        {"event_time", &Event::event_time},
        {"company_id", &Event::company_id},
        {"project_id", &Event::project_id},
        {"person_id", &Event::person_id},
        {"created_at", &Event::created_at},
        {"updated_at", &Event::updated_at},
    }};
};

template <>
struct RecordForm<Asset> {
    static constexpr std::string_view name = "Asset";
    static constexpr std::string_view argument = "asset";
    // The 11 entries must track Asset's 11 members one for one; a member added to the struct needs
    // both an entry here and a larger bound.
    static constexpr std::array<Field<Asset>, 11> fields{{
        {"id", &Asset::id},
        {"name", &Asset::name},
        {"asset_type", &Asset::asset_type},
        {"responsible_person_id", &Asset::responsible_person_id},
        {"valid_until", &Asset::valid_until},
        {"event_time", &Asset::event_time},
        {"notes", &Asset::notes},
        {"status", &Asset::status},
        {"company_id", &Asset::company_id},
        {"created_at", &Asset::created_at},
        {"updated_at", &Asset::updated_at},
    }};
};

template <>
struct RecordForm<Attachment> {
    static constexpr std::string_view name = "Attachment";
    static constexpr std::string_view argument = "attachment";
    static constexpr std::array<Field<Attachment>, 7> fields{{
        {"id", &Attachment::id},
        {"file_name", &Attachment::file_name},
        {"file_path", &Attachment::file_path},
        {"file_type", &Attachment::file_type},
        {"asset_id", &Attachment::asset_id},
        {"event_id", &Attachment::event_id},
        {"uploaded_at", &Attachment::uploaded_at},
    }};
};

template <>
struct RecordForm<Relationship> {
    static constexpr std::string_view name = "Relationship";
    static constexpr std::string_view argument = "relationship";
    static constexpr std::array<Field<Relationship>, 6> fields{{
        {"id", &Relationship::id},
        {"event_id", &Relationship::event_id},
        {"asset_id", &Relationship::asset_id},
        {"person_id", &Relationship::person_id},
        {"attachment_id", &Relationship::attachment_id},
        {"relation_type", &Relationship::relation_type},
    }};
};

template <>
struct RecordForm<Reminder> {
    static constexpr std::string_view name = "Reminder";
    static constexpr std::string_view argument = "reminder";
    static constexpr std::array<Field<Reminder>, 7> fields{{
        {"id", &Reminder::id},
        {"asset_id", &Reminder::asset_id},
        {"event_id", &Reminder::event_id},
        {"reminder_date", &Reminder::reminder_date},
        {"days_before", &Reminder::days_before},
        {"enabled", &Reminder::enabled},
        {"is_triggered", &Reminder::is_triggered},
    }};
};

template <>
struct RecordForm<CustomType> {
    static constexpr std::string_view name = "CustomType";
    // CustomType's argument is the short "ct", not derived from its name. Code that looks records
    // up by argument has to use the string as given, and the same goes for "rel" and "req".
    static constexpr std::string_view argument = "ct";
    static constexpr std::array<Field<CustomType>, 9> fields{{
        {"id", &CustomType::id},
        {"company_id", &CustomType::company_id},
        {"category", &CustomType::category},
        {"name", &CustomType::name},
        {"icon", &CustomType::icon},
        {"color", &CustomType::color},
        {"relation_rules", &CustomType::relation_rules},
        {"sort_order", &CustomType::sort_order},
        {"created_at", &CustomType::created_at},
    }};
};

template <>
struct RecordForm<EntityRelationship> {
    static constexpr std::string_view name = "EntityRelationship";
    static constexpr std::string_view argument = "rel";
    static constexpr std::array<Field<EntityRelationship>, 10> fields{{
        {"id", &EntityRelationship::id},
        {"source_type", &EntityRelationship::source_type},
        {"source_id", &EntityRelationship::source_id},
        {"target_type", &EntityRelationship::target_type},
        {"target_id", &EntityRelationship::target_id},
        {"relation_label", &EntityRelationship::relation_label},
        {"relation_direction", &EntityRelationship::relation_direction},
        {"is_auto", &EntityRelationship::is_auto},
        {"company_id", &EntityRelationship::company_id},
        {"created_at", &EntityRelationship::created_at},
    }};
};

// HistoryRecord's form declares no `argument` member, which is why it is absent from
// ArgumentRecords. Giving it an argument means adding it to that list as well.
template <>
struct RecordForm<HistoryRecord> {
    static constexpr std::string_view name = "HistoryRecord";
    // The entry for operator_ is named "operator", so anything that walks this table sees the
    // keyword's spelling rather than the member's.
    static constexpr std::array<Field<HistoryRecord>, 10> fields{{
        {"id", &HistoryRecord::id},
        {"object_type", &HistoryRecord::object_type},
        {"object_id", &HistoryRecord::object_id},
        {"action", &HistoryRecord::action},
        {"field", &HistoryRecord::field},
        {"old_value", &HistoryRecord::old_value},
        {"new_value", &HistoryRecord::new_value},
        {"operator", &HistoryRecord::operator_},
        {"reason", &HistoryRecord::reason},
        {"created_at", &HistoryRecord::created_at},
    }};
};

template <>
struct RecordForm<RecoveryRequest> {
    static constexpr std::string_view name = "RecoveryRequest";
    static constexpr std::string_view argument = "req";
    // The table starts at company_id because RecoveryRequest has no id, and its six entries cover
    // all six members.
    static constexpr std::array<Field<RecoveryRequest>, 6> fields{{
        {"company_id", &RecoveryRequest::company_id},
        {"recovery_key", &RecoveryRequest::recovery_key},
        {"new_owner_name", &RecoveryRequest::new_owner_name},
        {"new_owner_title", &RecoveryRequest::new_owner_title},
        {"new_owner_phone", &RecoveryRequest::new_owner_phone},
        {"new_owner_email", &RecoveryRequest::new_owner_email},
    }};
};

// The records that commands read from their arguments (those with an
// `argument`), for the code that watches all their arguments at once.
template <class... R>
struct RecordTypes {};
using ArgumentRecords = RecordTypes<Company, Person, Event, Asset, Attachment, Relationship, Reminder, CustomType,
                                    EntityRelationship, RecoveryRequest>;

}  // namespace orvane
