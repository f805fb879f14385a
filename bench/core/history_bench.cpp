// Reading 100,000 history rows as the JSON reply of get_all_history, against a
// bare sqlite3_step loop that reads the same columns into the same JSON text.
#include <benchmark/benchmark.h>

#include "core/history.h"
#include "core/json_writer.h"
#include "core/query.h"
#include "temp_core.h"

namespace {

// Equals the 100000 rows the fixture inserts, so the LIMIT reads every row and items processed
// counts rows.
constexpr int kRows = 100'000;

orvane::bench::TempCore& fixture() {
    // A function-local static, built on the first call and shared by both benchmarks. The rows
    // with i divisible by 3 (3, 6, 9, …) get a NULL reason, so a third of the rows take the null
    // branch of text_or_null. new_value holds double quotes, which JSON must escape.
    static orvane::bench::TempCore f(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO history (object_type, object_id, action, field, old_value, new_value, operator, reason) "
        "SELECT 'event', i, 'UPDATE', 'title', 'old title ' || i, '新标题 \"' || i || '\"', '张三(Owner)', "
        "CASE WHEN i % 3 = 0 THEN NULL ELSE 'reason' END FROM n;"
        "COMMIT;");
    return f;
}

void BM_CoreReader(benchmark::State& st) {
    auto& f = fixture();
    for (auto _ : st) {
        std::string json = orvane::all_history_json(*f.state, kRows);
        benchmark::DoNotOptimize(json);
    }
    st.SetItemsProcessed(st.iterations() * kRows);
}

// A NULL column becomes JSON null. Otherwise the text is passed with its byte count from
// sqlite3_column_bytes, not read up to a terminator.
void text_or_null(orvane::JsonWriter& w, sqlite3_stmt* s, int col) {
    if (sqlite3_column_type(s, col) == SQLITE_NULL)
        w.null();
    else
        w.string({reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                  static_cast<size_t>(sqlite3_column_bytes(s, col))});
}

void BM_BareStepLoop(benchmark::State& st) {
    auto& f = fixture();
    for (auto _ : st) {
        // The connection and the prepared statement are acquired inside the timed loop, so each
        // iteration pays for them.
        auto c = f.state->pool->acquire();
        // SELECT * is read by column position: 0 is id, 2 is object_id and 9 is created_at. Rows
        // come newest first, and id breaks ties between equal times.
        auto stmt = c->prepare("SELECT * FROM history ORDER BY created_at DESC, id DESC LIMIT ?");
        stmt.bind(1, int64_t{kRows});
        sqlite3_stmt* s = stmt.handle();
        orvane::JsonWriter w;
        w.put('[');
        bool first = true;
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (!first) w.put(',');
            first = false;
            w.raw("{\"id\":");
            // Only id and object_id are read as integers; every other column goes through
            // text_or_null.
            w.integer(sqlite3_column_int64(s, 0));
            w.raw(",\"object_type\":");
            text_or_null(w, s, 1);
            w.raw(",\"object_id\":");
            w.integer(sqlite3_column_int64(s, 2));
            w.raw(",\"action\":");
            text_or_null(w, s, 3);
            w.raw(",\"field\":");
            text_or_null(w, s, 4);
            w.raw(",\"old_value\":");
            text_or_null(w, s, 5);
            w.raw(",\"new_value\":");
            text_or_null(w, s, 6);
            w.raw(",\"operator\":");
            text_or_null(w, s, 7);
            w.raw(",\"reason\":");
            text_or_null(w, s, 8);
            w.raw(",\"created_at\":");
            text_or_null(w, s, 9);
            w.put('}');
        }
        w.put(']');
        std::string json = w.take();
        benchmark::DoNotOptimize(json);
    }
    st.SetItemsProcessed(st.iterations() * kRows);
}

}  // namespace

// Each benchmark runs for at least 2 seconds, and both report in milliseconds.
BENCHMARK(BM_BareStepLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CoreReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
