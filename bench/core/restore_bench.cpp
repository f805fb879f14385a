// Restoring a backup of 168 MB (200,000 events with descriptions and
// 200,000 history rows) over the live database, against a plain copy of the
// same file: what the checks, the rebuild into our own schema and the
// overwrite of the live file cost beyond reading and writing the bytes.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/backup.h"
#include "core/restore.h"
#include "temp_core.h"

namespace {

struct Fixture {
    orvane::bench::TempCore core{
        "BEGIN;"
        "INSERT INTO companies (name) VALUES ('Bench');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "INSERT INTO events (title, event_type, description, event_time, company_id) "
        "SELECT 'event ' || i, '会议', printf('%.500c', 'd') || i, '2024-05-01T09:30', 1 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "INSERT INTO history (object_type, object_id, action, field, old_value, new_value, operator) "
        "SELECT 'event', i, 'UPDATE', 'title', 'old title ' || i, 'new title ' || i, 'Owner' FROM n;"
        "COMMIT;"};
    std::string backup = orvane::backup_database(*core.state);
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_RestoreDatabase(benchmark::State& st) {
    Fixture& f = fixture();
    for (auto _ : st) orvane::restore_database(*f.core.state, f.backup);
    st.counters["MB"] = double(std::filesystem::file_size(f.backup)) / 1e6;
}

void BM_CopyTheFile(benchmark::State& st) {
    Fixture& f = fixture();
    const auto copy = f.core.dir / "copy.db";
    for (auto _ : st) std::filesystem::copy_file(f.backup, copy, std::filesystem::copy_options::overwrite_existing);
    st.counters["MB"] = double(std::filesystem::file_size(f.backup)) / 1e6;
}

BENCHMARK(BM_RestoreDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyTheFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
