// The benchmarks' set-up checks: a failed step ends the run with what failed.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "lib/result.hpp"

namespace qh::bench {

template <typename T>
T must(Result<T> r, const char* what) {
    if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + debug_app_error(r.error()));
    return std::move(r).value();
}

inline void must(const VoidResult& r, const char* what) {
    if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + debug_app_error(r.error()));
}

}  // namespace qh::bench
