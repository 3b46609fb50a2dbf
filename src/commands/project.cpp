#include "commands/project.hpp"
#include "lib/json_kind.hpp"

#include <initializer_list>
#include <vector>

#include "commands/mod.hpp"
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

constexpr std::size_t draft_state_limit = 64u * 1024u * 1024u;
constexpr const char* draft_state_subject = "Der Dokumentstand";

AppError refusal(std::string text) { return AppError::invalid_input(std::move(text)); }

// The fields of a structured argument given as an object or as an array in field order.
Result<std::vector<const json*>> fields_of(const json& value, const char* type_name,
                                           std::initializer_list<const char*> names) {
    std::vector<const json*> out;
    if (value.is_array()) {
        if (value.size() != names.size())
            return refusal("invalid length " + std::to_string(value.size()) + ", expected struct " + type_name +
                           " with " + std::to_string(names.size()) + " elements");
        for (const auto& element : value) out.push_back(&element);
        return out;
    }
    if (!value.is_object()) return refusal("invalid type: " + json_kind_text(value) + ", expected struct " + type_name);
    for (const char* name : names) {
        auto it = value.find(name);
        if (it == value.end()) return refusal(std::string("missing field `") + name + "`");
        out.push_back(&*it);
    }
    return out;
}

Result<std::string> text_field(const json* v, const char* name) {
    if (!v->is_string()) return refusal("invalid type: " + json_kind_text(*v) + ", expected a string for `" + name + "`");
    return v->get<std::string>();
}

Result<std::uint32_t> u32_field(const json* v, const char* name) {
    bool non_negative = v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0);
    if (non_negative && v->get<std::uint64_t>() <= 0xFFFFFFFFu) return v->get<std::uint32_t>();
    if (v->is_number_integer())
        return refusal("invalid value: " + json_kind_text(*v) + ", expected u32 for `" + name + "`");
    return refusal("invalid type: " + json_kind_text(*v) + ", expected u32 for `" + name + "`");
}

Result<storage::NewDocument> document_field(const json* v) { return storage::deserialize_new_document(*v); }

template <typename T, typename Reader>
Result<std::vector<T>> list_field(const json* v, const char* name, Reader read) {
    if (!v->is_array()) return refusal("invalid type: " + json_kind_text(*v) + ", expected a sequence for `" + name + "`");
    std::vector<T> out;
    out.reserve(v->size());
    for (const auto& element : *v) out.push_back(QH_TRY(read(element)));
    return out;
}

Result<storage::ProjectKind> kind_field(const json* v) {
    const char* expected = "expected one of `feature`, `short`, `series`, `miniseries`";
    std::string word;
    if (v->is_string()) {
        word = v->get<std::string>();
    } else if (v->is_object() && v->size() == 1 && v->begin().value().is_null()) {
        word = v->begin().key();
    } else {
        return refusal("invalid type: " + json_kind_text(*v) + ", " + expected);
    }
    auto kind = storage::project_kind_from_text(word);
    if (!kind) return refusal("unknown variant `" + word + "`, " + expected);
    return *kind;
}

Result<storage::NewEpisode> read_new_episode(const json& value) {
    auto f = QH_TRY(fields_of(value, "NewEpisode", {"number", "title", "documentKey"}));
    return storage::NewEpisode {QH_TRY(u32_field(f[0], "number")), QH_TRY(text_field(f[1], "title")),
                       QH_TRY(text_field(f[2], "documentKey"))};
}

Result<storage::NewSeason> read_new_season(const json& value) {
    auto f = QH_TRY(fields_of(value, "NewSeason", {"number", "title", "episodes"}));
    return storage::NewSeason {QH_TRY(u32_field(f[0], "number")), QH_TRY(text_field(f[1], "title")),
                      QH_TRY(list_field<storage::NewEpisode>(f[2], "episodes", read_new_episode))};
}

// A tagged variant: an object whose `tag` key names the variant.
Result<std::string> tag_of(const json& value, const char* tag, const char* type_name) {
    if (!value.is_object()) return refusal("invalid type: " + json_kind_text(value) + ", expected internally tagged enum " + type_name);
    auto it = value.find(tag);
    if (it == value.end()) return refusal(std::string("missing field `") + tag + "`");
    if (!it->is_string()) return refusal("invalid type: " + json_kind_text(*it) + ", expected a variant identifier");
    return it->get<std::string>();
}

