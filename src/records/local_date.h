#pragma once
#include <ctime>
#include <string>

namespace orvane {

// The calendar date of `instant` in the process's local time zone (TZ is
// re-read on every call), written "%Y-%m-%d".
std::string local_date_text(std::time_t instant);

// Today's local date, as local_date_text(now).
std::string local_date_today();

}  // namespace orvane
