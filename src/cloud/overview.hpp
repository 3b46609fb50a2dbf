// What the signed-in account has on the service: its reachable projects, its teams, its project
// limit and its storage. Read strictly from the service's answer and written back compactly with
// every key present; nothing is checked beyond the form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace qh::cloud {

struct CloudProject {
    std::string id;
    std::string title;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> team_id;
    std::optional<std::string> team_name;
    std::string role {"owner"};
};

struct CloudTeam {
    std::string id;
    std::string name;
    std::string role;
};

struct CloudOverview {
    std::uint32_t limit {0};
    std::optional<std::uint32_t> owned;
    std::uint64_t used_bytes {0};
    std::uint64_t quota_bytes {0};
    std::vector<CloudProject> projects;
    std::vector<CloudTeam> teams;
};

// An object or the array of its members: `limit`, `usedBytes`, `quotaBytes` and `projects`
// required, `owned` absent or null for none, `teams` absent for none; a project's role absent
// is "owner" (null is refused), its team id and name absent or null for none; a team needs all
// three. Integers only (no fraction, no exponent) within their ranges. A refusal is
// InvalidInput with the reader's description.
Result<CloudOverview> read_cloud_overview(const nlohmann::json& value);

// Compact JSON, every key present in declared order, none as null.
std::string serialize_cloud_overview(const CloudOverview& overview);

}  // namespace qh::cloud
