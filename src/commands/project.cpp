/*
 * Turns the JSON arguments of the project commands into typed inputs and runs those inputs against
 * the project storage. A request first passes through one of the read functions, which take their
 * fields by position from record_fields, and then reaches a body. Bodies that change an existing
 * project check the season, episode or document ids they are given, take one timestamp and do
 * their work in a callback handed to storage::change_project. The resulting structure becomes JSON
 * in answer. QH_TRY leaves a function at the first failure, so later steps can rely on earlier
 * ones.
 */
#include "commands/project.hpp"
#include "lib/json_kind.hpp"

#include <optional>
#include <vector>

#include "commands/mod.hpp"
#include "server/reply.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "storage/project/course.hpp"
#include "storage/project/documents.hpp"
#include "storage/project/drafts.hpp"
#include "storage/project_files.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh::commands {

namespace {

using nlohmann::json;

// The product is 67,108,864 bytes (64 MiB). It bounds the state of a new draft in
// project_create_draft; the shared project document has its own limits in storage.
constexpr std::size_t draft_state_limit = 64u * 1024u * 1024u;
constexpr const char* draft_state_subject = "Der Dokumentstand";

// The returned AppError converts into a Result of whatever type the caller declares, so all the
// readers here can return it directly.
AppError refusal(std::string text) { return AppError::invalid_input(std::move(text)); }

using server::Field;
using server::list_field;
using server::record_fields;
using server::text_field;
using server::u32_field;

// Gives the storage reader the shape list_field expects of an element reader, and serves the
// season, episode and draft inputs for their single document.
Result<storage::NewDocument> document_field(const json& v) { return storage::deserialize_new_document(v); }

// The order in these tables is a contract: entry i is what the reader finds in f[i], and it is
// also the order of values when a record arrives as an array. Moving an entry means changing the
// indexes in its reader too.
constexpr Field new_episode_fields[] {{"number"}, {"title"}, {"documentKey"}};
constexpr Field new_season_fields[] {{"number"}, {"title"}, {"episodes"}};
constexpr Field film_fields[] {{"documentKey"}};
constexpr Field series_fields[] {{"seasons"}};
// The kind is missing here because read_target has already taken it through tag_of.
constexpr Field rename_target_fields[] {{"id"}};

Result<storage::NewEpisode> read_new_episode(const json& value) {
    auto f = QH_TRY(record_fields(value, "NewEpisode", new_episode_fields));
    // Values in a braced initialiser are evaluated from left to right, so with both a bad number
    // and a bad title it is the number that gets reported. The order must also match the members
    // of the struct.
    return storage::NewEpisode {QH_TRY(u32_field(*f[0], "number")), QH_TRY(text_field(*f[1], "title")),
                                QH_TRY(text_field(*f[2], "documentKey"))};
}

// Sits in the middle of the nesting: read_structure passes this function to list_field for the
// seasons, and it passes read_new_episode on for the episodes.
Result<storage::NewSeason> read_new_season(const json& value) {
    auto f = QH_TRY(record_fields(value, "NewSeason", new_season_fields));
    return storage::NewSeason {QH_TRY(u32_field(*f[0], "number")), QH_TRY(text_field(*f[1], "title")),
                               QH_TRY(list_field<storage::NewEpisode>(*f[2], "episodes", read_new_episode))};
}

// A tagged variant: an object whose `tag` key names the variant.
Result<std::string> tag_of(const json& value, const char* tag, const char* type_name) {
    // This test has to come first. On a non-object, find returns end(), so an array would
    // otherwise be refused as a missing field instead of a wrong type.
    if (!value.is_object()) return refusal("invalid type: " + json_kind_text(value) + ", expected internally tagged enum " + type_name);
    auto it = value.find(tag);
    if (it == value.end()) return refusal(std::string("missing field `") + tag + "`");
    // A tag that is present but null ends up here, not at the missing-field refusal above.
    if (!it->is_string()) return refusal("invalid type: " + json_kind_text(*it) + ", expected a variant identifier");
    return it->get<std::string>();
}

// Reads the tag first and then the fields of that variant from the same object. For example, type
// "film" with documentKey "a" gives a FilmStructure holding "a". Since tag_of insists on an
// object, the structure itself cannot be sent as an array of values.
Result<storage::ProjectStructureInput> read_structure(const json& value) {
    std::string type = QH_TRY(tag_of(value, "type", "ProjectStructureInput"));
    // Variant names are compared exactly, so "Film" matches neither branch and is refused as an
    // unknown variant.
    if (type == "film") {
        auto f = QH_TRY(record_fields(value, "Film", film_fields));
        return storage::ProjectStructureInput(storage::FilmStructure {QH_TRY(text_field(*f[0], "documentKey"))});
    }
    if (type == "series") {
        auto f = QH_TRY(record_fields(value, "Series", series_fields));
        return storage::ProjectStructureInput(
            storage::SeriesStructure {QH_TRY(list_field<storage::NewSeason>(*f[0], "seasons", read_new_season))});
    }
    return refusal("unknown variant `" + type + "`, expected `film` or `series`");
}

Result<storage::RenameTarget> read_target(const json& value) {
    std::string kind = QH_TRY(tag_of(value, "kind", "RenameTarget"));
    // The id stays empty for a project, even if the request carries one. project_rename relies on
    // this kind to skip its id check.
    if (kind == "project") return storage::RenameTarget {storage::RenameTargetKind::Project, {}};
    if (kind == "season" || kind == "episode") {
        // Seasons and episodes have the same fields, so they share one branch, and the kind is
        // compared again only to choose the enum value.
        auto f = QH_TRY(record_fields(value, "RenameTarget", rename_target_fields));
        return storage::RenameTarget {kind == "season" ? storage::RenameTargetKind::Season : storage::RenameTargetKind::Episode,
                                      QH_TRY(text_field(*f[0], "id"))};
    }
    return refusal("unknown variant `" + kind + "`, expected one of `project`, `season`, `episode`");
}

// The optional member `projectDoc` (by name only): a Yjs update in base64, null for none.
Result<std::optional<std::string>> project_doc_field(const json& value) {
    // An input sent as an array has no member names and so cannot carry this document. That counts
    // as none and is not an error.
    if (!value.is_object()) return std::optional<std::string>();
    auto doc = value.find("projectDoc");
    if (doc == value.end() || doc->is_null()) return std::optional<std::string>();
    // Any other value must pass text_field. An empty string is still a present value, so the
    // callers go on to check it as a payload.
    return std::optional<std::string>(QH_TRY(text_field(*doc, "projectDoc")));
}

// Common last step of the bodies that return a structure as JSON. An error is passed on unchanged;
// value() may be taken only after the ok() test.
Result<nlohmann::ordered_json> answer(Result<storage::ProjectStructure> structure) {
    if (!structure.ok()) return std::move(structure).error();
    return storage::project_structure_json(std::move(structure).value());
}

}  // namespace

