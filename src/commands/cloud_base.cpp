/*
 * Keeps the cloud structure a project was last given as its base, and applies a structure from the
 * service to the project file. Each command opens the project and holds its lock to the end, so
 * checks, writes and the structure read back belong to one state of the file.
 * `project_apply_structure` also shares a memo with later calls through the project's handle.
 */
#include "commands/cloud_base.hpp"

#include <utility>

#include "lib/clock.hpp"
#include "storage/project/cloud/apply.hpp"
#include "storage/project/cloud/base.hpp"
#include "storage/project/course.hpp"
#include "storage/project_files.hpp"

namespace qh::commands {

namespace cloud = storage::cloud;

// The project must already have a cloud owner, and the structure is checked in full before the
// write, so a refused one leaves the old base in place.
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
    // A project without a base is no error: the caller gets null.
    if (!base) return nlohmann::ordered_json(nullptr);
    return CommandResult::text(cloud::serialize_cloud_structure(*base));
}

// The course of `change_project`, with the library row recounted from the structure read back,
// and a memo on the handle of an apply that changed nothing: the service's structure comes
// again and again unchanged, and such a repeat is answered without checking, writing or
// reading the file again.
CommandResult project_apply_structure(state::AppState& state, const cloud::ApplyStructureInput& input) {
    std::int64_t now = now_ms();
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, input.project_id, now));
    auto conn = QH_TRY(storage::lock_project(*handle));
    // The memo is taken off the handle at once, so an error or a changing apply leaves none
    // behind. It returns only on a hit, or anew after an apply without changes. The handle's field
    // is touched only under the lock.
    std::shared_ptr<const cloud::ApplyMemo> memo = std::exchange(handle->apply_memo, nullptr);
    if (memo && QH_TRY(cloud::repeats(*memo, *conn, input.structure, input.documents))) {
        // The library row is refreshed even on a hit, from the entry kept in the memo.
        storage::refresh_library_row(state, memo->entry);
        handle->apply_memo = memo;
        return CommandResult::text(memo->answer);
    }
    cloud::AppliedStructure applied = QH_TRY(cloud::apply_structure_in_file(
        *conn, input.structure, input.documents, now, storage::backup_writer(state, *handle, now)));
    storage::ProjectStructure structure = QH_TRY(storage::load_project_structure(*conn));
    storage::LibraryProject entry = storage::library_entry_of(structure, handle->file_name, std::nullopt);
    storage::refresh_library_row(state, entry);
    std::string answer = storage::serialize_project_structure(structure);
    // Say the same structure comes three times: the first apply changes 4 rows and leaves no memo,
    // the second changes 0 and sets one, the third is answered from it. An apply that made a
    // backup sets none either.
    if (applied.changed_rows == 0 && !applied.backed_up) {
        // The stamp is read after the apply and still under the lock, so it belongs to the very
        // state that `answer` was read from.
        cloud::ApplyMemo next {.stamp = QH_TRY(cloud::change_stamp(*conn)),
                               .structure = input.structure,
                               .documents = cloud::documents_digest(input.documents),
                               .answer = answer,
                               .entry = std::move(entry)};
        handle->apply_memo = std::make_shared<const cloud::ApplyMemo>(std::move(next));
    }
    return CommandResult::text(std::move(answer));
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
