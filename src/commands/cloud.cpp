/*
 * Moves a project's images between its file and the service, and registers, links, moves, unlinks
 * and removes cloud projects. A command that talks to the service first takes the session and,
 * where a project is already linked, compares its link with the signed-in account. Answers are
 * judged by status, then by content. In these bodies the project's lock spans database steps but
 * no request, so a slow transfer does not hold it. Uploads and downloads share the asset column
 * `uploaded_at`: null means the image is still to be sent.
 */
#include "commands/cloud.hpp"

#include <unordered_set>

#include "cloud/frame.hpp"
#include "cloud/overview.hpp"
#include "commands/asset.hpp"
#include "commands/cloud_download.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "server/reply.hpp"
#include "storage/library.hpp"
#include "storage/project/cloud/record_reader.hpp"
#include "storage/project/course.hpp"
#include "storage/project_files.hpp"
#include "storage/project_rows.hpp"
#include "storage/reconcile.hpp"

namespace qh::commands {

namespace {

namespace reader = storage::cloud;

// A field's position here is the index that `set_document_input` branches on, so the order here
// and the branches there must change together.
constexpr reader::FieldSpec document_input_fields[] = {{"projectId"}, {"documentId"}};
constexpr reader::RecordSpec document_input_spec {"CloudDocumentInput", document_input_fields};

// Every index but 0 lands in `document_id`; a third field would need a branch of its own or it
// would overwrite that one.
VoidResult set_document_input(CloudDocumentInput& r, std::size_t i, const nlohmann::json& v) {
    if (i == 0) r.project_id = QH_TRY(reader::read_text(v, document_input_fields[0].key));
    else r.document_id = QH_TRY(reader::read_text(v, document_input_fields[1].key));
    return {};
}

constexpr reader::FieldSpec sync_input_fields[] = {{"projectId"}, {"wanted"}};
constexpr reader::RecordSpec sync_input_spec {"SyncAssetsInput", sync_input_fields};

// One entry of `wanted` that is no text fails the whole input. An empty list passes and makes
// `cloud_sync_assets` upload only.
VoidResult set_sync_input(SyncAssetsInput& r, std::size_t i, const nlohmann::json& v) {
    std::string_view key = sync_input_fields[i].key;
    if (i == 0) {
        r.project_id = QH_TRY(reader::read_text(v, key));
        return {};
    }
    // The type is checked before the loop because iterating a JSON object walks its values: {"a":
    // "x"} would otherwise be taken for the list ["x"].
    if (!v.is_array()) return reader::list_type_error(v, key);
    r.wanted.reserve(v.size());
    for (const auto& entry : v) r.wanted.push_back(QH_TRY(reader::read_text(entry, key)));
    return {};
}

bool accepted(std::uint16_t status, std::initializer_list<std::uint16_t> statuses) {
    for (std::uint16_t s : statuses)
        if (s == status) return true;
    return false;
}

// One request on a project the signed-in account owns, with its accepted statuses.
VoidResult project_request(state::AppState& state, const std::string& project_id, const std::string& method,
                           const std::string& path_after_id, std::initializer_list<std::uint16_t> statuses,
                           const std::optional<nlohmann::ordered_json>& body = std::nullopt) {
    // All three checks come before the client is built, so a missing session, a link to another
    // account or an id unfit for an address costs no request. The id check must stay ahead of the
    // line that joins the id into the path.
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    QH_TRY(cloud::check_cloud_link(state, project_id, session.account.id));
    QH_TRY(cloud::check_address_id(project_id));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpRequest request = cloud::cloud_request(client, method, "/api/projects/" + project_id + path_after_id);
    // A transport failure returns from within either branch; only a request that was answered
    // reaches the status check.
    account::HttpResponse response =
        body ? QH_TRY(cloud::send_cloud_json(client, std::move(request), *body)) : QH_TRY(cloud::send_cloud(client, request));
    if (!accepted(response.status, statuses)) return cloud::cloud_status_error(response.status, response);
    return {};
}

// Runs `step` on the project's connection under its lock, for that step alone.
template <typename Step>
auto with_project(state::AppState& state, std::string_view project_id, Step step) -> decltype(step(std::declval<storage::Connection&>())) {
    // The handle is declared before `conn` so that it outlives the lock taken on it. The lock ends
    // on return, so a step has to hand back data it owns and nothing that points into the
    // connection. Its return type must also be able to carry an AppError, since a failed open or
    // lock is returned through it.
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(storage::lock_project(*handle));
    return step(*conn);
}

// An id is a SHA-256 sum in hex: 32 bytes make 64 digits. Uppercase digits are refused, so an
// image has just one spelling, and no slash or other character with a meaning in an address can
// pass.
bool is_image_id(std::string_view id) {
    if (id.size() != 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The comparison is exact: `IMAGE/PNG` fails, and so does `image/jpeg; x=1`.
bool is_image_mime(std::string_view mime) { return mime == "image/png" || mime == "image/jpeg"; }

std::string image_label(std::string_view id) { return "Bild " + utf8_prefix(id, 12); }

// Used for images the service took and for those refused for good, so a set `uploaded_at` means
// "do not send again" and does not prove that the service has the image.
VoidResult mark_asset_uploaded(state::AppState& state, const std::string& project_id, const std::string& id) {
    return with_project(state, project_id, [&](storage::Connection& conn) -> VoidResult {
        storage::Statement stmt = QH_TRY(conn.prepare("UPDATE assets SET uploaded_at = ?1 WHERE id = ?2"));
        QH_TRY(stmt.bind(1, now_ms()));
        QH_TRY(stmt.bind(2, id));
        return stmt.run();
    });
}

// One asset row read for an upload. It owns its bytes and so stays usable after the project's lock
// is released.
struct StoredImage {
    std::string mime;
    std::string data;
};

// Upload: every pending image in the order it was stored; a refusal for good marks the image,
// a full account or a missing right ends the uploads, everything else fails the call.
VoidResult upload_pending(state::AppState& state, const account::ApiClient& client, const std::string& project_id,
                          std::uint32_t& uploaded, bool& quota_exceeded) {
    // Only the ids are collected here; each image's bytes are read in its own turn, so the loop
    // holds one image in memory at a time and the lock is free during the requests.
    std::vector<std::string> pending = QH_TRY(with_project(state, project_id, [](storage::Connection& conn) -> Result<std::vector<std::string>> {
        // Images stored in the same millisecond share `created_at`; `rowid` then decides, which
        // keeps the order fixed.
        storage::Statement stmt = QH_TRY(conn.prepare("SELECT id FROM assets WHERE uploaded_at IS NULL ORDER BY created_at, rowid"));
        std::vector<std::string> ids;
        while (QH_TRY(stmt.step())) ids.push_back(QH_TRY(stmt.column_text(0)));
        return ids;
    }));
    for (const std::string& id : pending) {
        std::optional<StoredImage> image = QH_TRY(with_project(state, project_id, [&](storage::Connection& conn) -> Result<std::optional<StoredImage>> {
            storage::Statement stmt = QH_TRY(conn.prepare("SELECT mime, data FROM assets WHERE id = ?1"));
            QH_TRY(stmt.bind(1, id));
            if (!QH_TRY(stmt.step())) return std::optional<StoredImage>();
            return std::optional<StoredImage>(StoredImage {QH_TRY(stmt.column_text(0)), QH_TRY(stmt.column_blob(1))});
        }));
        // The lock was released after the list was read, so a row can be gone by now; that is no
        // error.
        if (!image) continue;
        // The id goes into the address and the mime into a header: a row that is no image of
        // the store's kinds never leaves the device.
        std::optional<AppError> refused;
        if (!is_image_id(id)) refused = AppError::invalid_input(std::string(asset_invalid_id_prefix) + utf8_prefix(id, 64));
        else if (!is_image_mime(image->mime)) refused = AppError::invalid_input(std::string(asset_wrong_kind_text));
        if (!refused) {
            account::HttpRequest request = cloud::cloud_request(client, "PUT", "/api/projects/" + project_id + "/assets/" + id);
            request.headers.emplace_back("Content-Type", image->mime);
            request.body = std::move(image->data);
            account::HttpResponse response = QH_TRY(cloud::send_cloud(client, request));
            // Just a 204 counts as uploaded. The mark is written before the counter rises, so a
            // failed write ends the call without counting the image.
            if (response.status == 204) {
                QH_TRY(mark_asset_uploaded(state, project_id, id));
                ++uploaded;
                continue;
            }
            AppError error = cloud::cloud_status_error(response.status, response);
            // The kind of the error decides what follows. Take three pending images answered with
            // 204, an InvalidInput refusal and QuotaExceeded: `uploaded` is 1, the second image is
            // marked and skipped from then on, the third stays pending and `quota_exceeded` is
            // true.
            if (error.kind() == ErrorKind::QuotaExceeded) {
                quota_exceeded = true;
                return {};
            }
            // Ends the uploads like a full account but without a flag. The remaining images keep
            // their null `uploaded_at` and are tried again at the next call.
            if (error.kind() == ErrorKind::Forbidden) return {};
            // Errors of other kinds may pass, so they fail the call and leave the image unmarked;
            // marking it here would keep it from being sent later.
            if (error.kind() != ErrorKind::InvalidInput) return error;
            refused = std::move(error);
        }
        // Reached by images refused locally and by those the service refused. Without the mark
        // below, the same image would be tried and logged again at every synchronisation.
        log_warn(command_log_target, image_label(id) + " bleibt auf diesem Gerät: " + refused->message());
        QH_TRY(mark_asset_uploaded(state, project_id, id));
    }
    return {};
}

// Stores an image only if its size, its kind and its id all fit its bytes. Whatever fails here, a
// database error included, makes `cloud_sync_assets` list the image as missing and go on with the
// next.
VoidResult store_downloaded_asset(state::AppState& state, const std::string& project_id, const std::string& id,
                                  const std::string& mime, const std::string& bytes) {
    return with_project(state, project_id, [&](storage::Connection& conn) -> VoidResult {
        if (bytes.empty() || bytes.size() > asset_max_bytes) return AppError::invalid_input(std::string(cloud_image_invalid_text));
        // The declared mime must agree with the leading bytes: PNG data sent as `image/jpeg` is
        // refused, because neither line becomes true.
        bool png = mime == "image/png" && bytes.size() >= 8 && bytes.starts_with("\x89PNG\r\n\x1a\n");
        bool jpeg = mime == "image/jpeg" && bytes.size() >= 3 && bytes.starts_with("\xff\xd8\xff");
        if (!png && !jpeg) return AppError::invalid_input(std::string(cloud_image_invalid_text));
        // The id is the hash of the content, so a body that was altered or belongs to another
        // image is caught before it is written.
        if (sha256_hex(sha256(bytes)) != id) return AppError::invalid_input(std::string(cloud_image_wrong_id_text));
        // ?5 fills both `created_at` and `uploaded_at`: a downloaded image counts as sent from the
        // start, so `upload_pending` does not send it back. OR IGNORE keeps a row with the same id
        // that was stored since the presence check.
        storage::Statement stmt = QH_TRY(conn.prepare(
            "INSERT OR IGNORE INTO assets (id, mime, size, data, created_at, uploaded_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5)"));
        QH_TRY(stmt.bind(1, id));
        QH_TRY(stmt.bind(2, mime));
        QH_TRY(stmt.bind(3, static_cast<std::int64_t>(bytes.size())));
        QH_TRY(stmt.bind_blob(4, std::string_view(bytes)));
        QH_TRY(stmt.bind(5, now_ms()));
        return stmt.run();
    });
}

// The Content-Type as the stored mime: only visible ASCII and tabs, else empty.
std::string answered_mime(const account::HttpResponse& response) {
    // A missing header gives an empty mime, which `store_downloaded_asset` then refuses as neither
    // PNG nor JPEG.
    std::string mime = response.header("Content-Type").value_or("");
    for (char c : mime)
        if (c != '\t' && (c < 32 || c > 126)) return {};
    return mime;
}

constexpr server::Field registration_fields[] = {{"id"}};

}  // namespace

VoidResult check_registration(const account::HttpResponse& response, std::string_view project_id) {
    nlohmann::json answer = QH_TRY(cloud::read_json_answer(response));
    auto fields = server::record_fields(answer, "CloudRegistration", registration_fields);
    if (!fields.ok()) return account::unreadable_answer(fields.error().message());
    // Index 0 is the place of "id" in `registration_fields`; a field added before it would shift
    // this.
    auto id = server::text_field(*(*fields)[0], "id");
    if (!id.ok()) return account::unreadable_answer(id.error().message());
    if (*id != project_id) return account::unreadable_answer(std::string(registered_other_project_text) + utf8_prefix(*id, 64));
    return {};
}

Result<SyncAssetsInput> read_sync_assets_input(const nlohmann::json& value) {
    return reader::read_record<SyncAssetsInput>(value, sync_input_spec, set_sync_input);
}

// The answer is not passed through as it came: it is parsed into the overview and written anew, so
// a body that does not fit fails here and does not reach the caller.
CommandResult cloud_overview(state::AppState& state) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpResponse response = QH_TRY(cloud::send_cloud(client, cloud::cloud_request(client, "GET", "/api/projects")));
    if (response.status != 200) return cloud::cloud_status_error(response.status, response);
    nlohmann::json answer = QH_TRY(cloud::read_json_answer(response));
    auto overview = cloud::read_cloud_overview(answer);
    if (!overview.ok()) return account::unreadable_answer(overview.error().message());
    return CommandResult::text(cloud::serialize_cloud_overview(*overview));
}

// The title is returned by value and the lock ends with the call, so `cloud_upload` can send the
// title without holding the project.
Result<std::string> read_project_title(state::AppState& state, std::string_view project_id, std::int64_t now) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, project_id, now));
    auto conn = QH_TRY(storage::lock_project(*handle));
    storage::ProjectRow row = QH_TRY(storage::read_project_row(*conn));
    return row.title;
}