// ---- Input readers ----

namespace {

// The member projectDoc is left out on purpose of this table and of add_episode_fields:
// project_doc_field looks it up by name, so the positions of the array form do not include it.
constexpr Field create_project_fields[] {{"title"}, {"kind"}, {"logline"}, {"documents"}, {"structure"}};
constexpr Field rename_fields[] {{"projectId"}, {"target"}, {"title"}};
constexpr Field add_season_fields[] {{"projectId"}, {"title"}, {"episodeTitle"}, {"document"}};
constexpr Field add_episode_fields[] {{"projectId"}, {"seasonId"}, {"title"}, {"document"}};
constexpr Field move_episode_fields[] {{"projectId"}, {"episodeId"}, {"seasonId"}, {"index"}};
constexpr Field episode_fields[] {{"projectId"}, {"episodeId"}};
// The name of the source stands between the draft's name and its document, matching the member
// order of CreateDraftInput, which read_create_draft_input fills by position.
constexpr Field create_draft_fields[] {{"projectId"}, {"sourceDocumentId"}, {"name"}, {"sourceName"}, {"document"}, {"state"}};
constexpr Field rename_draft_fields[] {{"projectId"}, {"documentId"}, {"name"}};
constexpr Field draft_fields[] {{"projectId"}, {"documentId"}};

}  // namespace

