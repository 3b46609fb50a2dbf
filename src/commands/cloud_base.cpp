#include "commands/cloud_base.hpp"

#include "lib/clock.hpp"
#include "storage/project/cloud/apply.hpp"
#include "storage/project/cloud/base.hpp"
#include "storage/project/course.hpp"
#include "storage/project_files.hpp"

namespace qh::commands {

namespace cloud = storage::cloud;

Result<nlohmann::ordered_json> project_set_cloud_base(state::AppState& state, const cloud::CloudBaseInput& input) {
    std::int64_t now = now_ms();
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, input.project_id, now));
    auto conn = QH_TRY(storage::lock_project(*handle));
    if (!QH_TRY(storage::read_cloud_owner(*conn)))
        return AppError::invalid_input(std::string(cloud::not_cloud_project_text));
    QH_TRY(cloud::check_cloud_structure(input.structure));
    QH_TRY(cloud::write_cloud_base(*conn, input.structure, now));
    return nlohmann::ordered_json(nullptr);
}

CommandResult project_cloud_base(state::AppState& state, const std::string& project_id) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(storage::lock_project(*handle));
    std::optional<cloud::CloudStructure> base = QH_TRY(cloud::read_cloud_base(*conn));
    if (!base) return nlohmann::ordered_json(nullptr);
    return CommandResult::text(cloud::serialize_cloud_structure(*base));
}

CommandResult project_apply_structure(state::AppState& state, const cloud::ApplyStructureInput& input) {
    std::int64_t now = now_ms();
    storage::ProjectStructure structure = QH_TRY(storage::change_project(
        state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle& handle) {
            return cloud::apply_structure_in_file(conn, input.structure, input.documents, now,
                                                  storage::backup_writer(state, handle, now));
        }));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

void register_cloud_base_commands(CommandTable& table) {
    using K = CommandKind;
    table.add("project_set_cloud_base", K::Blocking, project_set_cloud_base, arg::state(),
              arg::input<cloud::CloudBaseInput>("input", as_arg_reader(cloud::deserialize_cloud_base_input)));
    table.add("project_cloud_base", K::Blocking, project_cloud_base, arg::state(), arg::string("projectId"));
    table.add("project_apply_structure", K::Blocking, project_apply_structure, arg::state(),
              arg::input<cloud::ApplyStructureInput>("input", as_arg_reader(cloud::deserialize_apply_structure_input)));
}

}  // namespace qh::commands
