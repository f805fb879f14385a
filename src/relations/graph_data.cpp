/*
 * Builds the graph reply {"edges":[...],"nodes":[...]}, for the whole database or for one
 * organisation. Events, assets and persons become nodes; entity_relationships and relationships
 * rows become edges. All reads share one leased connection, and each row is streamed straight into
 * one of two ArrayOut writers. When an organisation is given, its event ids are collected first
 * and then used to keep only the relationships rows that point at those events. A database failure
 * is reported with the name of the table being read as its prefix.
 */
#include "relations/graph_data.h"

#include <string_view>
#include <unordered_set>

#include "core/failure.h"
#include "core/json_writer.h"
#include "core/query.h"
#include "core/records.h"

namespace orvane {

namespace {

// Runs the whole-table statement, or the organisation's one with the id bound,
// and hands every row, read as an R, to `each`.
template <class R, class Each>
void for_each_row(Connection& c, std::string_view all_sql, std::string_view company_sql,
                  const std::optional<int64_t>& company_id, Each&& each) {
    // Only the organisation's statement has a parameter, so the id is bound only when it is
    // chosen.
    Statement s = c.prepare(company_id ? company_sql : all_sql);
    if (company_id) s.bind(1, *company_id);
    // With no rows, the reader is never built and `each` is never called.
    if (!s.step()) return;
    RowReader<R> reader(s);
    // One R is reused and refilled for every row. `each` gets the same object each time, so it
    // must copy whatever it keeps.
    R r{};
    do {
        reader.read(r);
        each(r);
    } while (s.step());
}

// Writes the elements of one JSON array, placing the commas.
class ArrayOut {
public:
    // The first call writes '[' and every later call writes ','. The element written next then
    // follows that separator.
    JsonWriter& next() {
        w_.put(first_ ? '[' : ',');
        first_ = false;
        return w_;
    }
    // With no elements it writes "[]"; with two it writes "[a,b]". After close, the writer's text
    // has been handed out.
    std::string close() {
        if (first_) w_.put('[');
        w_.put(']');
        return w_.take();
    }

private:
    JsonWriter w_;
    bool first_ = true;
};

// A node or edge end id made of a fixed kind: "event_12".
void write_end(JsonWriter& w, std::string_view kind, int64_t id) {
    // The kind is written raw, followed by the decimal id, all inside quotes: kind "asset_" with
    // id 7 gives "asset_7". The kind therefore must need no escaping.
    w.put('"');
    w.raw(kind);
    w.integer(id);
    w.put('"');
}

// Writes one node object with fixed keys; its "id" is kind plus entity_id, the form that edges
// refer to.
void write_node(JsonWriter& w, int64_t entity_id, std::string_view entity_type, std::string_view kind,
                std::string_view label, std::string_view status, std::string_view sub_label) {
    w.raw("{\"entity_id\":");
    w.integer(entity_id);
    w.raw(",\"entity_type\":");
    w.string(entity_type);
    w.raw(",\"id\":");
    write_end(w, kind, entity_id);
    w.raw(",\"label\":");
    w.string(label);
    w.raw(",\"status\":");
    w.string(status);
    w.raw(",\"sub_label\":");
    w.string(sub_label);
    w.put('}');
}

// An edge of a relationship: from the event's node to an asset's or person's.
void write_link_edge(JsonWriter& w, std::string_view id_kind, int64_t id, int64_t event_id,
                     std::string_view target_kind, int64_t target_id, std::string_view label) {
    // Edges from the relationships table are always written with is_auto false.
    w.raw("{\"id\":");
    write_end(w, id_kind, id);
    w.raw(",\"is_auto\":false,\"label\":");
    w.string(label);
    w.raw(",\"source\":");
    write_end(w, "event_", event_id);
    w.raw(",\"target\":");
    write_end(w, target_kind, target_id);
    w.put('}');
}

// A missing id is written as 0. The ends are built as type "_" id, so they match a node id only
// when the stored type is "event", "asset" or "person".
void write_entity_edge(JsonWriter& w, const EntityRelationship& er) {
    w.raw("{\"id\":");
    write_end(w, "er_", er.id.value_or(0));
    w.raw(",\"is_auto\":");
    w.boolean(er.is_auto);
    w.raw(",\"label\":");
    w.string(er.relation_label);
    w.raw(",\"source\":");
    w.string(er.source_type + "_" + std::to_string(er.source_id));
    w.raw(",\"target\":");
    w.string(er.target_type + "_" + std::to_string(er.target_id));
    w.put('}');
}

}  // namespace

std::string build_graph_data(Pool& pool, std::optional<int64_t> company_id) {
    ArrayOut nodes;
    ArrayOut edges;
    // Held in an optional because it is acquired inside the first lambda. This way a failed
    // acquire is reported as "events: ", yet the lease outlives that lambda for the later reads.
    std::optional<Pool::Lease> lease;
    // The organisation's event ids, for the relationship filter.
    std::unordered_set<int64_t> event_ids;

    with_failure_text("events: ", [&] {
        lease.emplace(pool.acquire());
        for_each_row<Event>(**lease, "SELECT * FROM events", "SELECT * FROM events WHERE company_id = ?", company_id,
                            [&](const Event& e) {
                                // An event read without an id is written as node 0.
                                int64_t id = e.id.value_or(0);
                                // The ids are collected only when a filter applies, because only
                                // then are they used.
                                if (company_id) event_ids.insert(id);
                                write_node(nodes.next(), id, "event", "event_", e.title, e.status, e.event_type);
                            });
    });
    // If acquire had thrown, the exception would have left this function, so the lease is set
    // here.
    Connection& c = **lease;
    with_failure_text("assets: ", [&] {
        for_each_row<Asset>(
            c, "SELECT * FROM assets", "SELECT * FROM assets WHERE company_id = ?", company_id, [&](const Asset& a) {
                write_node(nodes.next(), a.id.value_or(0), "asset", "asset_", a.name, a.status, a.asset_type);
            });
    });
    with_failure_text("persons: ", [&] {
        for_each_row<Person>(
            c, "SELECT * FROM persons", "SELECT * FROM persons WHERE company_id = ?", company_id, [&](const Person& p) {
                // Persons have no status column read here; every person node shows "active", with
                // the role or "" as its sub-label.
                write_node(nodes.next(), p.id.value_or(0), "person", "person_", p.name, "active", p.role.value_or(""));
            });
    });
    with_failure_text("entity_relationships: ", [&] {
        // These edges are filtered by their own company_id column, not by the organisation's event
        // ids.
        for_each_row<EntityRelationship>(c, "SELECT * FROM entity_relationships",
                                         "SELECT * FROM entity_relationships WHERE company_id = ?", company_id,
                                         [&](const EntityRelationship& er) { write_entity_edge(edges.next(), er); });
    });
    // An organisation without events has no relationship edges: the table is
    // not read at all then.
    if (!company_id || !event_ids.empty()) {
        with_failure_text("relationships: ", [&] {
            // Passing nullopt always chooses the whole-table statement; the organisation filter is
            // applied row by row below.
            for_each_row<Relationship>(c, "SELECT * FROM relationships", "SELECT * FROM relationships", std::nullopt,
                                       [&](const Relationship& r) {
                                           // A row without an event has no source node, so it
                                           // yields no edge.
                                           if (!r.event_id) return;
                                           if (company_id && !event_ids.contains(*r.event_id)) return;
                                           int64_t id = r.id.value_or(0);
                                           // One row can give two edges, one to its asset and one
                                           // to its person. The ids "rel_N" and "rel_p_N" keep
                                           // them distinct.
                                           if (r.asset_id)
                                               write_link_edge(edges.next(), "rel_", id, *r.event_id, "asset_",
                                                               *r.asset_id, r.relation_type);
                                           if (r.person_id)
                                               write_link_edge(edges.next(), "rel_p_", id, *r.event_id, "person_",
                                                               *r.person_id, r.relation_type);
                                       });
        });
    }

    std::string out;
    std::string edges_json = edges.close();
    std::string nodes_json = nodes.close();
    // The fixed text {"edges": plus ,"nodes": plus } adds 19 characters, so 20 covers it.
    out.reserve(edges_json.size() + nodes_json.size() + 20);
    out.append("{\"edges\":").append(edges_json).append(",\"nodes\":").append(nodes_json).append("}");
    return out;
}

// Without companyId, the graph covers the whole database.
std::string get_graph_data(const AppState& state, const Args& args) {
    std::optional<int64_t> company_id = args.optional_integer("companyId");
    return build_graph_data(*state.pool, company_id);
}

}  // namespace orvane
