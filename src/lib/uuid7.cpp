/*
 * Packs a millisecond time, a 42-bit counter and a random tail into 16 bytes and writes them as
 * hyphenated hex. The entry point draws the random bits, reads the clock and hands both to one
 * generator per process. The generator's last time and counter, kept under its mutex, decide
 * whether the next id starts a fresh counter or counts on, so each id sorts after the one before.
 */
#include "lib/uuid7.hpp"

#include <sodium.h>

#include "lib/ascii.hpp"
#include "lib/clock.hpp"
#include "lib/error.hpp"

namespace qh {

namespace {

constexpr std::uint64_t counter_bits = 42;
constexpr std::uint64_t counter_max = (std::uint64_t {1} << counter_bits) - 1;
// A fresh counter keeps its top bit clear, leaving room to count upwards within a millisecond.
constexpr std::uint64_t seed_mask = (std::uint64_t {1} << (counter_bits - 1)) - 1;
// The time field is 48 bits wide; a reading above this would lose its top bits when split into six
// bytes.
constexpr std::int64_t timestamp_max = (std::int64_t {1} << 48) - 1;

}  // namespace

std::array<std::uint8_t, 16> Uuid7Generator::next(std::int64_t now_ms, std::uint64_t counter_seed,
                                                  std::uint32_t tail) {
    // With negative readings raised to 0, the first call is above the initial m_last_ms of -1 and
    // so starts from a seed.
    if (now_ms < 0) now_ms = 0;
    if (now_ms > timestamp_max) now_ms = timestamp_max;
    std::int64_t ms;
    std::uint64_t counter;
    {
        std::lock_guard lock(m_mutex);
        if (now_ms > m_last_ms) {
            ms = now_ms;
            counter = counter_seed & seed_mask;
        } else if (m_counter < counter_max) {
            // The clock stood still or went back: the old time is kept and the counter rises by
            // one, which keeps the order.
            ms = m_last_ms;
            counter = m_counter + 1;
        } else {
            // The counter is used up, so the time runs one millisecond ahead of the clock; later
            // calls count on from there until the clock passes it.
            ms = m_last_ms + 1;
            counter = counter_seed & seed_mask;
        }
        m_last_ms = ms;
        m_counter = counter;
    }
    auto t = static_cast<std::uint64_t>(ms);
    std::array<std::uint8_t, 16> b {};
    for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(t >> (40 - 8 * i));
    // The counter is split 4, 8, 6 and 24 bits, highest first, around the version 7 in b[6] and
    // the variant bits 10 in b[8].
    b[6] = static_cast<std::uint8_t>(0x70 | ((counter >> 38) & 0x0F));
    b[7] = static_cast<std::uint8_t>(counter >> 30);
    b[8] = static_cast<std::uint8_t>(0x80 | ((counter >> 24) & 0x3F));
    b[9] = static_cast<std::uint8_t>(counter >> 16);
    b[10] = static_cast<std::uint8_t>(counter >> 8);
    b[11] = static_cast<std::uint8_t>(counter);
    b[12] = static_cast<std::uint8_t>(tail >> 24);
    b[13] = static_cast<std::uint8_t>(tail >> 16);
    b[14] = static_cast<std::uint8_t>(tail >> 8);
    b[15] = static_cast<std::uint8_t>(tail);
    return b;
}

std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += lower_hex_digits[bytes[i] >> 4];
        out += lower_hex_digits[bytes[i] & 0x0F];
    }
    return out;
}

std::string new_uuid_v7_string() {
    static Uuid7Generator generator;
    // sodium_init is idempotent and thread-safe; randombytes_buf falls back to the kernel's
    // getrandom, so it does not fail on a working system.
    static const bool sodium_ready = sodium_init() >= 0;
    (void)sodium_ready;
    std::uint64_t seed = 0;
    std::uint32_t tail = 0;
    randombytes_buf(&seed, sizeof seed);
    randombytes_buf(&tail, sizeof tail);
    return uuid_text(generator.next(now_ms(), seed, tail));
}

}  // namespace qh