// Reads the fields in table order, so the first bad one decides the message. The optional shared
// document comes last and is held to the full-state limit, because a new project starts from a
// whole state; without one, project_doc keeps its default.
Result<storage::CreateProjectInput> read_create_project_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "CreateProjectInput", create_project_fields));
    storage::CreateProjectInput input;
    input.title = QH_TRY(text_field(*f[0], "title"));
    input.kind = QH_TRY(storage::read_project_kind(*f[1]));
    input.logline = QH_TRY(text_field(*f[2], "logline"));
    input.documents = QH_TRY(list_field<storage::NewDocument>(*f[3], "documents", document_field));
    input.structure = QH_TRY(read_structure(*f[4]));
    // The project's shared document.
    if (auto doc = QH_TRY(project_doc_field(value)))
        input.project_doc = QH_TRY(storage::check_payload_size(*doc, storage::ydoc_state_limit, storage::ydoc_state_subject));
    return input;
}

Result<RenameInput> read_rename_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "RenameInput", rename_fields));
    return RenameInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(read_target(*f[1])), QH_TRY(text_field(*f[2], "title"))};
}

Result<storage::AddSeasonInput> read_add_season_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "AddSeasonInput", add_season_fields));
    return storage::AddSeasonInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "title")),
                                    QH_TRY(text_field(*f[2], "episodeTitle")), QH_TRY(document_field(*f[3]))};
}

Result<storage::AddEpisodeInput> read_add_episode_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "AddEpisodeInput", add_episode_fields));
    // The four required fields are set here and project_doc is filled afterwards if it was sent.
    // It is checked against the update limit, not the state limit used at creation, because it
    // extends a document that already exists.
    storage::AddEpisodeInput input {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "seasonId")),
                                    QH_TRY(text_field(*f[2], "title")), QH_TRY(document_field(*f[3]))};
    // An update of the project's shared document.
    if (auto doc = QH_TRY(project_doc_field(value)))
        input.project_doc = QH_TRY(storage::check_payload_size(*doc, storage::ydoc_update_limit, storage::ydoc_update_subject));
    return input;
}

Result<MoveEpisodeInput> read_move_episode_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "MoveEpisodeInput", move_episode_fields));
    // The index is read as an unsigned 32-bit number. Whether it fits the target season is not
    // decided here; it goes on to storage::move_episode as read.
    return MoveEpisodeInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "episodeId")),
                             QH_TRY(text_field(*f[2], "seasonId")), QH_TRY(u32_field(*f[3], "index"))};
}

// Shared by the trash, restore and delete commands, which differ only in their bodies.
Result<EpisodeInput> read_episode_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "EpisodeInput", episode_fields));
    return EpisodeInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "episodeId"))};
}

Result<CreateDraftInput> read_create_draft_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "CreateDraftInput", create_draft_fields));
    // The state is kept as base64 text at this point. project_create_draft decodes it and applies
    // the size limit, so passing this reader does not yet mean that the state is valid.
    return CreateDraftInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "sourceDocumentId")),
                             QH_TRY(text_field(*f[2], "name")),      QH_TRY(text_field(*f[3], "sourceName")),
                             QH_TRY(document_field(*f[4])),          QH_TRY(text_field(*f[5], "state"))};
}

Result<RenameDraftInput> read_rename_draft_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "RenameDraftInput", rename_draft_fields));
    return RenameDraftInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "documentId")),
                             QH_TRY(text_field(*f[2], "name"))};
}

// Shared by promoting and deleting a draft.
Result<DraftInput> read_draft_input(const json& value) {
    auto f = QH_TRY(record_fields(value, "DraftInput", draft_fields));
    return DraftInput {QH_TRY(text_field(*f[0], "projectId")), QH_TRY(text_field(*f[1], "documentId"))};
}

// ---- Bodies ----

Result<nlohmann::ordered_json> project_open(state::AppState& state, const std::string& project_id) {
    return answer(storage::open_project_structure(state, project_id, now_ms()));
}

