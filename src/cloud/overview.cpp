/*
 * Converts the cloud overview between JSON and its C++ records. For reading, each record has a
 * field table and a setter; the shared record reader gets both, and the setter receives a field's
 * index in the table along with its value. The overview's setter reads the project and team lists
 * through the same mechanism. Writing doesn't use the tables: it spells out the member names
 * itself, so a renamed or added field has to be changed on both sides.
 */
#include "cloud/overview.hpp"

#include "lib/json_write.hpp"
#include "storage/project/json_records.hpp"
#include "storage/project/cloud/record_reader.hpp"

namespace qh::cloud {

namespace {

using nlohmann::json;
using storage::cloud::FieldSpec;
using storage::cloud::Presence;
using storage::cloud::RecordSpec;
namespace reader = storage::cloud;

// The order is binding: `set_team` uses the same index for this table and for its array of
// targets.
constexpr FieldSpec team_fields[] = {{"id"}, {"name"}, {"role"}};
constexpr RecordSpec team_spec {"CloudTeam", team_fields};

// Positions here are the case numbers in `set_project`. Inserting a field in the middle shifts the
// later ones, and since most are texts, the compiler wouldn't notice a title landing in a date.
constexpr FieldSpec project_fields[] = {{"id"},
                                        {"title"},
                                        {"createdAt"},
                                        {"updatedAt"},
                                        {"teamId", Presence::Nullable},
                                        {"teamName", Presence::Nullable},
                                        {"role", Presence::Defaulted}};
constexpr RecordSpec project_spec {"CloudProject", project_fields};

// The third value is the spec of the list's elements. It comes after the presence, which is why
// `projects` spells out Required.
constexpr FieldSpec overview_fields[] = {{"limit"},
                                         {"owned", Presence::Nullable},
                                         {"usedBytes"},
                                         {"quotaBytes"},
                                         {"projects", Presence::Required, &project_spec},
                                         {"teams", Presence::Defaulted, &team_spec}};
constexpr RecordSpec overview_spec {"CloudOverview", overview_fields};

VoidResult set_team(CloudTeam& r, std::size_t i, const json& v) {
    std::string_view key = team_fields[i].key;
    // Index 1, for example, takes the key "name" from the table and writes to `r.name`. A fourth
    // field in the table needs a fourth pointer here, or the access runs past the array.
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
    // Stands for index 6, "role"; a field appended to the table would also end up here until it
    // gets its own case.
    default: r.role = QH_TRY(reader::read_text(v, key)); break;
    }
    return {};
}

VoidResult set_overview(CloudOverview& r, std::size_t i, const json& v) {
    std::string_view key = overview_fields[i].key;
    switch (i) {
    case 0: r.limit = QH_TRY(reader::read_u32(v, key)); break;
    case 1:
        // Null is kept apart from 0: it empties `owned`, while a number, 0 included, is stored as
        // a value.
        if (v.is_null()) r.owned.reset();
        else r.owned = QH_TRY(reader::read_u32(v, key));
        break;
    case 2: r.used_bytes = QH_TRY(reader::read_u64(v, key)); break;
    case 3: r.quota_bytes = QH_TRY(reader::read_u64(v, key)); break;
    case 4: r.projects = QH_TRY(reader::read_record_list<CloudProject>(v, key, project_spec, set_project)); break;
    // Stands for index 5, "teams", and hands each element's fields to `set_team`.
    default: r.teams = QH_TRY(reader::read_record_list<CloudTeam>(v, key, team_spec, set_team)); break;
    }
    return {};
}

}  // namespace

Result<CloudOverview> read_cloud_overview(const json& value) {
    return reader::read_record<CloudOverview>(value, overview_spec, set_overview);
}

// Members come out in the order of the calls, which matches the field tables above.
std::string serialize_cloud_overview(const CloudOverview& o) {
    using storage::write_json_list;
    using storage::write_json_members;
    std::string out;
    // The writer puts its text into `out`, so the string is complete only after `end_object`.
    JsonWriter w(out);
    w.begin_object();
    write_json_members(w, "limit", o.limit, "owned", o.owned, "usedBytes", o.used_bytes, "quotaBytes", o.quota_bytes);
    write_json_list(w, "projects", o.projects, [](JsonWriter& w, const CloudProject& p) {
        write_json_members(w, "id", p.id, "title", p.title, "createdAt", p.created_at, "updatedAt", p.updated_at, "teamId",
                           p.team_id, "teamName", p.team_name, "role", p.role);
    });
    write_json_list(w, "teams", o.teams, [](JsonWriter& w, const CloudTeam& t) {
        write_json_members(w, "id", t.id, "name", t.name, "role", t.role);
    });
    w.end_object();
    return out;
}

}  // namespace qh::cloud
