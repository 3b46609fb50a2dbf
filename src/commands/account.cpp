/*
 * Keeps two local records in step, the session token and the cached account file in the library
 * folder: sign-in writes the token and then the profile, refresh rewrites the profile alone, and
 * sign-out deletes both. Without a token the status is signed out, whatever the account file
 * holds. The typed functions do the work, and thin command functions turn their results into JSON
 * for the table filled at the end. Sign-in depends on its order: the listener's port is part of
 * the address the browser opens, and the browser is answered only once storing has succeeded or
 * failed.
 */
#include "commands/account.hpp"

#include <exception>

#include "account/base_url.hpp"
#include "account/http.hpp"
#include "account/session.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "commands/mod.hpp"
#include "state/app_state.hpp"
#include "state/sign_in_control.hpp"

namespace qh::commands {
namespace {

const std::filesystem::path& library_dir(const state::AppState& state) { return state.paths.library_dir; }

}  // namespace

// A session that cannot be read is logged and then reported like no session at all, so this
// returns no error of its own. account_refresh_of passes the same failure on instead.
Result<account::AccountStatus> account_status_of(const state::AppState& state) {
    auto token = account::load_session();
    if (!token) {
        const AppError& error = token.error();
        log_error(account_command_log_target,
                  "[" + std::string(error_code(error.kind())) + "] " + display_app_error(error));
        return account::AccountStatus {};
    }
    // The outer result tells whether loading worked, the inner value whether a token exists; both
    // are tested because they mean different things.
    if (!*token) return account::AccountStatus {};
    // The flag stays false here, since only a 401 answer in account_refresh_of sets it.
    return account::AccountStatus {account::read_account_file(library_dir(state)), false};
}

Result<account::AccountStatus> account_refresh_of(const state::AppState& state) {
    auto token = QH_TRY(account::load_session());
    if (!token) return account::AccountStatus {};
    // Read before the request, so that each fallback below can answer with the last stored
    // profile.
    auto cached = account::read_account_file(library_dir(state));

    account::HttpClient agent = account::new_agent(state.version);
    account::HttpRequest request;
    request.url = account::api_base_url() + "/api/desktop/me";
    request.headers.emplace_back("Authorization", "Bearer " + *token);
    account::HttpOutcome outcome = agent.send(request);
    // The outcome holds either a failure or a response. Returning here keeps the std::get below
    // valid; on the other alternative it would throw.
    if (auto* failure = std::get_if<account::TransportFailure>(&outcome)) {
        log_info(account::http_log_target, "Konto nicht geprüft, offline: " + failure->description);
        return account::AccountStatus {cached, false};
    }
    const auto& answer = std::get<account::HttpResponse>(outcome);
    // A refused token still answers the cached profile, now with the flag set; neither the token
    // nor the file is deleted here.
    if (answer.status == 401) return account::AccountStatus {cached, true};
    if (answer.status != 200) {
        log_warn(account::http_log_target, "Kontoserver antwortet mit " + std::to_string(answer.status));
        return account::AccountStatus {cached, false};
    }
    // Called on the spot, so QH_TRY and the returns inside leave only this lambda. An unreadable
    // body thus ends in the logged fallback below instead of failing the whole refresh.
    auto user = [&]() -> Result<account::AccountUser> {
        auto value = QH_TRY(account::parse_strict_json(answer.body));
        if (!value.is_object()) return AppError::internal("invalid type: expected an object");
        auto member = value.find("user");
        if (member == value.end()) return AppError::internal("missing field `user`");
        auto parsed = account::account_user_from_json(*member);
        if (!parsed) return AppError::internal("field `user`: " + parsed.error().message());
        return parsed;
    }();
    if (!user) {
        log_warn(account::http_log_target, "Antwort des Kontoservers nicht lesbar: " + user.error().message());
        return account::AccountStatus {cached, false};
    }
    // Must come before the move in the next statement. A failed write is returned as an error,
    // although the service did answer.
    QH_TRY(account::write_account_file(library_dir(state), *user));
    return account::AccountStatus {std::move(user).value(), false};
}

Result<nlohmann::ordered_json> account_status(state::AppState& state) {
    return account::account_status_json(QH_TRY(account_status_of(state)));
}

Result<nlohmann::ordered_json> account_refresh(state::AppState& state) {
    return account::account_status_json(QH_TRY(account_refresh_of(state)));
}

Result<nlohmann::ordered_json> account_sign_out(state::AppState& state) {
    auto token = QH_TRY(account::load_session());
    // The service is told while the token is still at hand to authorize the request. The status of
    // its answer is not looked at, and without a token the local deletions still run.
    if (token) {
        account::HttpClient agent = account::new_agent(state.version);
        account::HttpRequest request;
        request.method = "POST";
        request.url = account::api_base_url() + "/api/desktop/sign-out";
        request.headers.emplace_back("Authorization", "Bearer " + *token);
        account::HttpOutcome outcome = agent.send(request);
        if (auto* failure = std::get_if<account::TransportFailure>(&outcome))
            log_info(account::http_log_target, "Abmeldung nur auf diesem Gerät, Server nicht erreichbar: " + failure->description);
    }
    // The token goes first: if deleting the account file then fails, account_status_of already
    // finds no session.
    QH_TRY(account::delete_session());
    QH_TRY(account::delete_account_file(library_dir(state)));
    return nlohmann::ordered_json(nullptr);
}

Result<account::AccountUser> run_sign_in(const state::AppState& state, HostServices* host, const std::atomic<bool>& cancel,
                                const account::CallbackTimes& times) {
    // The verifier is kept back until the exchange, and only the challenge derived from it goes
    // into the address. The separate state value goes into the address and into the wait for the
    // callback, which ties the two together.
    std::string verifier = account::random_token(32);
    std::string challenge = account::pkce_challenge(verifier);
    std::string sign_in_state = account::random_token(16);

    auto listener = QH_TRY(account::bind_callback_listener());
    std::string base = account::api_base_url();
    std::string address = account::sign_in_address(base, listener.port, sign_in_state, challenge);
    std::string done = account::done_address(base);

    if (host != nullptr) {
        // An exception from the host is only logged, because the address is still handed to
        // open_sign_in_browser afterwards.
        try {
            host->emit(std::string(sign_in_url_event), nlohmann::json(address));
        } catch (const std::exception& e) {
            log_warn(account_command_log_target, std::string("Anmeldelink nicht an die Oberfläche gegeben: ") + e.what());
        }
    } else {
        log_warn(account_command_log_target, "Anmeldelink nicht an die Oberfläche gegeben: kein Fenster");
    }
    account::open_sign_in_browser(host, address);

    // An error here returns before anything is stored, so there is nothing to take back.
    auto callback = QH_TRY(account::await_browser_callback(listener, sign_in_state, cancel, done, times));

    Result<account::TokenResponse> exchanged = AppError::internal(std::string(sign_in_aborted_text));
    // No exception may leave at this point: the browser's connection is open and gets its answer
    // further down, so a throw becomes an ordinary failure.
    try {
        exchanged = account::exchange_sign_in_code(state.version, callback.code, verifier);
    } catch (...) {
        exchanged = AppError::internal(std::string(sign_in_aborted_text));
    }

    // Exchange, token and profile each run only if the step before succeeded. The first failure is
    // kept rather than returned at once, because the browser still has to be answered.
    std::optional<AppError> failure;
    if (!exchanged) {
        failure = exchanged.error();
    } else if (auto stored = account::store_session_token(exchanged->token); !stored) {
        failure = stored.error();
    } else if (auto written = account::write_account_file(library_dir(state), exchanged->user); !written) {
        // The write error stays the one reported, even if taking the session back fails too.
        failure = written.error();
        // A sign-in reported as failed must not leave a session behind.
        if (auto removed = account::delete_session(); !removed)
            log_warn(account_command_log_target, "Anmeldung nicht zurückgenommen: " + removed.error().message());
    }

    // Sent only now, so that the page matches what was really stored: the plain address on
    // success, the same with ?failed=1 after a failure.
    account::write_browser_response(callback.connection, account::status_see_other, failure ? done + "?failed=1" : done);
    callback.connection.close();
    listener.socket.close();
    if (failure) return *failure;
    return std::move(exchanged).value().user;
}

Result<nlohmann::ordered_json> account_sign_in(state::AppState& state, state::SignInControl& control, HostServices& host) {
    // A newer sign-in sets the flag of the one before it, which then ends as cancelled.
    state::CancelFlag flag = QH_TRY(state::begin_sign_in(control));
    // run_sign_in reads the flag by reference, so the local variable has to outlive the call.
    auto user = QH_TRY(run_sign_in(state, &host, *flag));
    return account::account_user_json(user);
}

Result<nlohmann::ordered_json> account_cancel_sign_in(state::SignInControl& control) {
    QH_TRY(state::cancel_sign_in(control));
    return nlohmann::ordered_json(nullptr);
}

void register_account_commands(CommandTable& table) {
    table.add("account_status", CommandKind::Blocking, account_status, arg::state());
    table.add("account_refresh", CommandKind::Blocking, account_refresh, arg::state());
    table.add("account_sign_out", CommandKind::Blocking, account_sign_out, arg::state());
    table.add("account_sign_in", CommandKind::Blocking, account_sign_in, arg::state(),
              arg::managed<state::SignInControl>("control"), arg::host());
    // Inline, so cancelling needs no pool worker while account_sign_in occupies one waiting for
    // the browser.
    table.add("account_cancel_sign_in", CommandKind::Inline, account_cancel_sign_in,
              arg::managed<state::SignInControl>("control"));
}

}  // namespace qh::commands
