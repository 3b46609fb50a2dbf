/*
 * Turns the parsed input of a cloud_download call into a project file on this device and keeps it
 * open. read_cloud_download_input fills that input through field tables; download_cloud_project
 * then refuses what it can from session, ids, existing files and size estimates before it decodes
 * anything. The decoded parts go to create_project_from_cloud, whose fill callback writes the rows
 * and checks the copy on one connection. The file gets its final name after that, and is then
 * opened, indexed and put in the project list.
 */
#include "commands/cloud_download.hpp"

#include <filesystem>
#include <span>

#include "branding/branding.hpp"
#include "cloud/frame.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "lib/utf8.hpp"
#include "storage/held_file.hpp"
#include "storage/library.hpp"
#include "storage/project/cloud/apply.hpp"
#include "storage/project/cloud/base.hpp"
#include "storage/project/cloud/record_reader.hpp"
#include "storage/project/course.hpp"
#include "storage/project/titles.hpp"
#include "storage/project_files.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh::commands {

namespace {

namespace reader = storage::cloud;
using nlohmann::json;

// The order here is the index that set_ydoc receives, so a field added or moved in this table
// needs the same change there. The same coupling holds for download_fields and set_download.
constexpr reader::FieldSpec ydoc_fields[] = {{"name"}, {"state"}};
constexpr reader::RecordSpec ydoc_spec {"IncomingYDoc", ydoc_fields};

constexpr reader::FieldSpec download_fields[] = {{"projectId"}, {"structure"}, {"documents"}, {"ydocs", reader::Presence::Required, &ydoc_spec}};
constexpr reader::RecordSpec download_spec {"CloudDownloadInput", download_fields};

VoidResult set_ydoc(IncomingYDoc& r, std::size_t i, const json& v) {
    if (i == 0) r.name = QH_TRY(reader::read_text(v, ydoc_fields[0].key));
    else r.state = QH_TRY(reader::read_text(v, ydoc_fields[1].key));
    return {};
}

// The default branch stands for index 3, `ydocs`, whose entries go through the nested spec and
// set_ydoc.
VoidResult set_download(CloudDownloadInput& r, std::size_t i, const json& v) {
    switch (i) {
    case 0: r.project_id = QH_TRY(reader::read_text(v, download_fields[0].key)); break;
    case 1: r.structure = QH_TRY(reader::deserialize_cloud_structure_value(v)); break;
    case 2: r.documents = QH_TRY(reader::deserialize_incoming_documents_value(v)); break;
    default: r.ydocs = QH_TRY(reader::read_record_list<IncomingYDoc>(v, download_fields[3].key, ydoc_spec, set_ydoc)); break;
    }
    return {};
}

AppError already_here() { return AppError::invalid_input(std::string(already_here_text)); }

// A status that fails, for instance on a missing path, gives a type that is not regular and so
// counts as no file instead of throwing. Links are followed, so a link to a regular file counts as
// one.
bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::status(path, ec));
}

// The library row's file, when it still is one, blocks the download; a row whose file is gone
// (or names no plain file of the projects folder) does not.
Result<bool> listed_with_file(state::AppState& state, std::string_view project_id) {
    std::optional<storage::LibraryProject> row;
    {
        auto index = QH_TRY(storage::lock_library(state));
        row = QH_TRY(storage::library_get_project(*index, project_id));
    }
    if (!row || !storage::is_plain_file_name(row->file_name)) return false;
    return is_plain_file(storage::project_file_path(state, row->file_name));
}

// The total of documents and project-wide states, judged before anything is decoded.
VoidResult check_total_states(const CloudDownloadInput& input, std::uint64_t budget) {
    // Both lists share one sum: documents estimated at 60 and ydocs at 50 are judged as 110
    // against the budget, even where each list alone would fit.
    std::uint64_t total = 0;
    for (const auto& document : input.documents) total += reader::decoded_size_estimate(document.state);
    for (const auto& ydoc : input.ydocs) total += reader::decoded_size_estimate(ydoc.state);
    return reader::check_states_budget(total, budget);
}

