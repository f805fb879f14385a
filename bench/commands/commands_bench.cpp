// Each benchmarked command against the sqlite3 shell running the same SQL on
// the same database with `.mode json`, its output sent to /dev/null. Both are
// timed in wall-clock time in the same run; the shell's time includes starting
// the process. The closing table gives command time / shell time per pair.
// ORVANE_BENCH_DIVISOR=N shrinks the fixture N times for a quick run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>


#include "fixture.h"

// The spawned sqlite3 shell receives this process's environment through posix_spawnp.
extern char** environ;

namespace orvane::bench {
namespace {

// One benchmarked pair: `name` labels both registered benchmarks and the ratio table row,
// `command` and `args_json` go to the dispatcher, and `sql` goes to the shell.
struct Case {
    std::string name;
    std::string command;
    std::string args_json;
    // The same statements as the command runs, values written in.
    std::string sql;
};

// The vector is a function-local static, built once. `main` hands the addresses of its elements to
// RegisterBenchmark, so they stay valid for the whole run.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"get_events", "get_events", "{}", "SELECT * FROM events WHERE status != '已撤销' ORDER BY event_time DESC;"},
        {"get_assets", "get_assets", "{}", "SELECT * FROM assets WHERE status != '已失效' ORDER BY created_at DESC;"},
        {"get_all_relationships", "get_all_relationships", "{}", "SELECT * FROM relationships;"},
        {"get_relationships(asset)", "get_relationships", R"({"entityType":"asset","entityId":500})",
         "SELECT * FROM relationships WHERE asset_id = 500;"},
        {"search_events", "search_events", R"({"query":"合同"})",
         "SELECT e.* FROM events e LEFT JOIN persons p ON e.person_id = p.id "
         "LEFT JOIN companies c ON e.company_id = c.id LEFT JOIN projects pr ON e.project_id = pr.id "
         "WHERE e.status != '已撤销' AND (e.title LIKE '%合同%' OR e.event_type LIKE '%合同%' OR "
         "e.description LIKE '%合同%' OR p.name LIKE '%合同%' OR c.name LIKE '%合同%' OR pr.name LIKE '%合同%') "
         "ORDER BY e.event_time DESC;"},
        {"get_graph_data", "get_graph_data", "{}",
         "SELECT * FROM events; SELECT * FROM assets; SELECT * FROM persons; "
         "SELECT * FROM entity_relationships; SELECT * FROM relationships;"},
        {"get_graph_data(companyId)", "get_graph_data", R"({"companyId":3})",
         "SELECT * FROM events WHERE company_id = 3; SELECT * FROM assets WHERE company_id = 3; "
         "SELECT * FROM persons WHERE company_id = 3; SELECT * FROM entity_relationships WHERE company_id = 3; "
         "SELECT * FROM relationships;"},
    };
    return list;
}

// Set in `main` before any benchmark runs and cleared after they finish; both benchmark functions
// dereference it without checking.
Fixture* fixture = nullptr;

// Runs the sqlite3 shell once; true when it ran the SQL without error.
bool run_shell(const std::string& db, const std::string& sql) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout is redirected, so the shell's time covers producing the JSON but not displaying
    // it, and shell errors still reach stderr.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // `-bail` turns the first SQL error into a non-zero exit, `-cmd` applies JSON mode before the
    // SQL, and the trailing SQL argument makes the shell run it and exit.
    std::vector<std::string> argv_text = {"sqlite3", "-bail", "-readonly", "-cmd", ".mode json", db, sql};
    std::vector<char*> argv;
    // The pointers refer into `argv_text`, which must outlive the spawn call.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A non-zero result means no child was started, for example when sqlite3 is not on PATH, so
    // there is nothing to wait for.
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A shell killed by a signal counts as a failure, as does any non-zero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each iteration is one full dispatcher call, including building the reply body. A failed reply
// stops this benchmark, using the body as the error text.
void command(benchmark::State& state, const Case* c) {
    size_t bytes = 0;
    for (auto _ : state) {
        Reply r = fixture->dispatcher().call(c->command, c->args_json);
        if (!r.ok) {
            state.SkipWithError(r.body.c_str());
            return;
        }
        // Only the last reply's size is kept. reply_MB reports it in decimal megabytes, so
        // 25,000,000 bytes becomes 25.0.
        bytes = r.body.size();
        benchmark::DoNotOptimize(r.body.data());
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

// Each iteration starts a new process, so the measured time includes shell startup as well as the
// query.
void shell(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        if (!run_shell(fixture->db_path(), c->sql)) {
            state.SkipWithError("sqlite3 shell failed");
            return;
        }
    }
}

// Keeps each benchmark's wall time per iteration (the best of its repetitions)
// and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour is used only when stdout is a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // Runs that errored are skipped, and so are aggregate rows (mean, median, stddev) that
            // come from repetitions.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // Wall seconds per iteration: for example, 0.5 s accumulated over 10 iterations gives
            // 0.05.
            double t = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The first repetition inserts its time. Each later repetition with the same name
            // replaces it only when faster, so the minimum is kept.
            auto [it, added] = seconds_.emplace(run.benchmark_name(), t);
            if (!added && t < it->second) it->second = t;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s %12s %8s\n", "command", "command ms", "sqlite3 ms", "ratio");
        for (const auto& c : cases()) {
            // Names are rebuilt the way `main` registers them, plus the "/real_time" suffix that
            // UseRealTime adds.
            auto cmd = seconds_.find("command/" + c.name + "/real_time");
            auto cli = seconds_.find("sqlite3/" + c.name + "/real_time");
            // A pair with one side missing, because it errored or was filtered out, gets no row.
            if (cmd == seconds_.end() || cli == seconds_.end()) continue;
            // Times are printed in milliseconds. A ratio above 1 means the command was slower than
            // the shell.
            std::printf("%-28s %12.1f %12.1f %8.2f\n", c.name.c_str(), cmd->second * 1e3, cli->second * 1e3,
                        cmd->second / cli->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace orvane::bench

int main(int argc, char** argv) {
    using namespace orvane::bench;
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "building the fixture database...\n");
    // `f` owns the fixture, and the global only borrows it.
    auto f = std::make_unique<Fixture>(fixture_size_from_environment());
    fixture = f.get();
    std::fprintf(stderr, "%ld events, %ld assets, %ld persons, %ld relationships, %ld entity relationships\n",
                 f->size().events, f->size().assets, f->size().persons, f->size().relationships,
                 f->size().entity_relationships);
    for (const auto& c : cases()) {
        // `&c` points into the static case list, so it stays valid after this loop.
        benchmark::RegisterBenchmark(("command/" + c.name).c_str(), command, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("sqlite3/" + c.name).c_str(), shell, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The global is cleared before `f` destroys the fixture at the end of `main`.
    fixture = nullptr;
    return 0;
}
