// Calendar days as the team service writes them ("YYYY-MM-DD") and as day numbers (days since
// 1970-01-01, UTC), on C++20's calendar types. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qh::server {

// YYYY-MM-DD of the Gregorian calendar (years 0000 to 9999) as days since 1970-01-01.
std::optional<std::int64_t> parse_calendar_day(std::string_view text);

// Whole UTC days since 1970-01-01 at `ms` milliseconds after it; 0 before 1970.
std::int64_t day_number_at(std::int64_t ms);

}  // namespace qh::server
