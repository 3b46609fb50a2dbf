// Semantic versions in the strict form: three decimal numbers without leading zeros, an
// optional pre-release part after "-" and an optional build part after "+". No leading "v".
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qh::update {

struct SemVer {
    std::uint64_t major {0};
    std::uint64_t minor {0};
    std::uint64_t patch {0};
    std::vector<std::string> pre;
    std::vector<std::string> build;
};

std::optional<SemVer> parse_semver(std::string_view text);

// Release precedence: numbers, then pre-release (a release ranks above its pre-releases);
// build parts are ignored. <0, 0, >0.
int compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then the build parts identifier by identifier (numeric below alphanumeric,
// a shorter run lower), so that only identical versions compare equal.
int compare_total(const SemVer& a, const SemVer& b);

// True only when `manifest` is an object whose "minimumVersion" is a string, both it and
// `current_version` parse, and the current version ranks below it by `compare_total`.
bool is_update_required(const nlohmann::json& manifest, std::string_view current_version);

}  // namespace qh::update