VoidResult create_cloud_project(std::string_view version, std::string_view token, const std::string& project_id,
                                const std::string& title, const std::optional<std::string>& team_id) {
    account::ApiClient client = cloud::cloud_client(version, token);
    // The keys keep the order in which they are added: id, teamId, title. Without a team the key
    // is left out altogether, unlike in `cloud_move_to_team`, which sends null.
    nlohmann::ordered_json body = {{"id", project_id}};
    if (team_id) body["teamId"] = *team_id;
    body["title"] = title;
    account::HttpResponse response =
        QH_TRY(cloud::send_cloud_json(client, cloud::cloud_request(client, "POST", "/api/projects"), body));
    if (response.status != 200 && response.status != 201) return cloud::cloud_status_error(response.status, response);
    return check_registration(response, project_id);
}

// Overwrites whatever owner the file names, so the caller must have compared the owner and
// registered the project first, as `cloud_upload` does.
Result<storage::ProjectStructure> link_cloud_project(state::AppState& state, std::string_view project_id,
                                                     std::string_view owner_id, std::int64_t linked_at) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, project_id, linked_at));
    auto conn = QH_TRY(storage::lock_project(*handle));
    // The link and the row's owner are two writes in two files: the mark holds until both are done.
    storage::RowMark mark(state.paths.projects_dir, handle->file_name);
    // Without the mark on disk neither write may begin, so the call ends here with the file
    // unchanged.
    if (mark.error()) return storage::file_system_error(mark.error());
    // The row's id is fixed at 1, so linking again replaces the owner and the time and adds no
    // second link.
    storage::Statement stmt = QH_TRY(conn->prepare(
        "INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, ?1, ?2) ON CONFLICT (id) DO UPDATE SET owner_id = "
        "excluded.owner_id, linked_at = excluded.linked_at"));
    QH_TRY(stmt.bind(1, owner_id));
    QH_TRY(stmt.bind(2, linked_at));
    // Nothing was written, so file and library row still agree and the mark has no more use.
    if (auto linked = stmt.run(); !linked.ok()) {
        mark.clear();
        return std::move(linked).error();
    }
    // A failed refresh does not fail the call: the link is already in the file, and the mark stays
    // to show that the library row is behind.
    if (storage::refresh_library_entry(state, *conn, *handle, std::nullopt)) mark.clear();
    return storage::load_project_structure(*conn);
}

