// Time-ordered ids (UUID version 7 with a 42-bit counter). Every id the back end makes comes
// from `new_uuid_v7_string`: 36 characters, lower-case hex, groups 8-4-4-4-12. Ids made by
// one process sort as text in the order they were made, within one millisecond and across a
// clock that goes back. Safe from any thread: the generator's state sits behind its own mutex,
// which is taken for the length of one call and never together with another lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include "lib/clock.hpp"

namespace qh {

// The generator's state and rule, with the clock and the random source given by the caller,
// so that the ordering rule can be shown without waiting for the real clock.
class Uuid7Generator {
public:
    // `now_ms`: the clock reading; `counter_seed`: 41 random bits for a fresh counter;
    // `tail`: 32 random bits for the last four bytes.
    std::array<std::uint8_t, 16> next(std::int64_t now_ms, std::uint64_t counter_seed, std::uint32_t tail);

private:
    std::mutex m_mutex;
    std::int64_t m_last_ms {-1};
    std::uint64_t m_counter {0};
};

// The 36-character lower-case hyphenated form of 16 bytes.
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes);

// A new id from the process's one generator, the system clock and the system random source.
std::string new_uuid_v7_string();

}  // namespace qh
