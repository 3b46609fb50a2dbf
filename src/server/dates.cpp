/*
 * Turns a written calendar day or a millisecond time into a day number, so that both can be
 * compared as plain integers.
 */
#include "server/dates.hpp"

#include <chrono>

namespace qh::server {

std::optional<std::int64_t> parse_calendar_day(std::string_view text) {
    // The length is checked first, so the fixed positions read here and in `digits` lie inside the
    // text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<unsigned> {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date {std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                            std::chrono::day(*day)};
    // Digits alone do not make a date: 2023-02-29 or month 13 stops here.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::int64_t day_number_at(std::int64_t ms) {
    if (ms < 0) return 0;
    const std::chrono::sys_time<std::chrono::milliseconds> at {std::chrono::milliseconds(ms)};
    // 86,399,999 ms is still day 0, 86,400,000 ms is day 1.
    return std::chrono::floor<std::chrono::days>(at).time_since_epoch().count();
}

}  // namespace qh::server