// Registers first and links afterwards, so a refused registration leaves the file without a link.
// If the link then fails, the project has no owner here and a repeated call goes through the
// registration again.
CommandResult cloud_upload(state::AppState& state, const std::string& project_id, const std::optional<std::string>& team_id) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    std::int64_t now = now_ms();
    std::optional<std::string> owner = QH_TRY(cloud::read_cloud_link(state, project_id, now));
    storage::ProjectStructure structure;
    if (owner) {
        // A project linked to another account is refused before any request; it has to be unlinked
        // before this account can take it over.
        if (*owner != session.account.id) return AppError::conflict(std::string(cloud::other_account_text));
        structure = QH_TRY(storage::open_project_structure(state, project_id, now));
    } else {
        // Checked only on the way to a new registration, and before the title is read or anything
        // is sent.
        if (!is_canonical_uuid(project_id)) return AppError::invalid_input(std::string(old_project_id_text));
        std::string title = QH_TRY(read_project_title(state, project_id, now));
        QH_TRY(create_cloud_project(state.version, session.token, project_id, title, team_id));
        // The time is read anew after the request, so `linked_at` does not date from before the
        // service's answer.
        structure = QH_TRY(link_cloud_project(state, project_id, session.account.id, now_ms()));
    }
    return CommandResult::text(storage::serialize_project_structure(structure));
}

