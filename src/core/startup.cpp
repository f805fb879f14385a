#include "core/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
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

// Writes the two path lines to `out` (standard output, as the programs call
// it). While they are written SIGPIPE is blocked on this thread, so a pipe
// whose reader has gone makes the write fail with EPIPE instead of ending the
// program; the signal it raised is taken back before the mask is restored.
static void print_path_lines(std::ostream& out, const std::string& db_path) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);

    errno = 0;
    // On Linux the path separator is already '/', and a backslash is an
    // ordinary file-name character, so the SQLite file name is the same text.
    out << "Database path: " << db_path << "\n";
    out << "SQLite path: " << db_path << "\n";
    out.flush();
    const int cause = errno;

    if (!sigismember(&before, SIGPIPE)) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            const timespec now{};
            sigtimedwait(&pipe_signal, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    if (out) return;
    std::string message = "failed printing to stdout";
    if (cause) message += ": " + std::generic_category().message(cause);
    throw StartupError(message);
}

void fill_missing_standard_output() {
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
    // The lowest free descriptor: 1, or 0 where standard input is closed too.
    const int sink = open("/dev/null", O_WRONLY);
    if (sink >= 0 && sink != STDOUT_FILENO) {
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
}

std::shared_ptr<AppState> start_core(const DataPaths& paths, std::ostream& out) {
    create_folder(paths.app_folder, "Failed to create data directory");
    create_folder(paths.storage_path, "Failed to create attachments directory");
    clear_partial_files(paths.db_path);

    print_path_lines(out, paths.db_path);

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
