#pragma once
// A core on a fresh database in a temporary folder, its schema created and
// filled by one SQL script; the folder is removed at the end.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/app_state.h"
#include "core/schema.h"
#include "core/startup.h"

namespace orvane::bench {

struct TempCore {
    std::filesystem::path dir;
    std::shared_ptr<AppState> state;

    explicit TempCore(const char* fill) {
        dir = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(std::random_device{}()));
        auto paths = data_paths_under(dir.string());
        std::filesystem::create_directories(paths.storage_path);
        state = std::make_shared<AppState>(AppState{paths.db_path, paths.storage_path, Pool::open(paths.db_path)});
        init_db(*state);
        state->pool->acquire()->execute_script(fill);
    }
    ~TempCore() {
        state.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace orvane::bench