// Uploads come first and their errors end the call before any download. A full account or a
// missing right is no such error: the wanted images are still fetched, and `quotaExceeded` reports
// the full account.
Result<nlohmann::ordered_json> cloud_sync_assets(state::AppState& state, const SyncAssetsInput& input) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    QH_TRY(cloud::check_cloud_link(state, input.project_id, session.account.id));
    // Counts the list as given, repeats and invalid ids included: 5000 entries pass, 5001 do not.
    if (input.wanted.size() > wanted_images_limit) return AppError::invalid_input(std::string(too_many_images_text));
    QH_TRY(cloud::check_address_id(input.project_id));
    account::ApiClient client = cloud::cloud_client(state, session);

    std::uint32_t uploaded = 0;
    bool quota_exceeded = false;
    QH_TRY(upload_pending(state, client, input.project_id, uploaded, quota_exceeded));

    nlohmann::ordered_json downloaded = nlohmann::ordered_json::array();
    nlohmann::ordered_json missing = nlohmann::ordered_json::array();
    // The views point into `input.wanted`, which stays unchanged for the whole call.
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : input.wanted) {
        // Invalid ids and repeats are passed over without a report. With wanted [A, A, "x", B],
        // where the file has B and the service answers 404 for A, one request is made, `missing`
        // is [A], and neither "x" nor B appears in the result.
        if (!is_image_id(id) || !seen.insert(id).second) continue;
        bool present = QH_TRY(with_project(state, input.project_id, [&](storage::Connection& conn) -> Result<bool> {
            storage::Statement stmt = QH_TRY(conn.prepare("SELECT 1 FROM assets WHERE id = ?1"));
            QH_TRY(stmt.bind(1, id));
            return stmt.step();
        }));
        if (present) continue;
        account::HttpRequest request = cloud::cloud_request(client, "GET", "/api/projects/" + input.project_id + "/assets/" + id);
        request.answer_limit = cloud::image_answer_limit;
        account::HttpResponse response = QH_TRY(cloud::send_cloud(client, request));
        if (response.status == 404) {
            missing.push_back(id);
            continue;
        }
        // Drops the lists gathered so far, but images already stored stay in the file, and the
        // next call finds them present and does not fetch them again.
        if (response.status != 200) return cloud::cloud_status_error(response.status, response);
        // A body past the limit can never be read whole: the image counts as refused, so
        // one oversized image does not stop every later synchronisation at the same place.
        VoidResult stored = response.body_too_long
                                ? VoidResult(AppError::invalid_input(std::string(cloud_image_too_large_text)))
                                : store_downloaded_asset(state, input.project_id, id, answered_mime(response), response.body);
        // Only ids whose bytes are stored reach `downloaded`; a refused image is reported as
        // `missing`, just like a 404.
        if (stored.ok()) {
            downloaded.push_back(id);
        } else {
            log_warn(command_log_target, image_label(id) + " aus der Cloud abgelehnt: " + display_app_error(stored.error()));
            missing.push_back(id);
        }
    }
    return nlohmann::ordered_json {{"uploaded", uploaded}, {"downloaded", std::move(downloaded)},
                                   {"missing", std::move(missing)}, {"quotaExceeded", quota_exceeded}};
}

