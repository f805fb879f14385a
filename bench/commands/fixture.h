#pragma once
// The benchmark database: a core on a fresh file in a temporary folder,
// filled with plain SQL inserts in one transaction.
#include <filesystem>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/registry.h"

namespace orvane::bench {

struct FixtureSize {
    long events = 100'000;
    long assets = 100'000;
    long persons = 10'000;
    long relationships = 200'000;
    long entity_relationships = 10'000;
    long companies = 10;
};

// Every record count divided by ORVANE_BENCH_DIVISOR (default 1), for quick
// runs of the benchmark program itself.
FixtureSize fixture_size_from_environment();

class Fixture {
public:
    // The database is made in a new temporary folder, removed with the
    // fixture; or, when `data_folder` is given, under that folder as the app
    // would find it with XDG_DATA_HOME set to it, and kept.
    explicit Fixture(const FixtureSize& size, const std::filesystem::path& data_folder = {});
    ~Fixture();

    Dispatcher& dispatcher() { return *dispatcher_; }
    const std::string& db_path() const { return state_->db_path; }
    const FixtureSize& size() const { return size_; }

private:
    FixtureSize size_;
    std::filesystem::path dir_;  // removed with the fixture; empty for a kept data folder
    CommandRegistry registry_;
    std::shared_ptr<AppState> state_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace orvane::bench
