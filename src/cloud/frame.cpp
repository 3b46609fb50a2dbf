/*
 * Carries the steps cloud commands have in common. A command obtains its session, may check that
 * the project's link names that account, builds a client and request, and sends it. A transport
 * failure becomes an error at once, while any HTTP answer, refusals included, goes back to the
 * caller, who picks `read_json_answer` or `cloud_status_error` by status. Unlinking works on local
 * storage alone and sends nothing.
 */
#include "cloud/frame.hpp"

#include "account/session.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "lib/log.hpp"
#include "storage/project/cloud/structure.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"
#include "storage/project_rows.hpp"
#include "storage/reconcile.hpp"

namespace qh::cloud {

// The token is looked up first, so a failing credential store is reported as such, even when the
// cached profile is missing too.
Result<CloudSession> require_cloud_session(const state::AppState& state) {
    std::optional<std::string> token = QH_TRY(account::load_session());
    if (!token) return AppError::unauthorized(std::string(cloud_signed_out_text));
    std::optional<account::AccountUser> user = account::read_account_file(state.paths.library_dir);
    if (!user) return AppError::unauthorized(std::string(cloud_signed_out_text));
    return CloudSession {std::move(*token), std::move(*user)};
}

// The owner is returned by value, so nothing refers to the connection once `conn` goes out of
// scope. The optional is empty for a project without a link.
Result<std::optional<std::string>> read_cloud_link(state::AppState& state, std::string_view project_id, std::int64_t now) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, project_id, now));
    auto conn = QH_TRY(storage::lock_project(*handle));
    return storage::read_cloud_owner(*conn);
}

VoidResult check_cloud_link(state::AppState& state, std::string_view project_id, std::string_view account_id) {
    std::optional<std::string> owner = QH_TRY(read_cloud_link(state, project_id, now_ms()));
    if (!owner) return AppError::invalid_input(std::string(storage::cloud::not_cloud_project_text));
    if (*owner != account_id) return AppError::conflict(std::string(other_account_text));
    return {};
}

account::ApiClient cloud_client(std::string_view version, std::string_view token) {
    return account::authorized_client(version, token);
}

account::ApiClient cloud_client(const state::AppState& state, const CloudSession& session) {
    return cloud_client(state.version, session.token);
}

// The limit set here is what later lets `read_json_answer` speak of 10 MiB; a request built
// another way needs its own limit.
account::HttpRequest cloud_request(const account::ApiClient& client, std::string method, std::string_view path) {
    account::HttpRequest request = client.request(std::move(method), path);
    request.answer_limit = json_answer_limit;
    return request;
}

Result<storage::ProjectStructure> unlink_cloud_project(state::AppState& state, std::string_view project_id, std::int64_t now) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(storage::open_project(state, project_id, now));
    // Held until the function returns, so the structure read back at the end belongs to the state
    // this call left behind.
    auto conn = QH_TRY(storage::lock_project(*handle));
    // The link and the row's owner are two writes in two files: the mark holds until both are done.
    storage::RowMark mark(state.paths.projects_dir, handle->file_name);
    // Without the mark nothing has been changed yet, so stopping here leaves the link and the
    // library row as they were.
    if (mark.error()) return storage::file_system_error(mark.error());
    // Run at once as a lambda so that the early returns of QH_TRY end only this block; returning
    // straight from the function would skip the clearing of the mark below. The transaction object
    // is also gone before the library row is refreshed.
    auto unlinked = [&]() -> VoidResult {
        auto tx = QH_TRY(storage::Transaction::begin(*conn, storage::Transaction::Mode::Deferred));
        for (const char* sql : {"DELETE FROM cloud_link", "DELETE FROM cloud_base", "UPDATE assets SET uploaded_at = NULL"}) {
            storage::Statement stmt = QH_TRY(conn->prepare(sql));
            QH_TRY(stmt.run());
        }
        return tx.commit();
    }();
    if (!unlinked.ok()) {
        mark.clear();
        return std::move(unlinked).error();
    }
    // A refresh that doesn't succeed leaves the mark uncleared and doesn't fail the command: the
    // unlinking is already committed, and the structure is still returned.
    if (storage::refresh_library_entry(state, *conn, *handle, std::nullopt)) mark.clear();
    return storage::load_project_structure(*conn);
}

VoidResult check_address_id(std::string_view id) {
    if (is_canonical_uuid(id)) return {};
    return invalid_id_error(id);
}

// Only a missing answer is an error here. A 404, for instance, comes back as a successful result,
// so callers must check the status themselves.
Result<account::HttpResponse> send_cloud(const account::ApiClient& client, const account::HttpRequest& request) {
    account::HttpOutcome outcome = client.send(request);
    if (auto* failure = std::get_if<account::TransportFailure>(&outcome)) return account::account_error_text(*failure);
    return std::get<account::HttpResponse>(std::move(outcome));
}

Result<account::HttpResponse> send_cloud_json(const account::ApiClient& client, account::HttpRequest request,
                                              const nlohmann::ordered_json& body) {
    account::HttpOutcome outcome = account::send_json(client.agent, std::move(request), body);
    if (auto* failure = std::get_if<account::TransportFailure>(&outcome)) return account::account_error_text(*failure);
    return std::get<account::HttpResponse>(std::move(outcome));
}

std::optional<std::string> read_error_code(const account::HttpResponse& response) {
    // The size is checked besides the flag because the flag depends on the request's own limit: a
    // 12 MiB body passes the 13 MiB image limit but is still too long to be read as a refusal.
    if (response.body_too_long || response.body.size() > json_answer_limit) return std::nullopt;
    auto parsed = account::parse_strict_json(response.body);
    if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
    auto it = parsed->find("error");
    if (it == parsed->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The code refines only 403 and 413. When it can't be read, the comparisons with the empty
// optional are false and the general text for that status is used.
AppError cloud_status_error(std::uint16_t status, const account::HttpResponse& response) {
    std::optional<std::string> code = read_error_code(response);
    switch (status) {
    case 400: return AppError::invalid_input(std::string(cloud_400_text));
    case 401: return AppError::unauthorized(std::string(cloud_401_text));
    case 403:
        if (code == "limit_reached") return AppError::limit_reached(std::string(cloud_limit_text));
        return AppError::forbidden(std::string(cloud_403_text));
    case 404: return AppError::not_found(std::string(cloud_404_text));
    case 409: return AppError::conflict(std::string(cloud_409_text));
    case 413:
        if (code == "quota_exceeded") return AppError::quota_exceeded(std::string(cloud_quota_text));
        return AppError::invalid_input(std::string(cloud_413_text));
    // Also reached by a success status the command didn't expect, such as 204 where it wanted 200.
    default:
        log_warn(cloud_log_target, std::string(cloud_status_log_prefix) + std::to_string(status));
        return AppError::network(std::string(server::server_unavailable_text));
    }
}

Result<nlohmann::json> read_json_answer(const account::HttpResponse& response) {
    // The figure in the text is written out by hand and has to follow `json_answer_limit` if that
    // changes.
    if (response.body_too_long) return account::unreadable_answer("Antwort länger als 10 MiB");
    auto parsed = account::parse_strict_json(response.body);
    if (!parsed.ok()) return account::unreadable_answer(parsed.error().message());
    return std::move(parsed).value();
}

}  // namespace qh::cloud