Result<CloudDocumentInput> read_cloud_document_input(const nlohmann::json& value) {
    return reader::read_record<CloudDocumentInput>(value, document_input_spec, set_document_input);
}

// Reads only "ticket" and ignores other keys. The answer must be an object; the array form that a
// registration may have is not accepted.
Result<nlohmann::ordered_json> cloud_ticket(state::AppState& state) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpResponse response = QH_TRY(cloud::send_cloud(client, cloud::cloud_request(client, "POST", "/api/sync/ticket")));
    if (response.status != 200) return cloud::cloud_status_error(response.status, response);
    nlohmann::json answer = QH_TRY(cloud::read_json_answer(response));
    if (!answer.is_object()) return account::unreadable_answer("invalid type: expected struct TicketResponse");
    auto ticket = answer.find("ticket");
    if (ticket == answer.end()) return account::unreadable_answer("missing field `ticket`");
    if (!ticket->is_string()) return account::unreadable_answer("invalid type: expected a string for `ticket`");
    return nlohmann::ordered_json(ticket->get<std::string>());
}

// The document id must be a canonical UUID before it goes into the address, where it follows the
// fixed prefix `document:`.
Result<nlohmann::ordered_json> cloud_delete_document(state::AppState& state, const CloudDocumentInput& input) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    QH_TRY(cloud::check_cloud_link(state, input.project_id, session.account.id));
    if (!is_canonical_uuid(input.document_id)) return invalid_id_error(input.document_id);
    QH_TRY(cloud::check_address_id(input.project_id));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpResponse response = QH_TRY(cloud::send_cloud(
        client, cloud::cloud_request(client, "DELETE", "/api/projects/" + input.project_id + "/docs/document:" + input.document_id)));
    // 404 counts as done: the document is gone either way, so a repeated deletion succeeds.
    if (!accepted(response.status, {204, 404})) return cloud::cloud_status_error(response.status, response);
    return nlohmann::ordered_json(nullptr);
}

