#include "core/startup.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "core/failure.h"
#include "core/partial_files.h"

namespace orvane {

namespace fs = std::filesystem;

DataPaths data_paths_under(const std::string& data_folder) {
    DataPaths p;
    p.data_folder = data_folder;
    p.app_folder = (fs::path(data_folder) / "com.halvorine.orvane").string();
    p.db_path = (fs::path(p.app_folder) / "events.db").string();
    p.storage_path = (fs::path(p.app_folder) / "attachments").string();
    return p;
}

DataPaths data_paths_from_environment() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return data_paths_under(xdg);
    const char* home = std::getenv("HOME");
    if (home && *home) return data_paths_under((fs::path(home) / ".local" / "share").string());
    return data_paths_under(".");
}

static void create_folder(const std::string& path, const char* message) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw StartupError(std::string(message) + ": " + ec.message());
    if (!fs::is_directory(path, ec)) throw StartupError(std::string(message) + ": " + path + " is not a folder");
}

std::shared_ptr<AppState> start_core(const DataPaths& paths, std::ostream& out) {
    create_folder(paths.app_folder, "Failed to create data directory");
    create_folder(paths.storage_path, "Failed to create attachments directory");
    clear_partial_files(paths.db_path);

    // On Linux the path separator is already '/', and a backslash is an
    // ordinary file-name character, so the SQLite file name is the same text.
    out << "Database path: " << paths.db_path << "\n";
    out << "SQLite path: " << paths.db_path << "\n";
    out.flush();
    if (!out) throw StartupError("failed printing to stdout");

    std::shared_ptr<Pool> pool;
    try {
        pool = Pool::open(paths.db_path);
    } catch (const DbError& e) {
        throw StartupError(std::string("Failed to connect to database: ") + e.what());
    }
    return std::make_shared<AppState>(AppState{paths.db_path, paths.storage_path, std::move(pool)});
}

void exit_fatal(const std::string& message) {
    std::cerr << "orvane: " << message << std::endl;
    std::_Exit(101);
}

}  // namespace orvane
