// "Today" is the local date of the process's time zone, not the UTC date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "record_fixtures.h"
#include "records/local_date.h"

namespace orvane::testing {
namespace {

// Sets TZ for one test and puts the old value back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// The calendar date at a fixed offset from UTC, worked out without the
// local time zone.
std::string date_at_offset(std::time_t instant, int offset_hours) {
    std::time_t shifted = instant + offset_hours * 3600;
    std::tm t{};
    gmtime_r(&shifted, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return text;
}

TEST(LocalDate, FollowsTheTimeZoneAcrossMidnight) {
    const std::time_t before_utc_midnight = 1714606200;  // 2024-05-01 23:30:00 UTC
    const std::time_t after_utc_midnight = 1714609800;   // 2024-05-02 00:30:00 UTC
    struct Case {
        const char* tz;
        std::time_t instant;
        const char* date;
    } cases[] = {
        {"UTC0", before_utc_midnight, "2024-05-01"},
        {"<+01>-1", before_utc_midnight, "2024-05-02"},
        {"<-05>5", before_utc_midnight, "2024-05-01"},
        {"UTC0", after_utc_midnight, "2024-05-02"},
        {"<-05>5", after_utc_midnight, "2024-05-01"},
        {"<+0530>-5:30", 1714588200, "2024-05-02"},  // 2024-05-01 18:30:00 UTC: midnight at +05:30
        {"<+0530>-5:30", 1714588199, "2024-05-01"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone tz(c.tz);
        EXPECT_EQ(local_date_text(c.instant), c.date) << c.tz << " at " << c.instant;
    }
}

// Two zones 26 hours apart never share a date, and at least one of them is
// not on the UTC date, so a UTC "today" fails one of the two checks.
TEST(GetTodayEvents, ListsTheEventsOfTheLocalDayInEachTimeZone) {
    TestApp app;
    const std::time_t now = std::time(nullptr);
    const std::string east = date_at_offset(now, 14);
    const std::string west = date_at_offset(now, -12);
    ASSERT_NE(east, west);

    app.ok("add_event", {{"event", event_record("east morning", east + "T09:30")}, {"operator", "System"}});
    app.ok("add_event", {{"event", event_record("east late", east + "T23:30")}, {"operator", "System"}});
    int64_t revoked =
        app.ok("add_event", {{"event", event_record("east revoked", east + " 12:00:00")}, {"operator", "System"}});
    app.ok("revoke_event", {{"id", revoked}, {"operator", "System"}});
    app.ok("add_event", {{"event", event_record("west date only", west)}, {"operator", "System"}});
    app.ok("add_event", {{"event", event_record("no date", "tomorrow")}, {"operator", "System"}});

    {
        ScopedTimeZone tz("<+14>-14");
        // Plain text order: "...T09:30" sorts after "... 12:00:00".
        EXPECT_EQ(column_of(app.ok("get_today_events"), "title"), json({"east late", "east morning", "east revoked"}));
    }
    {
        ScopedTimeZone tz("<-12>+12");
        EXPECT_EQ(column_of(app.ok("get_today_events"), "title"), json({"west date only"}));
    }
}

TEST(GetTodayEvents, FailureNamesTheStep) {
    TestApp app;
    app.sql("DROP TABLE events");
    EXPECT_EQ(app.error("get_today_events"),
              "Failed to fetch today events: error returned from database: (code: 1) no such table: events");
}

}  // namespace
}  // namespace orvane::testing