CommandResult cloud_unlink(state::AppState& state, const std::string& project_id) {
    storage::ProjectStructure structure = QH_TRY(cloud::unlink_cloud_project(state, project_id, now_ms()));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

CommandResult cloud_remove(state::AppState& state, const std::string& project_id) {
    // The service comes first: if it refuses or cannot be reached, the link stays and the removal
    // can be tried again. A 404 passes, so a project the service no longer has can still be
    // unlinked here.
    QH_TRY(project_request(state, project_id, "DELETE", "", {204, 404}));
    storage::ProjectStructure structure = QH_TRY(cloud::unlink_cloud_project(state, project_id, now_ms()));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

Result<nlohmann::ordered_json> cloud_move_to_team(state::AppState& state, const std::string& project_id,
                                                  const std::optional<std::string>& team_id) {
    // No team is sent as an explicit {"teamId": null}, so the key is present in either case.
    nlohmann::ordered_json body = {{"teamId", team_id ? nlohmann::ordered_json(*team_id) : nlohmann::ordered_json(nullptr)}};
    QH_TRY(project_request(state, project_id, "POST", "/team", {204}, body));
    return nlohmann::ordered_json(nullptr);
}

// The argument descriptions must follow the parameter order of each function, as with state,
// projectId, teamId for `cloud_upload`; the texts are the keys under which callers pass the
// values.
void register_cloud_commands(CommandTable& table) {
    using K = CommandKind;
    table.add("cloud_overview", K::Blocking, cloud_overview, arg::state());
    table.add("cloud_upload", K::Blocking, cloud_upload, arg::state(), arg::string("projectId"), arg::optional_string("teamId"));
    table.add("cloud_ticket", K::Blocking, cloud_ticket, arg::state());
    table.add("cloud_sync_assets", K::Blocking, cloud_sync_assets, arg::state(),
              arg::input<SyncAssetsInput>("input", as_arg_reader(read_sync_assets_input)));
    table.add("cloud_download", K::Blocking, cloud_download, arg::state(),
              arg::input<CloudDownloadInput>("input", as_arg_reader(read_cloud_download_input)));
    table.add("cloud_delete_document", K::Blocking, cloud_delete_document, arg::state(),
              arg::input<CloudDocumentInput>("input", as_arg_reader(read_cloud_document_input)));
    table.add("cloud_unlink", K::Blocking, cloud_unlink, arg::state(), arg::string("projectId"));
    table.add("cloud_remove", K::Blocking, cloud_remove, arg::state(), arg::string("projectId"));
    table.add("cloud_move_to_team", K::Blocking, cloud_move_to_team, arg::state(), arg::string("projectId"),
              arg::optional_string("teamId"));
}

}  // namespace qh::commands
