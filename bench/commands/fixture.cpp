/*
 * Builds a throwaway benchmark database. The row counts come from defaults, optionally divided by
 * ORVANE_BENCH_DIVISOR. The constructor creates a randomly named temporary folder when none is
 * given, registers the commands, opens the pool and a dispatcher on the shared state, and calls
 * init_db to create the tables. It then runs the kFill inserts in one transaction. The destructor
 * releases the dispatcher and state before deleting only the folder it created itself.
 */
#include "fixture.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "core/query.h"
#include "core/startup.h"
#include "core/transaction.h"
#include "main/commands.h"

namespace orvane::bench {

// A missing, non-numeric or ≤1 divisor leaves the defaults unchanged. Division is integer, so a
// divisor of 4 turns 1000 into 250. Companies are not divided.
FixtureSize fixture_size_from_environment() {
    FixtureSize s;
    const char* text = std::getenv("ORVANE_BENCH_DIVISOR");
    long d = text ? std::atol(text) : 1;
    if (d > 1) {
        s.events /= d;
        s.assets /= d;
        s.persons /= d;
        s.relationships /= d;
        s.entity_relationships /= d;
    }
    return s;
}

namespace {

// Texts that repeat across rows, so that a two-character query such as
// "合同" matches a realistic share of them.
constexpr const char* kFill = R"SQL(
INSERT INTO companies (id, name, org_category)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)
  SELECT i, '组织' || i, 'enterprise' FROM n;

INSERT INTO persons (id, name, role, department, phone, email, company_id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2)
  SELECT i, '人员' || i,
         CASE i % 4 WHEN 0 THEN NULL WHEN 1 THEN '经理' WHEN 2 THEN '法务' ELSE '合同专员' END,
         '部门' || (i % 20), '138' || printf('%08d', i), 'p' || i || '@example.org', 1 + i % ?1
  FROM n;

INSERT INTO events (id, title, event_type, description, status, event_time, company_id, person_id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?3)
  SELECT i,
         CASE i % 8 WHEN 0 THEN '采购合同签订' WHEN 1 THEN '年度审计' WHEN 2 THEN '设备维护'
                    WHEN 3 THEN '营业执照年检' WHEN 4 THEN '案件归档' WHEN 5 THEN '会议纪要'
                    WHEN 6 THEN '合同续签' ELSE '人员培训' END || ' ' || i,
         CASE i % 5 WHEN 0 THEN '会议' WHEN 1 THEN '合同' WHEN 2 THEN '审计' WHEN 3 THEN '维护' ELSE '其他' END,
         CASE WHEN i % 3 = 0 THEN NULL ELSE '事件说明，编号 ' || i END,
         CASE WHEN i % 50 = 0 THEN '已撤销' WHEN i % 4 = 0 THEN 'completed' ELSE 'pending' END,
         printf('2024-%02d-%02dT%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60),
         1 + i % ?1, 1 + i % ?2
  FROM n;

INSERT INTO assets (id, name, asset_type, responsible_person_id, valid_until, event_time, notes, status,
                    company_id, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?4)
  SELECT i,
         CASE i % 6 WHEN 0 THEN '租赁合同' WHEN 1 THEN '营业执照' WHEN 2 THEN '服务器'
                    WHEN 3 THEN '案卷' WHEN 4 THEN '办公设备' ELSE '软件许可' END || ' ' || i,
         CASE i % 4 WHEN 0 THEN '合同' WHEN 1 THEN '证照' WHEN 2 THEN '设备' ELSE '档案' END,
         CASE WHEN i % 5 = 0 THEN NULL ELSE 1 + (i * 7) % ?2 END,
         CASE WHEN i % 3 = 0 THEN '' ELSE printf('%04d-%02d-%02d', 2024 + i % 4, 1 + i % 12, 1 + i % 28) END,
         printf('2023-%02d-%02dT09:00', 1 + i % 12, 1 + i % 28),
         CASE WHEN i % 2 = 0 THEN NULL ELSE '备注 ' || i END,
         CASE WHEN i % 40 = 0 THEN '已失效' ELSE 'active' END,
         1 + i % ?1,
         printf('2023-%02d-%02d %02d:%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60),
         printf('2023-%02d-%02d %02d:%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60)
  FROM n;

INSERT INTO relationships (id, event_id, asset_id, person_id, relation_type)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?5)
  SELECT i, 1 + i % ?3,
         CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + (i * 13) % ?4 END,
         CASE WHEN i % 4 = 0 THEN 1 + i % ?2 ELSE NULL END,
         CASE WHEN i % 4 = 0 THEN '负责人' ELSE '关联资产' END
  FROM n;

INSERT INTO entity_relationships (id, source_type, source_id, target_type, target_id, relation_label,
                                  relation_direction, is_auto, company_id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?6)
  SELECT i, 'event', 1 + i % ?3, 'asset', 1 + (i * 31) % ?4, '相关', 'both', i % 2, 1 + i % ?1
  FROM n;
)SQL";

}  // namespace

Fixture::Fixture(const FixtureSize& size, const std::filesystem::path& data_folder) : size_(size) {
    std::filesystem::path folder = data_folder;
    // `dir_` is set only on this path, so the destructor never deletes a caller-supplied folder.
    if (folder.empty()) {
        std::random_device rd;
        for (;;) {
            dir_ = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(rd()));
            // create_directory returns false when the name already exists, so the loop retries
            // with a new random number.
            if (std::filesystem::create_directory(dir_)) break;
        }
        folder = dir_ / "data";
    }
    // Commands are registered before the dispatcher that uses the registry is built.
    register_all_commands(registry_);
    auto paths = data_paths_under(folder.string());
    std::filesystem::create_directories(paths.storage_path);
    state_ = std::make_shared<AppState>(AppState{paths.db_path, paths.storage_path, Pool::open(paths.db_path)});
    dispatcher_ = std::make_unique<Dispatcher>(state_, registry_, 4);
    // init_db creates the tables that kFill inserts into, so it must run before the fill.
    Reply init = dispatcher_->call("init_db");
    if (!init.ok) throw std::runtime_error("init_db: " + init.body);