Result<DecodedStates> decode_ydocs(const std::vector<IncomingYDoc>& ydocs) {
    DecodedStates states;
    for (const IncomingYDoc& ydoc : ydocs) {
        // The name ends up as doc_name in ydoc_state, so names outside these two are stopped
        // before they reach the file.
        if (ydoc.name != "project" && ydoc.name != "structure")
            return AppError::invalid_input(std::string(storage::unknown_doc_name_prefix) + utf8_prefix(ydoc.name, 64));
        // Each state has its own limit besides the shared budget.
        storage::Bytes bytes = QH_TRY(storage::check_payload_size(ydoc.state, storage::ydoc_state_limit, storage::ydoc_state_subject));
        states.emplace_back(ydoc.name, std::move(bytes));
    }
    return states;
}

}  // namespace

Result<CloudDownloadInput> read_cloud_download_input(const json& value) {
    return reader::read_record<CloudDownloadInput>(value, download_spec, set_download);
}

// Expects the structure to be applied already on this connection: the project row starts with a
// NULL primary_document_id, so a film passes only once apply_cloud_structure has set it. A step
// without a row is the refusal; the selected value itself is not read.
VoidResult check_cloud_copy_complete(storage::Connection& conn, const reader::CloudStructure& structure) {
    const bool film = !storage::is_series_kind(structure.kind);
    storage::Statement stmt = QH_TRY(conn.prepare(film ? "SELECT 1 FROM project WHERE primary_document_id IS NOT NULL"
                                                       : "SELECT 1 FROM episodes WHERE trashed_at IS NULL LIMIT 1"));
    if (!QH_TRY(stmt.step())) return AppError::not_found(std::string(copy_incomplete_text));
    if (!QH_TRY(reader::holds_named_screenplays(conn, structure)))
        return AppError::not_found(std::string(copy_incomplete_text));
    return {};
}

VoidResult create_project_from_cloud(const std::filesystem::path& temp_path, const storage::LibraryPaths& paths,
                                     std::int64_t now, const CloudDownloadInput& input, std::string_view owner_id,
                                     const storage::cloud::IncomingContentMap& screenplays, const DecodedStates& states,
                                     const storage::ProjectFileOps& ops) {
    const reader::CloudStructure& structure = input.structure;
    auto fill = [&](storage::Connection& conn) -> VoidResult {
        {
            // The primary document stays NULL because the new file has no documents yet. ?5 serves
            // both created_at and updated_at, so they start equal.
            storage::Statement stmt = QH_TRY(conn.prepare(
                "INSERT INTO project (id, title, kind, logline, primary_document_id, created_at, updated_at) VALUES (?1, "
                "?2, ?3, ?4, NULL, ?5, ?5)"));
            QH_TRY(stmt.bind(1, input.project_id));
            QH_TRY(stmt.bind(2, storage::trim_unicode_whitespace(structure.title)));
            QH_TRY(stmt.bind(3, storage::project_kind_text(structure.kind)));
            QH_TRY(stmt.bind(4, storage::trim_unicode_whitespace(structure.logline)));
            QH_TRY(stmt.bind(5, now));
            QH_TRY(stmt.run());
        }
        {
            storage::Statement stmt = QH_TRY(conn.prepare("INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, ?1, ?2)"));
            QH_TRY(stmt.bind(1, owner_id));
            QH_TRY(stmt.bind(2, now));
            QH_TRY(stmt.run());
        }
        // Comes after the project row, in which a film's primary document is entered, and before
        // the completeness check, which reads the result.
        QH_TRY(reader::apply_cloud_structure(conn, structure, screenplays, now));
        for (const auto& [name, bytes] : states) {
            storage::Statement stmt = QH_TRY(conn.prepare("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES (?1, ?2, ?3)"));
            QH_TRY(stmt.bind(1, name));
            QH_TRY(stmt.bind_blob(2, std::span<const std::uint8_t>(bytes)));
            QH_TRY(stmt.bind(3, now));
            QH_TRY(stmt.run());
        }
        QH_TRY(check_cloud_copy_complete(conn, structure));
        // Last, so the base is stored only for a copy that passed the check.
        return reader::write_cloud_base(conn, structure, now);
    };
    return storage::build_project_file(temp_path, paths.backups_dir, now, storage::Transaction::Mode::Deferred, ops, fill);
}

