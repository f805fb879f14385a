// orvane_bench_seed DATA_FOLDER: writes the benchmark database (fixture.h,
// ORVANE_BENCH_DIVISOR applies) where the app finds it with XDG_DATA_HOME set
// to DATA_FOLDER, for the benchmarks that drive the page and the window.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/startup.h"
#include "fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_bench_seed DATA_FOLDER\n");
        return 2;
    }
    auto paths = orvane::data_paths_under(argv[1]);
    if (std::filesystem::exists(paths.db_path)) {
        std::fprintf(stderr, "%s exists already; give an empty folder\n", paths.db_path.c_str());
        return 1;
    }
    try {
        auto size = orvane::bench::fixture_size_from_environment();
        orvane::bench::Fixture fixture(size, argv[1]);
        std::printf("%s: %ld events, %ld assets, %ld people, %ld links, %ld organisations\n", fixture.db_path().c_str(),
                    size.events, size.assets, size.persons, size.relationships, size.companies);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seeding failed: %s\n", e.what());
        return 1;
    }
}