Result<storage::ProjectStructureInput> read_structure(const json& value) {
    std::string type = QH_TRY(tag_of(value, "type", "ProjectStructureInput"));
    if (type == "film") {
        auto f = QH_TRY(fields_of(value, "Film", {"documentKey"}));
        return storage::ProjectStructureInput(storage::FilmStructure {QH_TRY(text_field(f[0], "documentKey"))});
    }
    if (type == "series") {
        auto f = QH_TRY(fields_of(value, "Series", {"seasons"}));
        return storage::ProjectStructureInput(storage::SeriesStructure {QH_TRY(list_field<storage::NewSeason>(f[0], "seasons", read_new_season))});
    }
    return refusal("unknown variant `" + type + "`, expected `film` or `series`");
}

Result<storage::RenameTarget> read_target(const json& value) {
    std::string kind = QH_TRY(tag_of(value, "kind", "RenameTarget"));
    if (kind == "project") return storage::RenameTarget {storage::RenameTargetKind::Project, {}};
    if (kind == "season" || kind == "episode") {
        auto f = QH_TRY(fields_of(value, "RenameTarget", {"id"}));
        return storage::RenameTarget {kind == "season" ? storage::RenameTargetKind::Season : storage::RenameTargetKind::Episode,
                             QH_TRY(text_field(f[0], "id"))};
    }
    return refusal("unknown variant `" + kind + "`, expected one of `project`, `season`, `episode`");
}

Result<nlohmann::ordered_json> answer(Result<storage::ProjectStructure> structure) {
    if (!structure.ok()) return std::move(structure).error();
    return storage::project_structure_json(std::move(structure).value());
}

}  // namespace

// ---- Input readers ----

Result<storage::CreateProjectInput> read_create_project_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "CreateProjectInput", {"title", "kind", "logline", "documents", "structure"}));
    storage::CreateProjectInput input;
    input.title = QH_TRY(text_field(f[0], "title"));
    input.kind = QH_TRY(kind_field(f[1]));
    input.logline = QH_TRY(text_field(f[2], "logline"));
    input.documents = QH_TRY(list_field<storage::NewDocument>(f[3], "documents", [](const json& v) { return storage::deserialize_new_document(v); }));
    input.structure = QH_TRY(read_structure(*f[4]));
    // Optional, by name only: the project's shared document, as a Yjs update in base64.
    if (value.is_object()) {
        auto doc = value.find("projectDoc");
        if (doc != value.end() && !doc->is_null()) {
            std::string text = QH_TRY(text_field(&*doc, "projectDoc"));
            input.project_doc = QH_TRY(storage::check_payload_size(text, storage::ydoc_state_limit, storage::ydoc_state_subject));
        }
    }
    return input;
}

Result<RenameInput> read_rename_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "RenameInput", {"projectId", "target", "title"}));
    return RenameInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(read_target(*f[1])), QH_TRY(text_field(f[2], "title"))};
}

Result<storage::AddSeasonInput> read_add_season_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "AddSeasonInput", {"projectId", "title", "episodeTitle", "document"}));
    return storage::AddSeasonInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "title")),
                           QH_TRY(text_field(f[2], "episodeTitle")), QH_TRY(document_field(f[3]))};
}

Result<storage::AddEpisodeInput> read_add_episode_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "AddEpisodeInput", {"projectId", "seasonId", "title", "document"}));
    storage::AddEpisodeInput input {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "seasonId")),
                                    QH_TRY(text_field(f[2], "title")), QH_TRY(document_field(f[3]))};
    // Optional, by name only: an update of the project's shared document, as a Yjs update in base64.
    if (auto doc = value.find("projectDoc"); doc != value.end() && !doc->is_null()) {
        std::string text = QH_TRY(text_field(&*doc, "projectDoc"));
        input.project_doc = QH_TRY(storage::check_payload_size(text, storage::ydoc_update_limit, storage::ydoc_update_subject));
    }
    return input;
}

