#include "cloud/overview.hpp"

#include <limits>

#include "lib/json_kind.hpp"
#include "lib/json_write.hpp"
#include "storage/project/cloud/record_reader.hpp"

namespace qh::cloud {

namespace {

using nlohmann::json;
using storage::cloud::FieldSpec;
using storage::cloud::Presence;
using storage::cloud::RecordSpec;
namespace reader = storage::cloud;

constexpr FieldSpec team_fields[] = {{"id"}, {"name"}, {"role"}};
constexpr RecordSpec team_spec {"CloudTeam", team_fields};

constexpr FieldSpec project_fields[] = {{"id"},
                                        {"title"},
                                        {"createdAt"},
                                        {"updatedAt"},
                                        {"teamId", Presence::Nullable},
                                        {"teamName", Presence::Nullable},
                                        {"role", Presence::Defaulted}};
constexpr RecordSpec project_spec {"CloudProject", project_fields};

constexpr FieldSpec overview_fields[] = {{"limit"},
                                         {"owned", Presence::Nullable},
                                         {"usedBytes"},
                                         {"quotaBytes"},
                                         {"projects", Presence::Required, &project_spec},
                                         {"teams", Presence::Defaulted, &team_spec}};
constexpr RecordSpec overview_spec {"CloudOverview", overview_fields};

Result<std::uint64_t> read_u64(const json& value, std::string_view key) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    std::string problem = value.is_number_integer() ? "invalid value: " : "invalid type: ";
    return AppError::invalid_input(problem + json_kind_text(value) + ", expected u64 for `" + std::string(key) + "`");
}

VoidResult set_team(CloudTeam& r, std::size_t i, const json& v) {
    std::string_view key = team_fields[i].key;
    std::string* fields[] = {&r.id, &r.name, &r.role};
    *fields[i] = QH_TRY(reader::read_text(v, key));
    return {};
}

VoidResult set_project(CloudProject& r, std::size_t i, const json& v) {
    std::string_view key = project_fields[i].key;
    switch (i) {
    case 0: r.id = QH_TRY(reader::read_text(v, key)); break;
    case 1: r.title = QH_TRY(reader::read_text(v, key)); break;
    case 2: r.created_at = QH_TRY(reader::read_text(v, key)); break;
    case 3: r.updated_at = QH_TRY(reader::read_text(v, key)); break;
    case 4: r.team_id = QH_TRY(reader::read_optional_text(v, key)); break;
    case 5: r.team_name = QH_TRY(reader::read_optional_text(v, key)); break;
    default: r.role = QH_TRY(reader::read_text(v, key)); break;
    }
    return {};
}

VoidResult set_overview(CloudOverview& r, std::size_t i, const json& v) {
    std::string_view key = overview_fields[i].key;
    switch (i) {
    case 0: r.limit = QH_TRY(reader::read_u32(v, key)); break;
    case 1:
        if (v.is_null()) r.owned.reset();
        else r.owned = QH_TRY(reader::read_u32(v, key));
        break;
    case 2: r.used_bytes = QH_TRY(read_u64(v, key)); break;
    case 3: r.quota_bytes = QH_TRY(read_u64(v, key)); break;
    case 4: r.projects = QH_TRY(reader::read_record_list<CloudProject>(v, key, project_spec, set_project)); break;
    default: r.teams = QH_TRY(reader::read_record_list<CloudTeam>(v, key, team_spec, set_team)); break;
    }
    return {};
}

void write_optional_text(JsonWriter& w, const std::optional<std::string>& text) {
    if (text) w.string(*text);
    else w.null();
}

}  // namespace

Result<CloudOverview> read_cloud_overview(const json& value) {
    return reader::read_record<CloudOverview>(value, overview_spec, set_overview);
}

std::string serialize_cloud_overview(const CloudOverview& o) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.member("limit", o.limit);
    w.name("owned");
    if (o.owned) w.unsigned_integer(*o.owned);
    else w.null();
    w.member("usedBytes", o.used_bytes);
    w.member("quotaBytes", o.quota_bytes);
    w.name("projects");
    w.begin_array();
    for (const CloudProject& p : o.projects) {
        w.begin_object();
        w.member("id", p.id);
        w.member("title", p.title);
        w.member("createdAt", p.created_at);
        w.member("updatedAt", p.updated_at);
        w.name("teamId");
        write_optional_text(w, p.team_id);
        w.name("teamName");
        write_optional_text(w, p.team_name);
        w.member("role", p.role);
        w.end_object();
    }
    w.end_array();
    w.name("teams");
    w.begin_array();
    for (const CloudTeam& t : o.teams) {
        w.begin_object();
        w.member("id", t.id);
        w.member("name", t.name);
        w.member("role", t.role);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return out;
}

}  // namespace qh::cloud