// Serialises the structure straight to text, without building the JSON tree that project_open
// returns. The two must keep giving the same answer.
CommandResult project_open_text(state::AppState& state, const std::string& project_id) {
    storage::ProjectStructure structure = QH_TRY(storage::open_project_structure(state, project_id, now_ms()));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

Result<nlohmann::ordered_json> project_close_command(state::AppState& state, const std::string& project_id) {
    QH_TRY(storage::project_close(state, project_id));
    // After closing there is no structure to report, so success is a JSON null.
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> project_create(state::AppState& state, const storage::CreateProjectInput& input) {
    // The input names no existing project, so this body cannot go through change_project as the
    // other changing bodies do.
    return answer(storage::create_project(state, input));
}

Result<nlohmann::ordered_json> project_rename(state::AppState& state, const RenameInput& input) {
    // The clock is read once, so change_project and the change inside the file work with the same
    // time. The other changing bodies follow the same pattern.
    std::int64_t now = now_ms();
    // A project target has an empty id by design, so only seasons and episodes are checked. The
    // check stands before change_project so that a bad id is refused before any work on the
    // project starts.
    if (input.target.kind != storage::RenameTargetKind::Project) QH_TRY(check_id(input.target.id));
    // The callback holds input and now by reference, so it has to run before this function
    // returns. The same holds for the other callbacks below.
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::rename_in_file(conn, input.target, input.title, now);
    }));
}

Result<nlohmann::ordered_json> project_add_season(state::AppState& state, const storage::AddSeasonInput& input) {
    // No id check is needed before the change, because the input refers to no existing season or
    // episode.
    std::int64_t now = now_ms();
    return answer(storage::change_project(state, input.project_id, now,
                                 [&](storage::Connection& conn, state::ProjectHandle&) { return storage::add_season_in_file(conn, input, now); }));
}

Result<nlohmann::ordered_json> project_add_episode(state::AppState& state, const storage::AddEpisodeInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.season_id));
    return answer(storage::change_project(state, input.project_id, now,
                                 [&](storage::Connection& conn, state::ProjectHandle&) { return storage::add_episode_in_file(conn, input, now); }));
}

Result<nlohmann::ordered_json> project_move_episode(state::AppState& state, const MoveEpisodeInput& input) {
    std::int64_t now = now_ms();
    // Both ids are checked before the project is touched, the episode first, so its error is the
    // one reported when both are bad.
    QH_TRY(check_id(input.episode_id));
    QH_TRY(check_id(input.season_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::move_episode(conn, input.episode_id, input.season_id, input.index, now);
    }));
}

Result<nlohmann::ordered_json> project_trash_episode(state::AppState& state, const EpisodeInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.episode_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::trash_episode_in_file(conn, input.episode_id, now);
    }));
}

Result<nlohmann::ordered_json> project_restore_episode(state::AppState& state, const EpisodeInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.episode_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::restore_episode_in_file(conn, input.episode_id, now);
    }));
}

Result<nlohmann::ordered_json> project_delete_episode(state::AppState& state, const EpisodeInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.episode_id));
    // Unlike trashing, deletion needs the project handle, because the backup writer passed to
    // storage is built from it. The handle is available only inside the callback, so the writer is
    // created there, with the same timestamp as the change.
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle& handle) {
        return storage::delete_episode_in_file(conn, input.episode_id, now, storage::backup_writer(state, handle, now));
    }));
}

Result<nlohmann::ordered_json> project_create_draft(state::AppState& state, const CreateDraftInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.source_document_id));
    // The return type is written out because the body leaves through QH_TRY as well as through the
    // final return, and these need one common type. A failed check returns before
    // create_draft_in_file is called.
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) -> VoidResult {
        storage::NewDraft draft;
        draft.source_document_id = input.source_document_id;
        // The draft takes the name that the check returns, not the one in the input, so later code
        // must use draft.name.
        draft.name = QH_TRY(storage::check_draft_name(input.name));
        QH_TRY(storage::check_new_document(input.document));
        draft.document = input.document;
        // From here on the state is raw bytes instead of base64 text.
        auto bytes = QH_TRY(storage::check_payload_size(input.state, draft_state_limit, draft_state_subject));
        // The length is passed explicitly because the state is binary: the bytes 01 00 02 must
        // give a string of length 3, while a copy that stops at a zero byte would keep one.
        draft.state.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        draft.source_name = input.source_name;
        return storage::create_draft_in_file(conn, draft, now);
    }));
}

