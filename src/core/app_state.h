#pragma once
// The one shared application state: built once at start-up, read-only after,
// handed to every command.
#include <memory>
#include <string>

#include "core/pool.h"

namespace orvane {

struct AppState {
    std::string db_path;       // the database file, events.db
    std::string storage_path;  // the attachments folder
    std::shared_ptr<Pool> pool;
};

}  // namespace orvane
