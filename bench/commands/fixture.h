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
    explicit Fixture(const FixtureSize& size);
    ~Fixture();

    Dispatcher& dispatcher() { return *dispatcher_; }
    const std::string& db_path() const { return state_->db_path; }
    const FixtureSize& size() const { return size_; }

private:
    FixtureSize size_;
    std::filesystem::path dir_;
    CommandRegistry registry_;
    std::shared_ptr<AppState> state_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace orvane::bench