Result<nlohmann::ordered_json> project_rename_draft(state::AppState& state, const RenameDraftInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.document_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::rename_draft_in_file(conn, input.document_id, input.name, now);
    }));
}

Result<nlohmann::ordered_json> project_promote_draft(state::AppState& state, const DraftInput& input) {
    std::int64_t now = now_ms();
    // The id checked here belongs to the draft's own document, unlike project_create_draft, where
    // it is the source document's.
    QH_TRY(check_id(input.document_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::promote_draft_in_file(conn, input.document_id, now);
    }));
}

Result<nlohmann::ordered_json> project_delete_draft(state::AppState& state, const DraftInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.document_id));
    // Uses the handle for a backup writer in the same way as project_delete_episode.
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle& handle) {
        return storage::delete_draft_in_file(conn, input.document_id, now, storage::backup_writer(state, handle, now));
    }));
}

// ---- Registration ----

namespace {

// Adapts a reader to the form the command table takes. T is deduced from the function pointer,
// which is copied into the lambda, so the result does not depend on this call's lifetime. Of an
// error only the message is passed on; its kind is dropped.
template <typename T>
std::function<ArgRead<T>(const nlohmann::json&)> input_reader(Result<T> (*read)(const nlohmann::json&)) {
    return [read](const nlohmann::json& value) -> ArgRead<T> {
        auto result = read(value);
        if (!result.ok()) return ArgRead<T>::fail(result.error().message());
        return std::move(result).value();
    };
}

}  // namespace

// Joins each command name to its body and argument readers. The argument descriptions must stand
// in the order of the body's parameters, and the quoted names are the keys callers send, so
// changing one changes the interface.
void register_project_commands(CommandTable& table) {
    using K = CommandKind;
    // Registers the text body, so the table's answer for opening comes from
    // serialize_project_structure and not from answer.
    table.add("project_open", K::Blocking, project_open_text, arg::state(), arg::string("projectId"));
    table.add("project_close", K::Blocking, project_close_command, arg::state(), arg::string("projectId"));
    table.add("project_create", K::Blocking, project_create, arg::state(),
              arg::input<storage::CreateProjectInput>("input", input_reader(read_create_project_input)));
    table.add("project_rename", K::Blocking, project_rename, arg::state(),
              arg::input<RenameInput>("input", input_reader(read_rename_input)));
    table.add("project_add_season", K::Blocking, project_add_season, arg::state(),
              arg::input<storage::AddSeasonInput>("input", input_reader(read_add_season_input)));
    table.add("project_add_episode", K::Blocking, project_add_episode, arg::state(),
              arg::input<storage::AddEpisodeInput>("input", input_reader(read_add_episode_input)));
    table.add("project_move_episode", K::Blocking, project_move_episode, arg::state(),
              arg::input<MoveEpisodeInput>("input", input_reader(read_move_episode_input)));
    table.add("project_trash_episode", K::Blocking, project_trash_episode, arg::state(),
              arg::input<EpisodeInput>("input", input_reader(read_episode_input)));
    // Uses the same reader as trashing and deleting, so a change to read_episode_input affects all
    // three commands.
    table.add("project_restore_episode", K::Blocking, project_restore_episode, arg::state(),
              arg::input<EpisodeInput>("input", input_reader(read_episode_input)));
    table.add("project_delete_episode", K::Blocking, project_delete_episode, arg::state(),
              arg::input<EpisodeInput>("input", input_reader(read_episode_input)));
    table.add("project_create_draft", K::Blocking, project_create_draft, arg::state(),
              arg::input<CreateDraftInput>("input", input_reader(read_create_draft_input)));
    table.add("project_rename_draft", K::Blocking, project_rename_draft, arg::state(),
              arg::input<RenameDraftInput>("input", input_reader(read_rename_draft_input)));
    table.add("project_promote_draft", K::Blocking, project_promote_draft, arg::state(),
              arg::input<DraftInput>("input", input_reader(read_draft_input)));
    table.add("project_delete_draft", K::Blocking, project_delete_draft, arg::state(),
              arg::input<DraftInput>("input", input_reader(read_draft_input)));
}

}  // namespace qh::commands