Result<MoveEpisodeInput> read_move_episode_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "MoveEpisodeInput", {"projectId", "episodeId", "seasonId", "index"}));
    return MoveEpisodeInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "episodeId")),
                             QH_TRY(text_field(f[2], "seasonId")), QH_TRY(u32_field(f[3], "index"))};
}

Result<EpisodeInput> read_episode_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "EpisodeInput", {"projectId", "episodeId"}));
    return EpisodeInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "episodeId"))};
}

Result<CreateDraftInput> read_create_draft_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "CreateDraftInput",
                              {"projectId", "sourceDocumentId", "name", "sourceName", "document", "state"}));
    return CreateDraftInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "sourceDocumentId")),
                             QH_TRY(text_field(f[2], "name")),      QH_TRY(text_field(f[3], "sourceName")),
                             QH_TRY(document_field(f[4])),          QH_TRY(text_field(f[5], "state"))};
}

Result<RenameDraftInput> read_rename_draft_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "RenameDraftInput", {"projectId", "documentId", "name"}));
    return RenameDraftInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "documentId")),
                             QH_TRY(text_field(f[2], "name"))};
}

Result<DraftInput> read_draft_input(const json& value) {
    auto f = QH_TRY(fields_of(value, "DraftInput", {"projectId", "documentId"}));
    return DraftInput {QH_TRY(text_field(f[0], "projectId")), QH_TRY(text_field(f[1], "documentId"))};
}

// ---- Bodies ----

Result<nlohmann::ordered_json> project_open(state::AppState& state, const std::string& project_id) {
    return answer(storage::open_project_structure(state, project_id, now_ms()));
}

CommandResult project_open_text(state::AppState& state, const std::string& project_id) {
    storage::ProjectStructure structure = QH_TRY(storage::open_project_structure(state, project_id, now_ms()));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

Result<nlohmann::ordered_json> project_close_command(state::AppState& state, const std::string& project_id) {
    QH_TRY(storage::project_close(state, project_id));
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> project_create(state::AppState& state, const storage::CreateProjectInput& input) {
    return answer(storage::create_project(state, input));
}

Result<nlohmann::ordered_json> project_rename(state::AppState& state, const RenameInput& input) {
    std::int64_t now = now_ms();
    if (input.target.kind != storage::RenameTargetKind::Project) QH_TRY(check_id(input.target.id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::rename_in_file(conn, input.target, input.title, now);
    }));
}

Result<nlohmann::ordered_json> project_add_season(state::AppState& state, const storage::AddSeasonInput& input) {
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
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle& handle) {
        return storage::delete_episode_in_file(conn, input.episode_id, now, storage::backup_writer(state, handle, now));
    }));
}

Result<nlohmann::ordered_json> project_create_draft(state::AppState& state, const CreateDraftInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.source_document_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) -> VoidResult {
        storage::NewDraft draft;
        draft.source_document_id = input.source_document_id;
        draft.name = QH_TRY(storage::check_draft_name(input.name));
        QH_TRY(storage::check_new_document(input.document));
        draft.document = input.document;
        auto bytes = QH_TRY(storage::check_payload_size(input.state, draft_state_limit, draft_state_subject));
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
    QH_TRY(check_id(input.document_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle&) {
        return storage::promote_draft_in_file(conn, input.document_id, now);
    }));
}

Result<nlohmann::ordered_json> project_delete_draft(state::AppState& state, const DraftInput& input) {
    std::int64_t now = now_ms();
    QH_TRY(check_id(input.document_id));
    return answer(storage::change_project(state, input.project_id, now, [&](storage::Connection& conn, state::ProjectHandle& handle) {
        return storage::delete_draft_in_file(conn, input.document_id, now, storage::backup_writer(state, handle, now));
    }));
}

// ---- Registration ----

namespace {

template <typename T>
std::function<ArgRead<T>(const nlohmann::json&)> input_reader(Result<T> (*read)(const nlohmann::json&)) {
    return [read](const nlohmann::json& value) -> ArgRead<T> {
        auto result = read(value);
        if (!result.ok()) return ArgRead<T>::fail(result.error().message());
        return std::move(result).value();
    };
}

}  // namespace

void register_project_commands(CommandTable& table) {
    using K = CommandKind;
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
