// The wall clock as the stored files count it.
#pragma once

#include <chrono>
#include <cstdint>

namespace qh {

// Milliseconds since the Unix epoch (UTC); 0 when the clock reads a time before 1970.
inline std::int64_t now_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace qh
