#include "records/local_date.h"

#include <time.h>

namespace orvane {

std::string local_date_text(std::time_t instant) {
    // localtime_r need not look at TZ again; tzset makes a changed TZ count.
    tzset();
    std::tm local{};
    if (!localtime_r(&instant, &local)) return {};
    char text[32];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text, n);
}

std::string local_date_today() {
    return local_date_text(std::time(nullptr));
}

}  // namespace orvane