    // The statements of kFill one by one, all in one transaction, ?N
    // bound to the N-th count.
    in_transaction(*state_->pool, [&](Connection& c) {
        const char* rest = kFill;
        while (*rest) {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            // Only the first statement in `rest` is compiled, and `tail` is set to just past it.
            int rc = sqlite3_prepare_v2(c.handle(), rest, -1, &stmt, &tail);
            if (rc != SQLITE_OK) throw c.error(rc);
            rest = tail;
            // Text with no statement left, such as the newline after the last semicolon, yields a
            // null stmt. `rest` has already advanced, so the loop ends.
            if (!stmt) continue;
            // ?N takes counts[N-1]: ?1 is companies, ?2 persons, ?3 events, ?4 assets, ?5
            // relationships and ?6 entity relationships.
            const long counts[] = {size_.companies, size_.persons, size_.events,
                                   size_.assets, size_.relationships, size_.entity_relationships};
            // The parameter count is the highest ?N used. The relationships statement uses ?2 to
            // ?5, so ?1 through ?5 are bound, and the unused ?1 is harmless.
            for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) sqlite3_bind_int64(stmt, i, counts[i - 1]);
            rc = sqlite3_step(stmt);
            // The statement is finalized before rc is checked, so it is released on the error path
            // too.
            sqlite3_finalize(stmt);
            // Each INSERT … SELECT finishes in a single step, so any result other than SQLITE_DONE
            // is an error and is thrown.
            if (rc != SQLITE_DONE) throw c.error(rc);
        }
    });
}

Fixture::~Fixture() {
    // The dispatcher and this object's references to the state and its pool are dropped before the
    // folder is deleted.
    dispatcher_.reset();
    state_.reset();
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

}  // namespace orvane::bench