Result<storage::ProjectStructure> download_cloud_project(state::AppState& state, const CloudDownloadInput& input,
                                                         const storage::ProjectFileOps& ops, std::uint64_t budget) {
    std::string owner = QH_TRY(qh::cloud::require_cloud_session(state)).account.id;
    std::int64_t now = now_ms();
    // A text that is no UUID ends here. The canonical form is asked for only after the lookup, so
    // a project the index finds is answered as already here first.
    if (!is_uuid_text(input.project_id)) return invalid_id_error(input.project_id);
    if (QH_TRY(listed_with_file(state, input.project_id))) return already_here();
    // The id becomes the file name and the key in the project list, so one project must have one
    // spelling.
    if (!is_canonical_uuid(input.project_id)) return invalid_id_error(input.project_id);
    QH_TRY(reader::check_cloud_structure(input.structure));
    QH_TRY(check_total_states(input, budget));
    reader::IncomingContentMap screenplays = QH_TRY(reader::check_incoming_documents(input.documents, budget));
    DecodedStates states = QH_TRY(decode_ydocs(input.ydocs));

    std::string file_name = input.project_id + "." + branding::load_branding().project_extension;
    std::filesystem::path final_path = storage::project_file_path(state, file_name);
    // Catches a file on disk that the index has no usable row for.
    if (ops.exists(final_path)) return already_here();
    std::filesystem::path temp_path = storage::temp_project_file_path(final_path);
    {
        // Held until the file has its final name: another process's start-up cleanup leaves it.
        storage::HeldFile held(temp_path);
        if (held.error()) {
            storage::remove_temp_project_file(temp_path, ops);
            return storage::file_system_error(held.error());
        }
        if (auto built = create_project_from_cloud(temp_path, state.paths, now, input, owner, screenplays, states, ops);
            !built.ok()) {
            storage::remove_temp_project_file(temp_path, ops);
            return std::move(built).error();
        }
        // Never replaced: a file that appeared meanwhile may be open and written elsewhere.
        if (auto moved = ops.move_no_replace(temp_path, final_path); !moved.ok()) {
            storage::remove_temp_project_file(temp_path, ops);
            // The final name tells the two cases apart: nothing there means the move itself failed
            // and its error is passed on; a file there means another copy came first.
            if (!ops.exists(final_path)) return std::move(moved).error();
            storage::sync_projects_folder(final_path.parent_path(), ops);
            return already_here();
        }
    }
    storage::sync_projects_folder(final_path.parent_path(), ops);

    // From here on an error leaves the finished file in place; a repeated call then finds it and
    // answers that the project is already here.
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project_file(final_path, state.paths.backups_dir, now));
    storage::ProjectStructure structure;
    {
        // The project lock ends with this block, before the project list is locked, so the two are
        // not held together.
        auto conn = QH_TRY(storage::lock_project(*handle));
        structure = QH_TRY(storage::load_project_structure(*conn));
        storage::refresh_library_entry(state, *conn, *handle, now);
    }
    // The handle enters the list only now, after the structure was read and the index entry
    // refreshed.
    auto list = QH_TRY(storage::lock_project_list(state));
    (*list)[input.project_id] = std::move(handle);
    return structure;
}

CommandResult cloud_download(state::AppState& state, const CloudDownloadInput& input) {
    storage::ProjectStructure structure = QH_TRY(download_cloud_project(state, input));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

}  // namespace qh::commands
